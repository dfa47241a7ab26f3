// The escape-sequence executor: cursor moves, erasing, inserting, deleting, SGR, the scroll
// region, saved positions, the glyph font selector and the host-timed pause.
#include "session/AnsiEmulator.h"

#include <algorithm>

// Holds the cursor to the limits of the scroll region it already respects: with a region of rows 5
// to 10 and the cursor on 7, row 20 becomes 10; from row 12 the limits are 5 and Height() - 1. The
// column may equal Width(), one past the last visible cell.
void CAnsiEmulator::SetCursor(int column, int row)
{
    m_cursorCol = std::clamp(column, 0, Width());
    const int low = m_cursorRow >= m_regionTop ? m_regionTop : 0;
    const int high = m_cursorRow <= m_regionBottom ? m_regionBottom : Height() - 1;
    // std::clamp needs low <= high, hence the max.
    m_cursorRow = std::clamp(row, low, std::max(low, high));
}

void CAnsiEmulator::SetCursorPosition(const EscapeToken& token)
{
    // With fewer than two parameters the cursor goes to the top left, even if a row was given.
    if (token.m_paramCount <= 1) {
        m_cursorCol = 0;
        m_cursorRow = m_screenTop;
        return;
    }
    // Parameters count from 1 and rows from m_screenTop: with m_screenTop at 100, parameters 3 and
    // 5 lead to row 102, column 4, unless m_lastLine comes earlier.
    m_cursorCol = std::clamp(token.m_params[1] - 1, 0, CScreenLine::kCells - 1);
    m_cursorRow = std::clamp(m_screenTop + token.m_params[0] - 1, m_screenTop, m_lastLine);
}

// Whatever n is, the scroll region goes back to full height, the rows are marked dirty and the
// host is told; only n <= 0 and n == 2 change cells.
void CAnsiEmulator::EraseDisplay(int n)
{
    m_regionTop = 0;
    m_regionBottom = Height() - 1;
    if (n <= 0) {
        FillDefaultLine();
        for (int row = m_cursorRow; row <= m_lastLine; ++row) {
            ScreenCell* cells = m_buffer.GetLineCells(row);
            // Rows below the cursor are reset from column 0. The min covers a cursor standing at
            // kCells, where nothing of its row is copied.
            const int from = row == m_cursorRow ? std::min(m_cursorCol, CScreenLine::kCells) : 0;
            std::copy(m_defaultLine + from, m_defaultLine + CScreenLine::kCells, cells + from);
        }
    } else if (n == 2) {
        ClearScreen();
    }
    AddDirtyRows(m_screenTop, m_lastLine);
    m_host->OnScreenErased();
}

void CAnsiEmulator::EraseLine(int row, int column, int count)
{
    count = std::clamp(count, 0, CScreenLine::kCells);
    column = std::clamp(column, 0, CScreenLine::kCells);
    ScreenCell* cells = m_buffer.GetLineCells(row);
    // Cells within the visible width take a space in the current attributes, those beyond it the
    // default cell. The calls here pass kCells as count, so they clear from column to the end of
    // the row.
    const int shown = std::min(Width(), count);
    ScreenCell space = m_attr;
    space.SetChar(' ');
    for (int i = column; i < shown; ++i)
        cells[i] = space;
    const ScreenCell def = DefaultCell();
    for (int i = std::max(column, shown); i < count; ++i)
        cells[i] = def;
    AddDirtyRows(row, row);
}

void CAnsiEmulator::DeleteChars(int n)
{
    if (n <= 0)
        n = 1;
    const int column = std::min(m_cursorCol, CScreenLine::kCells);
    if (n >= CScreenLine::kCells - column) {
        EraseLine(m_cursorRow, m_cursorCol, CScreenLine::kCells);
        return;
    }
    ScreenCell* cells = m_buffer.GetLineCells(m_cursorRow);
    // The ranges overlap, which std::copy allows when moving leftwards. With n = 2 at column 10,
    // cell 12 lands in 10, and the last 2 cells are then filled with spaces.
    std::copy(cells + column + n, cells + CScreenLine::kCells, cells + column);
    ScreenCell space = m_attr;
    space.SetChar(' ');
    std::fill(cells + CScreenLine::kCells - n, cells + CScreenLine::kCells, space);
    AddDirtyRows(m_cursorRow, m_cursorRow);
}

void CAnsiEmulator::SetGraphicRendition(const EscapeToken& token)
{
    // Worked on in locals: a screen changes colour every few cells.
    std::uint8_t flags = m_attr.Flags();
    std::uint8_t colours = m_attr.Colours();
    std::uint8_t extra = m_attr.Extra();
    std::uint8_t link = m_attr.Link();
    for (int i = 0; i < token.m_paramCount; ++i) {
        const int p = token.m_params[i];
        // While m_bellCount is above 0, parameters over 100 only set the bell flag and change no
        // attribute.
        if (p > 100 && m_bellCount > 0) {
            m_bellRang = 1;
            continue;
        }
        switch (p) {
        case 0:
            flags = 0, colours = 7, extra = 0, link = 0;
            break;
        case -1: {
            const ScreenCell def = DefaultCell();
            flags = def.Flags(), colours = def.Colours(), extra = def.Extra(), link = def.Link();
            break;
        }
        case 1:
            flags |= ScreenCell::kBold;
            break;
        case 4:
            flags |= ScreenCell::kUnderline;
            break;
        case 7:
            flags |= ScreenCell::kReverse;
            break;
        case 11:
            if (m_level >= 3)
                flags |= ScreenCell::kBrightBg;
            break;
        case 5:
            extra = std::uint8_t((extra & 0xF0) | 1);
            break;
        default:
            // The low four bits hold the foreground, the high four the background: from 0x07,
            // parameter 44 gives 0x47 and then 31 gives 0x41. Below level 1 neither changes.
            if (m_level >= 1 && p >= 30 && p <= 39)
                colours = std::uint8_t((colours & 0xF0) | (p - 30));
            else if (m_level >= 1 && p >= 40 && p <= 49)
                colours = std::uint8_t((colours & 0x0F) | ((p - 40) << 4));
            break;
        }
    }
    m_attr.SetFlags(flags);
    m_attr.SetColours(colours);
    m_attr.SetExtra(extra);
    m_attr.SetLink(link);
}

void CAnsiEmulator::Execute(const EscapeToken& t)
{
    // Commands that read a missing count as 1 use n1; I, J, P and the pause take the raw value,
    // because they treat 0 and below in their own way.
    const int first = t.First();
    const int n1 = first > 0 ? first : 1;  // the usual "default 1"
    switch (t.m_final) {
    case 'A':
        m_cursorRow = std::max(m_cursorRow - n1, m_screenTop);
        break;
    case 'B':
        m_cursorRow = std::min(m_cursorRow + n1, m_lastLine);
        break;
    case 'C':
        m_cursorCol = std::min(m_cursorCol + n1, CScreenLine::kCells - 1);
        break;
    case 'D':
        m_cursorCol = std::max(m_cursorCol - n1, 0);
        break;
    case 'G':
        if (m_level >= 2)
            m_host->Beep();
        break;
    case 'H':
    case 'f':
        SetCursorPosition(t);
        break;
    case 'I':
        if (m_level >= 2)
            m_attr.SetFont(first < 1 ? 0 : first & 0x0F);
        break;
    case 'J':
        EraseDisplay(first);
        break;
    case 'K':
        EraseLine(m_cursorRow, m_cursorCol, CScreenLine::kCells);
        break;
    case 'L':
        m_buffer.InsertLines(m_cursorRow, m_lastLine, n1);
        AddDirtyRows(m_cursorRow, m_lastLine);
        break;
    case 'M':
        // Only the CSI form pauses; the plain form inserts one line at the cursor. The timer gets
        // the parameter, or 10 if it is not above 0.
        if (t.m_csi) {
            if (m_level >= 2 && m_settings.enableM) {
                m_host->SetPaused(true);
                m_pausedNow = true;
                m_resumeOnce = 0;
                m_host->SetTimer(ID_TIMER_RESUME, first > 0 ? first : 10);
            }
        } else {
            m_buffer.InsertLines(m_cursorRow, m_lastLine, 1);
            AddDirtyRows(m_cursorRow, m_lastLine);
        }
        break;
    case 'P':
        DeleteChars(first);
        break;
    case 'U':
        if (m_level >= 3)
            PutMarkup(t);
        break;
    case 'k':
        if (m_host->ReplayMode() != 0)
            ReplayMarker(t);
        break;
    case 'm':
        SetGraphicRendition(t);
        break;
    case 'r': {
        int top = 0;
        int bottom = Height() - 1;
        if (t.m_paramCount >= 2) {
            top = std::max(t.m_params[0] - 1, 0);
            bottom = t.m_params[1] == 0 ? Height() - 1
                                        : std::clamp(t.m_params[1] - 1, 0, Height() - 1);
            // A region needs at least two rows; a smaller one leaves region and cursor as they
            // were.
            if (bottom - top < 1)
                break;
        }
        m_regionTop = top;
        m_regionBottom = bottom;
        m_cursorCol = 0;
        m_cursorRow = bottom;
        break;
    }
    case 's':
        m_savedCol = m_cursorCol;
        m_savedRow = m_cursorRow;
        break;
    case 'u':
        m_cursorCol = m_savedCol;
        // m_screenTop and m_lastLine may have changed since the save, so the row is fitted in
        // again.
        m_cursorRow = std::clamp(m_savedRow, m_screenTop, m_lastLine);
        break;
    default:
        break;
    }
}
