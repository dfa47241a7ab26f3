// The escape-sequence executor: cursor moves, erasing, inserting, deleting, SGR, the scroll
// region, saved positions, the glyph font selector and the host-timed pause.
#include "session/emu/AnsiEmulator.h"

#include <algorithm>

// Keeps the cursor on the side of the scroll region where it already is. From row 7 in a region of
// rows 5 to 10, a request for row 20 stops at 10; from row 12 the upper limit is the screen's last
// row instead. The column may equal Width(), one past the last visible cell, so code that indexes
// cells with m_cursorCol has to allow for that.
void CAnsiEmulator::SetCursor(int column, int row) {
    m_cursorCol = std::clamp(column, 0, Width());
    const int low = m_cursorRow >= m_regionTop ? m_regionTop : 0;
    const int high = m_cursorRow <= m_regionBottom ? m_regionBottom : Height() - 1;
    // std::clamp needs its low limit to be no greater than its high one, which the max guarantees.
    m_cursorRow = std::clamp(row, low, std::max(low, high));
}

// Parameters are row then column, counted from 1: "12;40" gives row 11, column 39. With one
// parameter or none the cursor goes home, whatever the value. Unlike SetCursor, this ignores the
// scroll region.
void CAnsiEmulator::SetCursorPosition(const EscapeToken& token) {
    if (token.m_paramCount <= 1) {
        m_cursorCol = 0;
        m_cursorRow = 0;
        return;
    }
    m_cursorCol = std::clamp(token.m_params[1] - 1, 0, CScreenLine::kCells - 1);
    m_cursorRow = std::clamp(token.m_params[0] - 1, 0, m_lastLine);
}

void CAnsiEmulator::EraseDisplay(int n) {
    // The scroll region goes back to the full screen for any n, before the kind of erase is looked
    // at.
    m_regionTop = 0;
    m_regionBottom = Height() - 1;
    if (n <= 0) {
        FillDefaultLine();
        for (int row = m_cursorRow; row <= m_lastLine; ++row) {
            ScreenCell* cells = m_buffer.GetLineCells(row);
            // Only the cursor's own row keeps its left part. The min matters when the cursor
            // stands past the last cell: from is then kCells and nothing is copied.
            const int from = row == m_cursorRow ? std::min(m_cursorCol, CScreenLine::kCells) : 0;
            std::copy(m_defaultLine + from, m_defaultLine + CScreenLine::kCells, cells + from);
        }
    } else if (n == 2) {
        ClearScreen();
    }
    AddDirtyRows(0, m_lastLine);
    m_observer->OnScreenErased();
}

// Despite its name, count is an exclusive end column: cells from column up to count are erased.
// Visible cells take the current attribute, so a coloured background carries on to the screen
// edge, and those beyond Width() get the default cell. With width 80 and column 10, cells 10 to 79
// are coloured.
void CAnsiEmulator::EraseLine(int row, int column, int count) {
    count = std::clamp(count, 0, CScreenLine::kCells);
    column = std::clamp(column, 0, CScreenLine::kCells);
    ScreenCell* cells = m_buffer.GetLineCells(row);
    const int shown = std::min(Width(), count);
    ScreenCell space = m_attr;
    space.SetChar(' ');
    for (int i = column; i < shown; ++i) cells[i] = space;
    const ScreenCell def = DefaultCell();
    for (int i = std::max(column, shown); i < count; ++i) cells[i] = def;
    AddDirtyRows(row, row);
}

void CAnsiEmulator::DeleteChars(int n) {
    if (n <= 0) n = 1;
    const int column = std::min(m_cursorCol, CScreenLine::kCells);
    // When nothing would be left to shift in, the rest of the line is just erased. This also keeps
    // the source pointer of the copy below within the line.
    if (n >= CScreenLine::kCells - column) {
        EraseLine(m_cursorRow, m_cursorCol, CScreenLine::kCells);
        return;
    }
    ScreenCell* cells = m_buffer.GetLineCells(m_cursorRow);
    // The ranges overlap, which std::copy permits here because the destination starts before the
    // source. With column 10 and n 3, cell 13 lands in 10, 14 in 11, and the last 3 cells are then
    // filled with blanks.
    std::copy(cells + column + n, cells + CScreenLine::kCells, cells + column);
    ScreenCell space = m_attr;
    space.SetChar(' ');
    std::fill(cells + CScreenLine::kCells - n, cells + CScreenLine::kCells, space);
    AddDirtyRows(m_cursorRow, m_cursorRow);
}

namespace {

// What one SGR parameter 0..49 does to the flag, colour and blink/font bytes, per level:
// byte := (byte & keep) | set. A screen changes colour every few cells, so this is a lookup
// rather than a chain of tests.
struct SgrEffect {
    // The defaults keep all bits and set none, so a table entry that is not filled in leaves the
    // attribute as it was.
    std::uint8_t keepFlags = 0xFF, setFlags = 0;
    std::uint8_t keepColours = 0xFF, setColours = 0;
    std::uint8_t keepExtra = 0xFF, setExtra = 0;
    bool clearLink = false;
};

// Each terminal level has its own row, so the level is tested while the table is built and not for
// each parameter. Colours need level 1 and code 11 needs level 3. Only code 0 has a keepFlags that
// drops bits, so flags add up until a reset.
struct SgrTable {
    SgrEffect effect[4][50];
    SgrTable() {
        for (int level = 0; level < 4; ++level) {
            SgrEffect* e = effect[level];
            // Reset: flags and extra become 0, colours become 7 (foreground 7 on background 0) and
            // the link is dropped.
            e[0] = {0, 0, 0, 7, 0, 0, true};
            e[1].setFlags = ScreenCell::kBold;
            e[4].setFlags = ScreenCell::kUnderline;
            e[7].setFlags = ScreenCell::kReverse;
            if (level >= 3) e[11].setFlags = ScreenCell::kBrightBg;
            e[5].keepExtra = 0xF0;
            e[5].setExtra = 1;
            if (level >= 1) {
                for (int d = 0; d <= 9; ++d) {
                    // Foreground is the low nibble and background the high one, and each code
                    // keeps the other. From 0x07, code 31 gives 0x01 and 44 then gives 0x41.
                    e[30 + d].keepColours = 0xF0;
                    e[30 + d].setColours = std::uint8_t(d);
                    e[40 + d].keepColours = 0x0F;
                    e[40 + d].setColours = std::uint8_t(d << 4);
                }
                // 39 and 49 bring back the default colours (grey on black), as every host
                // that sends them means; their digit would pick a bright palette entry.
                e[39].setColours = 7;
                e[49].setColours = 0;
            }
        }
    }
};

const SgrTable kSgr;

}  // namespace

// Applies the parameters from left to right on local copies and stores the result once, so order
// counts: "1;0" ends without bold, "0;1" with it. If m_paramCount is 0, the attribute is
// unchanged.
void CAnsiEmulator::SetGraphicRendition(const EscapeToken& token) {
    std::uint8_t flags = m_attr.Flags();
    std::uint8_t colours = m_attr.Colours();
    std::uint8_t extra = m_attr.Extra();
    std::uint8_t link = m_attr.Link();
    // The clamp keeps the row index inside the table's four levels.
    const SgrEffect* table = kSgr.effect[std::clamp(m_level, 0, 3)];
    for (int i = 0; i < token.m_paramCount; ++i) {
        const int p = token.m_params[i];
        if (p >= 0 && p < 50) {
            const SgrEffect& e = table[p];
            flags = std::uint8_t((flags & e.keepFlags) | e.setFlags);
            colours = std::uint8_t((colours & e.keepColours) | e.setColours);
            extra = std::uint8_t((extra & e.keepExtra) | e.setExtra);
            if (e.clearLink) link = 0;
        } else if (p > 100 && m_bellCount > 0) {
            m_bellRang = 1;
        } else if (p == -1) {
            const ScreenCell def = DefaultCell();
            flags = def.Flags(), colours = def.Colours(), extra = def.Extra(), link = def.Link();
        }
    }
    m_attr.SetFlags(flags);
    m_attr.SetColours(colours);
    m_attr.SetExtra(extra);
    m_attr.SetLink(link);
}

void CAnsiEmulator::Execute(const EscapeToken& t) {
    const int first = t.First();
    const int n1 = first > 0 ? first : 1;  // the usual "default 1"
    switch (t.m_final) {
    // The relative moves stop at the screen edges, not at the scroll region.
    case 'A': m_cursorRow = std::max(m_cursorRow - n1, 0); break;
    case 'B': m_cursorRow = std::min(m_cursorRow + n1, m_lastLine); break;
    case 'C': m_cursorCol = std::min(m_cursorCol + n1, CScreenLine::kCells - 1); break;
    case 'D': m_cursorCol = std::max(m_cursorCol - n1, 0); break;
    case 'G':
        if (m_level >= 2) m_host->Beep();
        break;
    case 'H':
    case 'f': SetCursorPosition(t); break;
    case 'I':
        // Just the low four bits select the font, so 17 selects font 1.
        if (m_level >= 2) m_attr.SetFont(first < 1 ? 0 : first & 0x0F);
        break;
    case 'J': EraseDisplay(first); break;
    case 'K': EraseLine(m_cursorRow, m_cursorCol, CScreenLine::kCells); break;
    case 'L':
        m_buffer.InsertLines(m_cursorRow, m_lastLine, n1);
        AddDirtyRows(m_cursorRow, m_lastLine);
        break;
    case 'M':
        // The same final letter has two meanings: after a CSI it is the timed pause, without one
        // it inserts a line at the cursor.
        if (t.m_csi) {
            if (m_level >= 2 && m_settings.enableM) {
                m_host->SetPaused(true);
                m_pausedNow = true;
                m_resumeOnce = 0;
                // A missing or zero time becomes 10, and a long one is cut to kMaxPauseMs, so the
                // host cannot choose an unlimited pause.
                m_host->SetTimer(ID_TIMER_RESUME, first > 0 ? std::min(first, kMaxPauseMs) : 10);
            }
        } else {
            m_buffer.InsertLines(m_cursorRow, m_lastLine, 1);
            AddDirtyRows(m_cursorRow, m_lastLine);
        }
        break;
    case 'P': DeleteChars(first); break;
    case 'U':
        if (m_level >= 3) PutMarkup(t);
        break;
    case 'k':
        if (m_host->ReplayMode() != 0) ReplayMarker(t);
        break;
    case 'm': SetGraphicRendition(t); break;
    case 'r': {
        int top = 0;
        int bottom = Height() - 1;
        if (t.m_paramCount >= 2) {
            top = std::max(t.m_params[0] - 1, 0);
            bottom =
                t.m_params[1] == 0 ? Height() - 1 : std::clamp(t.m_params[1] - 1, 0, Height() - 1);
            // A region needs at least two rows. "3;3" gives top 2 and bottom 2, and the break
            // leaves both region and cursor untouched.
            if (bottom - top < 1) break;
        }
        m_regionTop = top;
        m_regionBottom = bottom;
        m_cursorCol = 0;
        // "5;10" makes rows 4 to 9 the region and puts the cursor at column 0 of row 9, its bottom
        // row.
        m_cursorRow = bottom;
        break;
    }
    case 's':
        m_savedCol = m_cursorCol;
        m_savedRow = m_cursorRow;
        break;
    case 'u':
        m_cursorCol = m_savedCol;
        // The saved row is limited again because the screen may have fewer rows now than when it
        // was saved.
        m_cursorRow = std::clamp(m_savedRow, 0, m_lastLine);
        break;
    default: break;
    }
}
