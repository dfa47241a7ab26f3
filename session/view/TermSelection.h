// The user's selection on one view: its span from the cell the drag began in to the cell it
// reached (columns are cell boundaries, rows screen rows), taken as a block between the two
// corners or as the run of text from the earlier to the later cell, and the state of the drag
// that makes it.
#pragma once

#include "session/emu/AnsiEmulator.h"

#include <algorithm>
#include <array>
#include <utility>

class CTermSelection {
public:
    TermRect Span() const { return m_span; }
    void SetSpan(TermRect span) { m_span = span; }
    bool Empty() const { return m_span.IsEmpty(); }
    // Nothing selected and the span back at its start value: there is nothing to clear.
    bool Cleared() const { return Empty() && m_span.left == 0 && m_span.top == 0; }
    void Clear() { m_span = TermRect{}; }
    int TopRow() const { return std::min(m_span.top, m_span.bottom); }
    int BottomRow() const { return std::max(m_span.top, m_span.bottom); }
    // Whether the cell at column of a screen row is selected, as a block or as a stream.
    bool Contains(int column, int row, bool block) const {
        if (Empty()) return false;
        int c1 = m_span.left, r1 = m_span.top, c2 = m_span.right, r2 = m_span.bottom;
        if (r1 > r2 || (r1 == r2 && c1 > c2)) {
            std::swap(c1, c2);
            std::swap(r1, r2);
        }
        if (block)
            return TermRect{std::min(c1, c2), r1, std::max(c1, c2), r2}.HoldsCell(column, row,
                                                                                  true);
        return TermRect{c1, r1, c2, r2}.HoldsCell(column, row, false);
    }

    // The cell the drag began in (column boundary, screen row).
    const std::array<int, 2>& Anchor() const { return m_anchor; }
    void SetAnchor(const int cell[2]) { m_anchor = {cell[0], cell[1]}; }
    // A drag with the left button is selecting.
    bool Dragging() const { return m_dragging; }
    void SetDragging(bool on) { m_dragging = on; }
    // The last click was a double click: its release does nothing more.
    bool DoubleClicked() const { return m_doubleClicked; }
    void SetDoubleClicked(bool on) { m_doubleClicked = on; }

private:
    TermRect m_span;
    std::array<int, 2> m_anchor = {0, 0};
    bool m_dragging = false;
    bool m_doubleClicked = false;
};
