// The hot area of one view: the cells a click acts on where the mouse rests, what they are (a
// link, which keeps its area while the mouse stays inside, or anything else), whether its rows
// are read as a block or as a run of text, the action a click takes there, the cell the
// tracker looked at last and how long the pointer has rested on a picture link.
#pragma once

#include "session/emu/AnsiEmulator.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class CHotArea {
public:
    enum Kind : std::uint8_t { kOther = 0, kLink = 1 };
    // The longest action kept (a click sends at most this much).
    static constexpr std::size_t kMaxAction = 599;

    TermRect Rect() const { return m_rect; }
    Kind GetKind() const { return m_kind; }
    bool Block() const { return m_block; }
    // Takes the kind; the cells and the way they are read change when either differs. True
    // when they changed.
    bool Mark(TermRect rect, Kind kind, bool block);
    // Whether the cell at column of a screen row is painted as hot.
    bool Contains(int column, int row) const;
    // Whether the cell lies between the area's first and last cell, the screen read as one
    // run of text width columns wide (the mouse stays inside a link or a menu item).
    bool Covers(int column, int row, int width) const;

    // What a click does: bytes for the host, or 0xFF, a kind byte (1 in-band link, 2 command,
    // 3 link in the text) and the link. Kept as text: it ends at its first NUL byte.
    const std::string& Action() const { return m_action; }
    void SetAction(std::string_view bytes);
    void ClearAction() { m_action.clear(); }
    // A link's area with a link action: what the link commands and the copy take.
    bool HoldsLink() const;
    // The link of a link action (empty: none).
    std::string LinkTarget() const;

    // The cell the tracker looked at last (-1: none). True when column, row is another one,
    // which becomes the last.
    bool MoveTo(int column, int row);
    void ForgetCell() { m_lastCell[0] = m_lastCell[1] = -1; }
    int LastColumn() const { return m_lastCell[0]; }
    int LastRow() const { return m_lastCell[1]; }

    // The time the pointer has rested on a picture link, in milliseconds.
    int AddHoverTime(int ms) { return m_hoverMs += ms; }
    void ResetHoverTime() { m_hoverMs = 0; }

private:
    TermRect m_rect;
    Kind m_kind = kOther;
    bool m_block = true;
    std::string m_action;
    int m_lastCell[2] = {-1, -1};
    int m_hoverMs = 0;
};
