// The screen as the script functions GetText and GetAttrText read it: rows first to last, both
// included, over the whole width.
#pragma once

#include "session/view/AnsiCopy.h"

#include <string>

// The rows with their colours as SGR sequences (started with the session's Esc text), rows
// joined by CR LF.
inline std::string ScreenRowsAttrText(CAnsiEmulator& emu, int first, int last,
                                      const AnsiCopyOptions& options) {
    return AnsiCopyText(emu, TermRect{0, first, emu.Width(), last}, true, true, options);
}
