// The screen as the script functions GetText and GetAttrText read it: rows first to last, both
// included, over the whole width.
#pragma once

#include "session/emu/AnsiEmulator.h"

#include <string>

// The rows with their colours as SGR sequences, rows joined by CR LF.
inline std::string ScreenRowsAttrText(CAnsiEmulator& emu, int first, int last) {
    return emu.GetAnsiText(TermRect{0, first, emu.Width(), last}, true, true);
}
