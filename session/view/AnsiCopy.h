// The colour copy: a rectangle of the screen as text with SGR sequences, the way the copy
// commands, the article download and the scripts' attribute text give it. It reads the screen
// only through the emulator's readers; how rows end and which Esc text starts a sequence are
// the copy's own options, not the emulator's.
#pragma once

#include "session/emu/AnsiEmulator.h"

#include <string>

struct AnsiCopyOptions {
    std::string escText = "\x1b";  // what the Esc key sends ("ESCChar"): starts every sequence
    bool noReturn = false;         // CopyNoReturn: a row reaching the wrap width joins the next
    bool rectNoReturn = false;     // CopyRectNoReturn: a block row filled to its end joins the next
    int wrapLen = 0;               // WrapLen (0: the terminal width)

    // The options in force: the program's copy settings and the session's Esc text.
    static AnsiCopyOptions FromProgram(std::string escText);
    // WrapLen when it is 1..termWidth, else the terminal width.
    int WrapWidth(int termWidth) const;
};

// The rectangle's text (rows top..bottom; a block takes columns left..right-1 of every row, a
// stream runs from left on the first row to right-1 on the last), each row ending in a reset
// and, between rows, CR LF unless the options join them; alwaysBreak ends every row. An empty
// rectangle copies the whole screen. Blank cells are first made to carry the colours around
// them (NormalizeBlankCells), so a copy of spaces is no longer than the text beside it.
std::string AnsiCopyText(CAnsiEmulator& emu, TermRect rect, bool block, bool alwaysBreak,
                         const AnsiCopyOptions& options);
