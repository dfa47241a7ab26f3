// The view's selection: mouse points to cell boundaries, block and stream selections that
// never cut a GBK pair in half, and the selected text with and without its colours.
#include "session/view/VexalView.h"
#include "session/view/AnsiCopy.h"

#include "session/core/Charset.h"
#include "session/core/Options.h"
#include "session/core/TextHelpers.h"

#include <algorithm>

namespace {

int LinearPos(int column, int row, int width) { return column + row * width; }

}  // namespace

// Gives a boundary between columns, not a cell: out[0] runs from 0 to the terminal width
// inclusive, out[1] from 0 to the last row. With cellWidth 16 a column is 8 wide and the threshold
// is 4, so x = 11 gives boundary 1 and x = 12 gives 2.
void CVexalView::PointToCell(int out[2], QPoint p) const {
    const int half = std::max(1, m_metrics.cellWidth / 2);
    int column = p.x() / half;
    // The nearer boundary: a quarter of the two-column width into a cell rounds up.
    if (p.x() % half >= std::max(1, m_metrics.cellWidth / 4)) ++column;
    out[0] = std::clamp(column, 0, int(m_session->m_termWidth));
    out[1] = std::clamp(p.y() / std::max(1, m_metrics.lineHeight), 0, m_session->m_termHeight - 1);
}

// Row comes first here and column first in CellSelected; both are int, so a mix-up still compiles.
bool CVexalView::IsCellSelected(int absRow, int column) const {
    return CellSelected(column, absRow);
}

void CVexalView::RedrawSelection() {
    if (!HasSelection()) return;
    RepaintRect(0, m_selection.TopRow(), m_session->m_termWidth, m_selection.BottomRow());
}

// Columns are boundaries, so right is exclusive, while both end rows are included. A pair can
// straddle an edge in some rows and not in others, so each edge is chosen by counting.
void CVexalView::ExtendBlockSelection(const int anchor[2], const int cell[2],
                                      const int previous[2]) {
    int left = std::min(anchor[0], cell[0]), right = std::max(anchor[0], cell[0]);
    const int top = std::min(anchor[1], cell[1]), bottom = std::max(anchor[1], cell[1]);
    if (g_options.SelAntiHalf && right > left) {
        // Each edge goes where it cuts the fewest pairs over all the selected rows.
        int trailAtLeft = 0, trailBefore = 0, leadAtRight = 0, leadAfter = 0;
        for (int r = top; r <= bottom; ++r) {
            trailAtLeft += m_emu.GetDbcsPart(left, r) == 2;
            if (left > 0) trailBefore += m_emu.GetDbcsPart(left - 1, r) == 2;
            leadAtRight += m_emu.GetDbcsPart(right - 1, r) == 1;
            if (right < m_session->m_termWidth) leadAfter += m_emu.GetDbcsPart(right, r) == 1;
        }
        // An edge moves outwards by one column if that cuts fewer pairs; a tie leaves it. With
        // trail halves at left in 3 rows and at left - 1 in 1 row, moving cuts 1 pair instead of
        // 3.
        if (left > 0 && trailAtLeft > trailBefore) --left;
        if (right < m_session->m_termWidth && leadAtRight > leadAfter) ++right;
    }
    m_selection.SetSpan(TermRect{left, top, right, bottom});
    // The previous mouse row is included so that rows the drag has just left lose their highlight:
    // anchor 5, previous 9 and cell 7 repaint rows 5 to 9.
    RepaintRect(0, std::min({top, previous[1], anchor[1]}), m_session->m_termWidth,
                std::max({bottom, previous[1], anchor[1]}));
}

void CVexalView::ExtendStreamSelection(const int anchor[2], const int cell[2],
                                       const int previous[2]) {
    const int w = m_session->m_termWidth;
    // Puts a backward drag into reading order: at width 80, anchor (10,5) is 410 and cell (70,4)
    // is 390, so the cell becomes the start.
    const bool anchorFirst = LinearPos(anchor[0], anchor[1], w) <= LinearPos(cell[0], cell[1], w);
    int start[2] = {anchorFirst ? anchor[0] : cell[0], anchorFirst ? anchor[1] : cell[1]};
    int end[2] = {anchorFirst ? cell[0] : anchor[0], anchorFirst ? cell[1] : anchor[1]};
    // An empty span is left alone; otherwise a click in the middle of a pair would select that
    // pair.
    if (g_options.SelAntiHalf && LinearPos(start[0], start[1], w) != LinearPos(end[0], end[1], w)) {
        if (start[0] > 0 && m_emu.GetDbcsPart(start[0], start[1]) == 2) --start[0];
        if (end[0] > 0 && end[0] < w && m_emu.GetDbcsPart(end[0] - 1, end[1]) == 1) ++end[0];
    }
    m_selection.SetSpan(TermRect{start[0], start[1], end[0], end[1]});
    RepaintRect(0, std::min({start[1], previous[1]}), m_session->m_termWidth,
                std::max({end[1], previous[1]}));
}

std::string CVexalView::CopyAnsiText() {
    ClearHotArea();
    TermRect rect = m_selection.Span();
    if (!g_options.SelectRect &&
        (rect.top > rect.bottom || (rect.top == rect.bottom && rect.left > rect.right))) {
        std::swap(rect.left, rect.right);
        std::swap(rect.top, rect.bottom);
    }
    // A block sorts each axis by itself: corners (10,5) and (3,8) become columns 3 to 10 and rows
    // 5 to 8.
    if (g_options.SelectRect) {
        rect = TermRect{std::min(rect.left, rect.right), std::min(rect.top, rect.bottom),
                        std::max(rect.left, rect.right), std::max(rect.top, rect.bottom)};
    }
    // An empty selection copies the whole screen.
    return AnsiCopyText(m_emu, rect, g_options.SelectRect, false, CopyOptions());
}

AnsiCopyOptions CVexalView::CopyOptions() const {
    return AnsiCopyOptions::FromProgram(m_session->m_escText);
}

std::string CVexalView::CopyText() {
    // Read before CopyAnsiText runs, because that clears the hot area.
    const bool link = m_hot.HoldsLink() && m_hot.Action().size() > 1;
    if (HasSelection() || !link) return StripAnsi(CopyAnsiText());
    if (!PointerOnIpTip()) return m_hot.LinkTarget();
    // The place the pop-up names, in the screen's character set as the copy of the screen is.
    std::string place = m_ipTipText;
    if (ScreenHoldsBig5(m_site.m_display.m_displayConversion)) GbToBig5(place);
    return place;
}

std::string CVexalView::GetSelectionAsLink(bool dropSpaces) {
    if (!HasSelection()) return {};
    std::string text = CopyText();
    // The limit of 300 bytes applies before stripping, so line ends count towards it.
    if (text.empty() || text.size() > 300) return {};
    if (g_options.URLStrip) {
        std::erase_if(text, [dropSpaces](char c) {
            return c == '\t' || c == '\r' || c == '\n' || (dropSpaces && c == ' ');
        });
    }
    return text;
}
