/*
 * Writes a rectangle of the screen as text in which SGR sequences carry the colours and flags.
 * AnsiCopyText brings the rectangle into range, takes each row from the emulator, has
 * LastCopiedColumn cut its trailing blanks and walks the cells that remain. A tracked cell holds
 * the attribute the output has reached; AppendSgrChange writes the difference when the next cell's
 * attribute is another, then moves the tracked cell on. Tracking starts afresh on each row,
 * because each row closes with a reset.
 */
#include "session/view/AnsiCopy.h"

#include "session/core/Options.h"

#include <algorithm>
#include <utility>

AnsiCopyOptions AnsiCopyOptions::FromProgram(std::string escText) {
    AnsiCopyOptions o;
    o.escText = std::move(escText);
    o.noReturn = g_options.CopyNoReturn;
    o.rectNoReturn = g_options.CopyRectNoReturn;
    o.wrapLen = g_options.WrapLen;
    return o;
}

int AnsiCopyOptions::WrapWidth(int termWidth) const {
    // On an 80-column terminal a wrapLen of 72 gives 72, while 0 or 100 gives 80.
    return (wrapLen >= 1 && wrapLen <= termWidth) ? wrapLen : termWidth;
}

namespace {

// The codes of the flags a cell shows, in the order they are written: bold, underline,
// reverse, then blink.
void AppendFlagCodes(std::string& seq, const ScreenCell& cell) {
    const char* codes[] = {"1", "4", "7"};
    const std::uint8_t bits[] = {ScreenCell::kBold, ScreenCell::kUnderline, ScreenCell::kReverse};
    for (int k = 0; k < 3; ++k)
        if (cell.Flags() & bits[k]) {
            if (!seq.empty()) seq += ';';
            seq += codes[k];
        }
    if (cell.Blink()) {
        if (!seq.empty()) seq += ';';
        seq += '5';
    }
}

// The sequences that turn the tracked attribute into the cell's; the cell is tracked after.
void AppendSgrChange(std::string& out, const std::string& esc, ScreenCell& tracked,
                     const ScreenCell& cell) {
    const std::uint8_t tf = tracked.Flags();
    const std::uint8_t cf = cell.Flags();
    std::string seq;
    int trackedColours = tracked.Colours();
    // The codes written here can only add flags, so dropping one, or a blink change either way,
    // takes a reset, after which the cell's flags are written again and its colours compared with
    // foreground 7 on background 0. Bold colour 1 followed by plain colour 2, both on background
    // 0, gives "0;32".
    const bool reset = (tf & ~cf) != 0 || tracked.Blink() != cell.Blink();
    if (reset) {
        std::string list;
        AppendFlagCodes(list, cell);
        seq = "0";
        if (!list.empty()) seq += ";" + list;
        trackedColours = 7;
    } else if (tf != cf) {
        // Only the flags the cell shows are written; a change in the bright-background flag
        // alone has no code, and an empty "[m" would reset the colours.
        AppendFlagCodes(seq, cell);
    }
    const int tBg = trackedColours >> 4, tFg = trackedColours & 0x0F;
    if (cell.Bg() != tBg) {
        if (!seq.empty()) seq += ';';
        seq += '4';
        seq += char('0' + (cell.Bg() & 7));
    }
    if (cell.Fg() != tFg) {
        if (!seq.empty()) seq += ';';
        seq += '3';
        seq += char('0' + (cell.Fg() & 7));
    }
    if (!seq.empty()) {
        out += esc;
        out += '[';
        out += seq;
        out += 'm';
    }
    if (cell.Font() != tracked.Font()) {
        out += esc;
        out += '[';
        if (cell.Font() != 0) out += std::to_string(cell.Font());
        out += 'I';
    }
    tracked = cell;
}

// The last column of a row worth copying: trailing blanks in the default look are dropped.
int LastCopiedColumn(ScreenRowView cells, int start, int end, const ScreenCell& def) {
    constexpr std::uint8_t kPlainMask = std::uint8_t(~(ScreenCell::kBold | ScreenCell::kBrightBg));
    // Colours() keeps the background above the low four bits, so below 16 means background 0;
    // blanks on another background stay. The cell at start is never dropped, so a blank row still
    // copies one space.
    while (end > start && cells[end].Char() == ' ' && cells[end].Colours() < 16 &&
           (cells[end].Flags() & kPlainMask) == (def.Flags() & kPlainMask))
        --end;
    return end;
}

}  // namespace

std::string AnsiCopyText(CAnsiEmulator& emu, TermRect rect, bool block, bool alwaysBreak,
                         const AnsiCopyOptions& options) {
    std::string out;
    if (rect.bottom < rect.top) return out;
    rect.top = std::max(rect.top, 0);
    rect.left = std::max(rect.left, 0);
    const int width = emu.Width();
    if (rect.left == rect.right && rect.top == rect.bottom) {
        // An empty selection copies the whole screen.
        rect = {0, 0, width, emu.Height() - 1};
    }
    rect.left = std::min(rect.left, CScreenLine::kCells);
    rect.right = std::clamp(rect.right, 0, CScreenLine::kCells);
    emu.NormalizeBlankCells();
    ScreenCell def;
    InitDefaultCell(def, emu.Settings().forceHiLight);
    const int wrapLen = options.WrapWidth(width);
    const std::string& esc = options.escText;
    for (int row = rect.top; row <= rect.bottom; ++row) {
        const bool lastRow = row == rect.bottom;
        const int start = (row == rect.top || block) ? rect.left : 0;
        const ScreenRowView cells = emu.RowCells(row);
        const int end =
            LastCopiedColumn(cells, start, (block || lastRow) ? rect.right - 1 : width - 1, def);
        ScreenCell tracked;
        // Makes the row's first cell differ from the tracked one, so its attribute is written out
        // again after the reset that closed the row before.
        tracked.SetUnmatchable();
        for (int i = start; i <= end; ++i) {
            if (!ScreenCell::SameAttributes(tracked, cells[i]))
                AppendSgrChange(out, esc, tracked, cells[i]);
            out += char(cells[i].Char());
        }
        out += esc;
        out += "[m";
        if (!lastRow) {
            // The trimmed end decides whether a row is full: with a wrap width of 80, a stream row
            // ending at column 79 joins the next under noReturn, and one ending at 78 gets CR LF.
            const bool softWrap =
                !alwaysBreak && (block ? (options.rectNoReturn && end >= rect.right - 1)
                                       : (options.noReturn && end >= wrapLen - 1));
            if (!softWrap) out += "\r\n";
        }
    }
    return out;
}
