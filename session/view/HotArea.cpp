/*
 * Keeps one marked area of the screen with its kind and action bytes, and the last cell reported
 * to it, so callers can tell a change from a repeat.
 */
#include "session/view/HotArea.h"

#include <algorithm>

bool CHotArea::Mark(TermRect rect, Kind kind, bool block) {
    m_kind = kind;
    if (m_rect == rect && m_block == block) return false;
    m_rect = rect;
    m_block = block;
    return true;
}

bool CHotArea::Contains(int column, int row) const {
    TermRect area = m_rect;
    // A block read upward still holds its top row.
    if (m_block) area.bottom = std::max(area.top, area.bottom);
    return area.HoldsCell(column, row, m_block);
}

// Counts cells in reading order, right end exclusive: at width 80, column 70 of row 2 to column 5
// of row 3 is 230 up to 245, so column 4 of row 3 (244) is in.
bool CHotArea::Covers(int column, int row, int width) const {
    const int at = column + row * width;
    return at >= m_rect.left + m_rect.top * width && at < m_rect.right + m_rect.bottom * width;
}

void CHotArea::SetAction(std::string_view bytes) {
    m_action.assign(bytes.substr(0, std::min(bytes.find('\0'), kMaxAction)));
}

bool CHotArea::HoldsLink() const {
    return m_kind == kLink && !m_action.empty() && static_cast<std::uint8_t>(m_action[0]) == 0xFF;
}

std::string CHotArea::LinkTarget() const {
    // The target starts after two leading bytes, the first being 0xFF.
    return HoldsLink() && m_action.size() > 2 ? m_action.substr(2) : std::string();
}

bool CHotArea::MoveTo(int column, int row) {
    if (m_lastCell[0] == column && m_lastCell[1] == row) return false;
    m_lastCell[0] = column;
    m_lastCell[1] = row;
    return true;
}
