// The one door tests have into the emulator's screen: cells written directly, as no host
// stream could write them (blink phases beyond 1, colours changed without a repaint).
#pragma once

#include "session/emu/AnsiEmulator.h"

struct EmulatorTestAccess {
    // The row's cells for writing; the row is marked for repaint as every writer marks it.
    static ScreenCell* Cells(CAnsiEmulator& emu, int row) { return emu.m_buffer.GetLineCells(row); }
};
