// Code outside the emulator that reaches for its executor. Built only by the test that expects
// each call to be refused; without a call named it must build, so a refusal is the access
// rule's and not a fault of this file.
#include "session/emu/AnsiEmulator.h"

void DriveEmulator(CAnsiEmulator& emu) {
#if defined(CALL_EXECUTE)
    emu.Execute(EscapeToken{});
#elif defined(CALL_PUT_TEXT)
    emu.PutText("x", 1);
#elif defined(CALL_ERASE_DISPLAY)
    emu.EraseDisplay(2);
#else
    emu.Feed("\x1b[2J");
#endif
}
