/*
 * Cuts what a line holds beyond the screen width into extra rows beside it; Show fills them,
 * Restore drops them, and RowText hands them out for the rows Covers accepts.
 */
#include "session/view/ViewMouse.h"

#include "session/emu/AnsiEmulator.h"

#include <algorithm>

int g_lastMouseCell[2] = {-1, -1};

bool CMoreLine::Show(const CAnsiEmulator& emu, int row) {
    if (row < 0 || row >= emu.Height()) return false;
    if (m_shown && m_sourceRow == row) return false;
    bool changed = false;
    if (m_shown) {
        Restore();
        changed = true;
    }
    char line[CScreenLine::kCells + 1] = {};
    const int length = emu.GetLineChars(line, row, true);
    const int width = emu.Width();
    // A line that fits adds no rows, yet hiding the previous ones still counts as a change.
    if (length <= width) return changed;
    // Rounded up, less the part already on screen: 200 characters at width 80 give 3 - 1 = 2.
    const int rows = std::min((length + width - 1) / width - 1, kMaxRows);
    const int last = emu.Height() - 1;
    // Above the line when the rows would pass the last one: two rows for row 22 of 24 start at 20.
    m_firstRow = row + rows > last ? row - rows : row + 1;
    m_rowCount = rows;
    m_sourceRow = row;
    for (int i = 0; i < rows; ++i) {
        std::string& text = m_rows[i];
        text.assign(std::size_t(width), ' ');
        for (int c = 0; c < width; ++c) {
            const int at = width * (i + 1) + c;
            if (at < length) text[std::size_t(c)] = line[at];
        }
    }
    m_shown = 1;
    return true;
}

void CMoreLine::Restore() {
    m_shown = 0;
    m_rowCount = 0;
    m_sourceRow = -1;
}

bool CMoreLine::Covers(int row) const {
    return m_shown && row >= m_firstRow && row < m_firstRow + m_rowCount;
}

const std::string& CMoreLine::RowText(int row) const {
    // Static, because a reference to it is returned.
    static const std::string kNone;
    return Covers(row) ? m_rows[row - m_firstRow] : kNone;
}
