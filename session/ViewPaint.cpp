// Painting: dirty lines into the back buffer, the buffer to the window, blinking and caret.
#include "session/VexalView.h"

#include "session/Options.h"
#include "session/ViewGlyphs.h"
#include "shell/StatusText.h"

#include <QGlyphRun>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

// Cursor hiding is kept for the whole application, not per view, because Qt's override cursor is
// application-wide too.
bool g_mouseShown = true;
int g_mouseIdleTicks = 0;

void ShowMouseCursor(bool show) {
    // Qt stacks override cursors, so each set needs exactly one restore; returning when nothing
    // changes keeps the two paired.
    if (show == g_mouseShown) return;
    if (show) {
        QGuiApplication::restoreOverrideCursor();
        g_mouseIdleTicks = 0;
    } else {
        QGuiApplication::setOverrideCursor(Qt::BlankCursor);
    }
    g_mouseShown = show;
}

namespace {

QColor ColourOf(std::uint32_t bgr) {
    // The lowest byte is red: 0x0000FF gives pure red, 0xFF0000 pure blue.
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

// Double-byte parts of a whole line in one pass: a byte of 0x80 or above opens a pair and the
// next such byte closes it, which is the emulator's odd/even rule read from the left.
void LineParts(const ScreenCell* cells, int count, std::uint8_t* parts) {
    bool open = false;
    for (int c = 0; c < count; ++c) {
        if (cells[c].Char() < 0x80) {
            // An ASCII byte also ends an unfinished pair, so 41 B0 A1 B0 42 gives 0 1 2 1 0, and
            // the lone second B0 is later drawn as nothing.
            parts[c] = 0;
            open = false;
        } else {
            parts[c] = open ? 2 : 1;
            open = !open;
        }
    }
}

// Glyphs of one colour collected per font, so a run costs one draw call per font it uses.
struct GlyphBatch {
    // Borrowed, not owned: the font must stay alive until Draw. The two lists run in parallel, one
    // position for each glyph.
    const QRawFont* font = nullptr;
    QList<quint32> glyphs;
    QList<QPointF> positions;
};

class GlyphCollector {
public:
    void Add(const QRawFont* font, quint32 glyph, QPointF pos) {
        for (auto& b : m_batches)
            if (b.font == font) {
                b.glyphs << glyph;
                b.positions << pos;
                return;
            }
        m_batches.push_back({font, {glyph}, {pos}});
    }
    void Draw(QPainter& p, const QColor& colour) {
        p.setPen(colour);
        for (auto& b : m_batches) {
            QGlyphRun run;
            run.setRawFont(*b.font);
            run.setGlyphIndexes(b.glyphs);
            run.setPositions(b.positions);
            p.drawGlyphRun(QPointF(0, 0), run);
        }
        // Emptied so that the next run, which may have another colour, starts with no glyphs of
        // this one.
        m_batches.clear();
    }

private:
    std::vector<GlyphBatch> m_batches;
};

struct RunInfo {
    int from, to;  // columns [from, to)
    QColor fg;
    bool blanked;
    bool underline;
};

}  // namespace

// Tells whether a cell lies in the selection, whose rows count from the top of the view, so absRow
// is shifted by m_scrollTop first. The end column is exclusive, and equal corners mean no
// selection. Dragging from column 10, row 2 to column 4, row 5 selects columns 4 to 9 of rows 2 to
// 5 in rectangle mode; otherwise row 2 from column 10, rows 3 and 4 whole, and row 5 up to column
// 3.
bool CVexalView::CellSelected(int column, int absRow) const {
    int c1 = m_selRect[0], r1 = m_selRect[1], c2 = m_selRect[2], r2 = m_selRect[3];
    if (c1 == c2 && r1 == r2) return false;
    if (r1 > r2 || (r1 == r2 && c1 > c2)) {
        std::swap(c1, c2);
        std::swap(r1, r2);
    }
    const int row = absRow - m_scrollTop;
    // The swap above orders the corners by row first, so c1 may still be the larger column here.
    if (g_options.SelectRect)
        return row >= r1 && row <= r2 && column >= std::min(c1, c2) && column < std::max(c1, c2);
    if (row < r1 || row > r2) return false;
    if (r1 == r2) return column >= c1 && column < c2;
    if (row == r1) return column >= c1;
    if (row == r2) return column < c2;
    return true;
}

// Works like CellSelected with an exclusive right column, but does not reorder the corners:
// m_hotRect has to hold left, top, right, bottom in that order.
bool CVexalView::CellHot(int column, int absRow) const {
    const int l = m_hotRect[0], t = m_hotRect[1], r = m_hotRect[2], b = m_hotRect[3];
    if (l == r && t == b) return false;
    const int row = absRow - m_scrollTop;
    if (m_hotBlockMode || t == b)
        return row >= t && row <= std::max(t, b) && column >= l && column < r;
    if (row < t || row > b) return false;
    if (row == t) return column >= l;
    if (row == b) return column < r;
    return true;
}

// Draws columns [left, right) of one buffer row into the painter's image, backgrounds first and
// glyphs second. Dirty flags are neither read nor changed here, so the callers decide which rows
// need painting.
void CVexalView::PaintRow(QPainter& p, int absRow, int left, int right) {
    const ScreenCell* cells = m_emu.m_buffer.GetLineText(absRow);
    // The cap keeps column indexes inside parts and runs, which hold kCells entries each.
    const int W = std::min<int>(m_termWidth, CScreenLine::kCells);
    right = std::min(right, W);
    left = std::max(0, left);
    if (left >= right) return;
    std::uint8_t parts[CScreenLine::kCells];
    // Pairing depends on the bytes to the left, so the whole line is read from column 0 even for a
    // partial repaint.
    LineParts(cells, W, parts);

    const int y = (absRow - m_scrollTop) * m_lineHeight;
    // m_cellWidth spans two columns. Multiplying before halving keeps odd widths from drifting:
    // with 15, columns start at 0, 7, 15 and 22.
    auto X = [this](int c) { return c * m_cellWidth / 2; };
    const int column = m_cellWidth / 2;
    const int phase = m_blinkCount / 2;
    const int mouseMenu = g_options.MouseMenu;
    const bool hotUnderline = mouseMenu == 2 || mouseMenu == 3;
    const CellCodePage page =
        IsOnline() && (m_site.m_display.m_displayConversion == DisplayGbToBig5 ||
                       m_site.m_display.m_displayConversion == DisplayBig5)
            ? CellCodePage::Big5
            : CellCodePage::Gbk;
    const std::uint32_t* palette = m_site.m_display.m_palette;

    p.save();
    // A pair cut by the edge of the range is drawn whole, and the clip keeps its outer half off
    // columns that are not being repainted.
    p.setClipRect(QRect(X(left), y, X(right) - X(left), m_lineHeight));

    // Pass 1: backgrounds of every run, so that a pair whose halves fall into two runs is
    // drawn whole over both backgrounds in pass 2.
    RunInfo runs[CScreenLine::kCells];
    int runCount = 0;
    for (int c = left; c < right;) {
        const ScreenCell& first = cells[c];
        const bool sel = CellSelected(c, absRow), hot = CellHot(c, absRow);
        int end = c + 1;
        // A run grows while attributes, colours, selection and hot state all stay the same. It
        // holds at least one column, so there cannot be more runs than columns.
        while (end < right && cells[end].Flags() == first.Flags() &&
               cells[end].Colours() == first.Colours() && cells[end].Extra() == first.Extra() &&
               CellSelected(end, absRow) == sel && CellHot(end, absRow) == hot)
            ++end;
        const CellColours colours =
            ColourOfCell(first, sel, hot, mouseMenu, g_options.SelBackHi);
        p.fillRect(QRect(X(c), y, X(end) - X(c), m_lineHeight),
                   ColourOf(palette[colours.bg & 15]));
        const int blink = first.Blink();
        // Blink 1 shows the text in every second phase (0, 2, 4), blink 2 in every third (0, 3,
        // 6); blink 0 is not blanked. The background is painted in either case.
        const bool blanked = blink != 0 && phase % (blink + 1) != 0;
        const bool underlined = (first.Flags() & ScreenCell::kUnderline) != 0;
        // The hot underline inverts the cell's own: already underlined text loses its line while
        // hot, so the change stays visible.
        runs[runCount++] = {c, end, ColourOf(palette[colours.fg & 15]), blanked,
                            !blanked && (underlined != (hot && hotUnderline))};
        c = end;
    }

    // Pass 2: glyphs, placed on the column grid, and underlines.
    GlyphCollector glyphs;
    // Tries the cell's own font and then three fallbacks, and places the glyph from the first
    // valid font that has one. Glyph index 0 stands for a missing glyph; if no font has the
    // character, nothing is drawn.
    auto place = [&](const CellFont& slot, bool wide, char32_t ch, int x, int width) {
        const QRawFont* raws[] = {wide ? &slot.wide : &slot.narrow, &m_fonts[0].wide,
                                  &m_fonts[4].narrow, &m_fonts[1].wide};
        for (const QRawFont* raw : raws) {
            if (!raw->isValid()) continue;
            const QString text = QString::fromUcs4(&ch, 1);
            const auto idx = raw->glyphIndexesForString(text);
            if (idx.isEmpty() || idx[0] == 0) continue;
            const double adv = raw->advancesForGlyphIndexes(idx).value(0).x();
            // Whole pixels keep the hinted strokes sharp.
            const int offset = adv < width ? static_cast<int>((width - adv) / 2) : 0;
            // The baseline comes from the cell's own slot even when a fallback font supplies the
            // glyph, so the characters of a row stay level.
            glyphs.Add(raw, idx[0],
                       QPointF(x + offset, y + (wide ? slot.baseline : slot.narrowBaseline)));
            return;
        }
    };
    for (int r = 0; r < runCount; ++r) {
        const RunInfo& run = runs[r];
        if (!run.blanked) {
            for (int c = run.from; c < run.to; ++c) {
                const ScreenCell& cell = cells[c];
                const int fontSlot = std::min(cell.Font(), 3);
                // The trail is looked up against W rather than right, so a pair whose lead is the
                // last repainted column still finds its second byte.
                if (parts[c] == 1 && c + 1 < W && parts[c + 1] == 2) {
                    const char32_t ch = PairToChar(cell.Char(), cells[c + 1].Char(), page);
                    if (ch) place(m_fonts[fontSlot], true, ch, X(c), X(c + 2) - X(c));
                    ++c;   // the trail belongs to this glyph even when its run is the next one
                } else if (parts[c] == 2 && c == left && c > 0) {
                    // A repaint that starts on a trail byte: the pair's right half.
                    const char32_t ch = PairToChar(cells[c - 1].Char(), cell.Char(), page);
                    if (ch) place(m_fonts[fontSlot], true, ch, X(c - 1), X(c + 1) - X(c - 1));
                } else if (parts[c] == 0) {
                    const char32_t ch = SingleByteChar(cell.Char());
                    if (ch != U' ')
                        place(m_fonts[m_monospace ? fontSlot : 4], false, ch, X(c), column);
                }
            }
            glyphs.Draw(p, run.fg);
        }
        if (run.underline)
            p.fillRect(QRect(X(run.from), y + m_lineHeight - 1, X(run.to) - X(run.from), 1),
                       run.fg);
    }
    p.restore();
}

// Brings dirty rows of the given range into the back buffer and asks for a window repaint. Columns
// are [left, right) and rows include both ends; swapped ends are put in order and the rows are cut
// to those shown. Rows that are not dirty keep their old image, so a caller that wants a forced
// repaint must mark them first, as RepaintRect does.
void CVexalView::PaintLines(int left, int top, int right, int bottom) {
    if (left == right || !m_emu.m_buffer.m_ready) return;
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    const int firstShown = m_scrollTop, lastShown = m_scrollTop + m_termHeight - 1;
    top = std::max(top, firstShown);
    bottom = std::min(bottom, lastShown);
    if (top > bottom) return;
    if (m_backBuffer.isNull()) CreateBackBuffer();

    const bool steady = !g_options.CaretBlink && m_caretHeight && m_caretWidth;
    // A caret row of -1 means no caret cell is recorded, which counts as inside so that the steady
    // caret can be shown again below.
    const bool caretRowIn = m_caretCell[1] == -1 || (m_caretCell[1] >= top && m_caretCell[1] <= bottom);
    if (steady && m_caretShown && caretRowIn) {
        update(CaretRect(m_caretCell[0], m_caretCell[1]));
        m_caretShown = 0;
    }

    {
        QPainter p(&m_backBuffer);
        for (int row = top; row <= bottom; ++row) {
            if (!m_emu.m_buffer.InBuffer(row) || !m_emu.m_buffer.IsLineDirty(row)) continue;
            m_emu.m_buffer.SetLineDirty(row, false);
            PaintRow(p, row, left, right);
        }
    }
    const int x0 = left * m_cellWidth / 2, x1 = right * m_cellWidth / 2;
    // The area is 2 pixels wider on each side than the columns: the left edge moves by 2 and the
    // width grows by 4.
    update(QRect(m_viewOrg[0] + x0 - 2, m_viewOrg[1] + (top - m_scrollTop) * m_lineHeight,
                 x1 - x0 + 4, (bottom - top + 1) * m_lineHeight));

    if (steady && !m_caretShown && caretRowIn) {
        m_caretShown = 1;
        m_caretCell[0] = m_emu.m_cursorCol;
        m_caretCell[1] = m_emu.m_cursorRow;
        update(CaretRect(m_caretCell[0], m_caretCell[1]));
    }
    if (g_options.CaretBlink && m_caretCell[1] >= top && m_caretCell[1] <= bottom) {
        // The repainted row no longer shows the caret; the next tick draws it again.
        update(CaretRect(m_caretCell[0], m_caretCell[1]));
        m_caretShown = 0;
        m_caretCell[0] = m_caretCell[1] = -1;
    }
}

// Either argument may be -1, meaning the first or last row on view. No row is marked dirty here,
// so only rows already marked are redrawn.
void CVexalView::InvalidateRows(int first, int last) {
    if (first == -1) first = m_scrollTop;
    if (last == -1) last = m_scrollTop + m_termHeight - 1;
    PaintLines(0, first, m_termWidth, last);
}

void CVexalView::RepaintRect(int col1, int row1, int col2, int row2) {
    if (col1 > col2) std::swap(col1, col2);
    if (row1 > row2) std::swap(row1, row2);
    for (int r = row1; r <= row2; ++r) m_emu.m_buffer.SetLineDirty(r, true);
    // PaintLines returns at once when both columns are equal, so a single column is passed as a
    // range one wide.
    PaintLines(col1, row1, col2 == col1 ? col1 + 1 : col2, row2);
}

QRect CVexalView::CaretRect(int column, int absRow) const {
    const PixelRect r =
        CaretRectFor(column, absRow - m_scrollTop, CellMetrics{m_cellWidth, m_lineHeight},
                     CaretSize{m_caretHeight, m_caretWidth}, g_options.CaretCenter);
    if (r.Empty()) return {};
    return QRect(m_viewOrg[0] + r.left, m_viewOrg[1] + r.top, r.right - r.left, r.bottom - r.top);
}

// XOR with white inverts the pixels under the caret. It is drawn on the window and not into the
// back buffer, so hiding it takes only an update of its rectangle.
void CVexalView::DrawCaret(QPainter& p) {
    if (!m_caretShown || m_caretCell[1] < 0) return;
    const QRect r = CaretRect(m_caretCell[0], m_caretCell[1]);
    if (r.isEmpty()) return;
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.fillRect(r, Qt::white);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void CVexalView::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    const QColor background = ColourOf(m_site.m_display.m_backgroundColor);
    const QRect area(QPoint(m_viewOrg[0], m_viewOrg[1]), m_backBuffer.size());
    // Only the margin around the back buffer is filled; the image covers the rest, and the caret
    // goes on top last.
    const QRegion outside = QRegion(event->rect()) - QRegion(area);
    for (const QRect& r : outside) p.fillRect(r, background);
    if (!m_backBuffer.isNull()) {
        const QRect target = event->rect() & area;
        // The source is the same area measured from the image's corner: with an origin of (4, 6),
        // window point (14, 26) reads image point (10, 20).
        if (!target.isEmpty())
            p.drawImage(target, m_backBuffer, target.translated(-area.topLeft()));
    }
    DrawCaret(p);
}

// Moves the steady caret to the emulator's cursor; a blinking one is left to OnBlinkTimer. The old
// rectangle must be requested before m_caretCell is overwritten, or the old caret would stay on
// screen.
void CVexalView::UpdateCaret() {
    if (g_options.CaretBlink || !m_caretHeight || !m_caretWidth) return;
    if (m_caretShown) update(CaretRect(m_caretCell[0], m_caretCell[1]));
    m_caretShown = 1;
    m_caretCell[0] = m_emu.m_cursorCol;
    m_caretCell[1] = m_emu.m_cursorRow;
    update(CaretRect(m_caretCell[0], m_caretCell[1]));
}

void CVexalView::UpdateCursorPane() {
    const QString text = QString::asprintf(" 行:%2d, 列:%2d, 共%2d行", m_emu.m_cursorRow + 1,
                                           m_emu.m_cursorCol + 1, m_emu.m_lastLine + 1);
    ::SetStatusText(kPaneCursor, text);
}

void CVexalView::OnBlinkTimer() {
    if (s_isActiveView && !s_isActiveView(this)) return;
    if (!m_emu.m_buffer.m_ready) return;
    // The wrap keeps the counter between 0 and 10000, so the phase PaintRow derives from it is not
    // negative.
    if (++m_blinkCount < 0 || m_blinkCount > 10000) m_blinkCount = 0;

    // PaintRow halves the counter to get its phase, so the picture can change only on even ticks.
    if (m_blinkCount % 2 == 0) {
        // Rows with blinking cells are painted again in the new phase; their dirty flags are
        // left alone.
        QPainter p(&m_backBuffer);
        for (int row = m_scrollTop; row < m_scrollTop + m_termHeight; ++row) {
            const ScreenCell* cells = m_emu.m_buffer.GetLineText(row);
            bool blinks = false;
            for (int c = 0; c < m_termWidth && !blinks; ++c) blinks = cells[c].Blink() != 0;
            if (!blinks) continue;
            PaintRow(p, row, 0, m_termWidth);
            update(QRect(m_viewOrg[0], m_viewOrg[1] + (row - m_scrollTop) * m_lineHeight,
                         m_backBuffer.width(), m_lineHeight));
        }
    }

    if (g_options.CaretBlink && m_caretHeight && m_caretWidth) {
        const int col = m_emu.m_cursorCol, row = m_emu.m_cursorRow;
        if (m_caretShown) update(CaretRect(m_caretCell[0], m_caretCell[1]));
        // A caret resting in place is switched off on this tick; one whose cursor has moved is
        // shown at the new cell at once, without an off period.
        if (m_caretShown && m_caretCell[0] == col && m_caretCell[1] == row) {
            m_caretShown = 0;
        } else {
            m_caretShown = 1;
            m_caretCell[0] = col;
            m_caretCell[1] = row;
            update(CaretRect(col, row));
        }
    }
    UpdateCursorPane();

    if (g_options.HideMouse && !g_options.UseMouse && !g_options.URLNoMouse) {
        if (++g_mouseIdleTicks >= 10 && g_mouseShown) {
            // The pointer is hidden only over a focused view. The count restarts either way, so a
            // failed test is repeated ten ticks later.
            if (m_hasFocus && rect().contains(mapFromGlobal(QCursor::pos()))) ShowMouseCursor(false);
            g_mouseIdleTicks = 0;
        }
    }
}
