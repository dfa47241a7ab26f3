// The view's side of painting: what the painter reads of the selection, the hot area and the
// glyph tiles, the paint event, the blink tick and the cursor pane.
#include "session/view/VexalView.h"

#include "platform/SharedMemory.h"
#include "session/core/Charset.h"
#include "session/core/DbcsPairs.h"
#include "session/core/Options.h"
#include "session/core/TextHelpers.h"
#include "session/view/ViewGlyphs.h"
#include "session/core/StatusText.h"

#include <QBackingStore>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

bool g_mouseShown = true;
int g_mouseIdleTicks = 0;

void ShowMouseCursor(bool show) {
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

// The coverage of the canvas's top left tile (its alpha: glyphs are drawn in opaque white on a
// transparent canvas) into an Alpha8 tile of the same size.
void TakeCoverage(const QImage& canvas, QImage& tile) {
    for (int y = 0; y < tile.height(); ++y) {
        const QRgb* from =
            reinterpret_cast<const QRgb*>(canvas.constBits() + y * canvas.bytesPerLine());
        uchar* to = tile.bits() + y * tile.bytesPerLine();
        for (int x = 0; x < tile.width(); ++x) to[x] = static_cast<uchar>(qAlpha(from[x]));
    }
}

// Frame lines of BBS art are meant to join their neighbours. A face draws them no wider than
// its em (some faces half of it), and cells are often wider than the face is high; centred,
// they would leave a gap on each side, so frames would come out dashed, and rows taller than
// the face would break every vertical stroke. They are stretched to their cells instead.
// (Blocks and corner triangles are drawn as shapes of the cell: DrawCellShape.)
bool JoinsItsNeighbours(char32_t ch) { return ch >= 0x2500 && ch <= 0x257F; }

// Block elements and the corner triangles of BBS art are shapes of the cell, not of a face:
// they are drawn as such, to the cell's own device pixels, so that block pictures are solid at
// any cell size and screen resolution (a face's hinted block rarely ends on a whole pixel of
// a row that is not its own size). False for any other character.
bool DrawCellShape(char32_t ch, int w, int h, QPainter& p) {
    const auto part = [](int size, int eighths) {
        return static_cast<int>(std::lround(size * eighths / 8.0));
    };
    const auto fill = [&p](int x0, int y0, int x1, int y1, int alpha = 255) {
        if (x1 > x0 && y1 > y0)
            p.fillRect(QRect(x0, y0, x1 - x0, y1 - y0), QColor(255, 255, 255, alpha));
    };
    const int midX = part(w, 4), midY = part(h, 4);
    // The four quadrants of U+2596..U+259F: bit 0 upper left, 1 upper right, 2 lower left, 3 lower right.
    static constexpr std::uint8_t kQuadrants[10] = {4,         8,         1, 1 | 4 | 8, 1 | 8,
                                                    1 | 2 | 4, 1 | 2 | 8, 2, 2 | 4,     2 | 4 | 8};
    if (ch == 0x2580) {
        fill(0, 0, w, midY);
    } else if (ch >= 0x2581 && ch <= 0x2588) {
        fill(0, h - part(h, static_cast<int>(ch - 0x2580)), w, h);
    } else if (ch >= 0x2589 && ch <= 0x258F) {
        fill(0, 0, part(w, static_cast<int>(0x2590 - ch)), h);
    } else if (ch == 0x2590) {
        fill(midX, 0, w, h);
    } else if (ch >= 0x2591 && ch <= 0x2593) {
        fill(0, 0, w, h, static_cast<int>(ch - 0x2590) * 64);  // light, medium and dark shade
    } else if (ch == 0x2594) {
        fill(0, 0, w, part(h, 1));
    } else if (ch == 0x2595) {
        fill(w - part(w, 1), 0, w, h);
    } else if (ch >= 0x2596 && ch <= 0x259F) {
        const std::uint8_t q = kQuadrants[ch - 0x2596];
        if (q & 1) fill(0, 0, midX, midY);
        if (q & 2) fill(midX, 0, w, midY);
        if (q & 4) fill(0, midY, midX, h);
        if (q & 8) fill(midX, midY, w, h);
    } else if (ch >= 0x25E2 && ch <= 0x25E5) {
        // Lower right, lower left, upper left, upper right.
        const QPointF corners[4][3] = {{{double(w), 0}, {double(w), double(h)}, {0, double(h)}},
                                       {{0, 0}, {0, double(h)}, {double(w), double(h)}},
                                       {{0, 0}, {double(w), 0}, {0, double(h)}},
                                       {{0, 0}, {double(w), 0}, {double(w), double(h)}}};
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawPolygon(corners[ch - 0x25E2], 3);
        p.setRenderHint(QPainter::Antialiasing, false);
    } else {
        return false;
    }
    return true;
}

// The outline of the face's full block, or nothing when it has none. The outline is measured,
// not the glyph's box: the box is rounded out to whole pixels, and scaled to the row, the
// part-covered edge rows would show as thin gaps between block rows.
QRectF BlockOutline(const QRawFont& font) {
    const auto block = font.glyphIndexesForString(QStringLiteral("\u2588"));
    return block.isEmpty() || block[0] == 0 ? QRectF() : font.pathForGlyph(block[0]).boundingRect();
}

// Across: the advance fills the cells. Down: the full block's outline fills the row, so
// vertical strokes meet the rows above and below and every frame piece keeps its place.
// Both reach a quarter of a device pixel past the cell's edges (the tile clips them): a face
// whose size is not a whole number of pixels (150 %, 175 %) ends its strokes a hair short of
// the edge, and the part-covered last pixel would show as a dim seam at every join.
void StretchToCell(const QRectF& blockInk, double advance, int width, int rowHeight, QPainter& p,
                   QPointF& origin) {
    constexpr double kPastEdge = 0.25;
    const double across = (width + 2 * kPastEdge) / advance;
    origin.setX(-kPastEdge / across);
    double down = 1.0;
    if (blockInk.height() > 0) {
        down = (rowHeight + 2 * kPastEdge) / blockInk.height();
        origin.setY(-blockInk.top() - kPastEdge / down);
    }
    p.setTransform(QTransform::fromScale(across, down));
}

// The faces are sized so that letters and descenders fill the row; brackets, bars and some
// CJK glyphs reach higher or lower, and their ends would be cut off by the row. Such a glyph is
// moved into the row, or squeezed to its height when it is taller. Glyphs that fit are drawn
// exactly as before.
void FitInkInRow(const QRectF& ink, int rowHeight, QPainter& p, QPointF& origin) {
    const double top = origin.y() + ink.top(), bottom = origin.y() + ink.bottom();
    if (ink.height() <= 0 || (top >= 0 && bottom <= rowHeight)) return;
    if (ink.height() <= rowHeight) {
        origin.setY(top < 0 ? -ink.top() : rowHeight - ink.bottom());
        return;
    }
    const double down = rowHeight / ink.height();
    p.setTransform(QTransform::fromScale(1.0, down));
    origin.setY(-ink.top());
}

}  // namespace

bool CVexalView::CellSelected(int column, int absRow) const {
    int c1 = m_selRect[0], r1 = m_selRect[1], c2 = m_selRect[2], r2 = m_selRect[3];
    if (c1 == c2 && r1 == r2) return false;
    if (r1 > r2 || (r1 == r2 && c1 > c2)) {
        std::swap(c1, c2);
        std::swap(r1, r2);
    }
    const int row = absRow - m_scrollTop;
    if (g_options.SelectRect)
        return row >= r1 && row <= r2 && column >= std::min(c1, c2) && column < std::max(c1, c2);
    if (row < r1 || row > r2) return false;
    if (r1 == r2) return column >= c1 && column < c2;
    if (row == r1) return column >= c1;
    if (row == r2) return column < c2;
    return true;
}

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

const GlyphHit& CVexalView::FindGlyph(int slot, bool wide, char32_t ch) {
    auto& cache = m_glyphCache[slot * 2 + (wide ? 1 : 0)];
    auto it = cache.find(ch);
    if (it != cache.end()) return it->second;
    GlyphHit hit;
    const CellFont& own = SlotFont(slot);
    // The slot's own face first, then the main face, the English face and "SimSun"'s (built
    // only when the others lack the character).
    const QRawFont* raws[] = {wide ? &own.wide : &own.narrow, &m_fonts[0].wide, &m_fonts[4].narrow,
                              nullptr};
    const QString text = QString::fromUcs4(&ch, 1);
    for (const QRawFont* raw : raws) {
        if (!raw) raw = &SlotFont(1).wide;
        if (!raw->isValid()) continue;
        const auto idx = raw->glyphIndexesForString(text);
        if (idx.isEmpty() || idx[0] == 0) continue;
        hit.font = raw;
        hit.glyph = idx[0];
        hit.advance = static_cast<float>(raw->advancesForGlyphIndexes(idx).value(0).x());
        hit.ink = raw->boundingRect(hit.glyph);
        if (JoinsItsNeighbours(ch)) hit.blockInk = BlockOutline(*raw);
        break;
    }
    return cache.emplace(ch, hit).first->second;
}

// One character's coverage over its cells, exactly as wide as they are: glyphs are drawn once
// per character, whatever their colours, and can never reach into a neighbouring cell. Null for
// a blank or a character no face has.
const QImage* CVexalView::CellCoverage(char32_t ch, int slot, bool wide, int width, int height) {
    if (ch == U' ') return nullptr;
    TileCache::Key key;
    key.fontSet = m_fontSetId;
    key.ch = ch;
    key.width = static_cast<std::uint16_t>(std::max(1, width));
    key.height = static_cast<std::uint16_t>(std::max(1, height));
    key.slot = static_cast<std::uint8_t>(slot);
    key.wide = wide;
    TileCache& cache = TileCache::Shared();
    if (const QImage* hit = cache.Find(key)) return hit;
    const int w = std::max(1, width), h = std::max(1, height);
    // Glyphs are drawn on one canvas that keeps its painter, and the tile is cut from it: a
    // painter of its own for every new tile would cost more than the drawing (and each tile
    // would keep that painter's engine for as long as it is cached).
    const auto clearCanvas = [this, w, h]() -> QPainter& {
        QPainter& p = TileCanvas(w, h);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(QRect(0, 0, w, h), Qt::transparent);
        return p;
    };
    if (ch >= 0x2580 && ch <= 0x25E5) {
        QPainter& p = clearCanvas();
        if (DrawCellShape(ch, w, h, p)) {
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            QImage& tile = cache.Make(key, w, h, QImage::Format_Alpha8);
            TakeCoverage(m_tileCanvas, tile);
            return &tile;
        }
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    const GlyphHit& hit = FindGlyph(slot, wide, ch);
    if (!hit.font) return nullptr;
    QPainter& p = clearCanvas();
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setPen(Qt::white);
    const CellFont& f = SlotFont(slot);
    QPointF origin(0, wide ? f.baseline : f.narrowBaseline);
    if (JoinsItsNeighbours(ch) && hit.advance > 0) {
        // The outline itself, filled where the stretch puts it: a glyph image drawn scaled is
        // sampled at its edges, which come out part-covered at scales that are not whole.
        StretchToCell(hit.blockInk, hit.advance, width, h, p, origin);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.fillPath(hit.font->pathForGlyph(hit.glyph).translated(origin), Qt::white);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.resetTransform();
        QImage& tile = cache.Make(key, w, h, QImage::Format_Alpha8);
        TakeCoverage(m_tileCanvas, tile);
        return &tile;
    } else {
        if (hit.advance < width)
            origin.setX(static_cast<int>((width - hit.advance) /
                                         2));  // whole pixels keep the hinted strokes sharp
        FitInkInRow(hit.ink, h, p, origin);
    }
    QGlyphRun run;
    run.setRawFont(*hit.font);
    run.setGlyphIndexes({hit.glyph});
    run.setPositions({origin});
    p.drawGlyphRun(QPointF(0, 0), run);
    p.resetTransform();
    QImage& tile = cache.Make(key, w, h, QImage::Format_Alpha8);
    TakeCoverage(m_tileCanvas, tile);
    return &tile;
}

QPainter& CVexalView::TileCanvas(int width, int height) {
    if (!m_tilePainter || m_tileCanvas.width() < width || m_tileCanvas.height() < height) {
        m_tilePainter.reset();
        m_tileCanvas =
            QImage(std::max(width, m_tileCanvas.width()), std::max(height, m_tileCanvas.height()),
                   QImage::Format_ARGB32_Premultiplied);
        m_tilePainter = std::make_unique<QPainter>(&m_tileCanvas);
    }
    return *m_tilePainter;
}

void CVexalView::RepaintRows(int from, int to) {
    if (m_feedingReceived)
        m_painter.PaceRepaint(from, to);
    else
        m_painter.InvalidateRows(from, to);
}

void CVexalView::paintEvent(QPaintEvent* event) {
    m_painter.CatchUp(event->region());
    QPainter p(this);
    m_painter.PaintWindow(p, *event);
    DrawMoreLine(p);
    // A composition under way covers the cursor and shows a caret of its own.
    if (m_preedit.text.isEmpty()) m_painter.DrawCaret(p);
    DrawPreedit(p);
}

namespace {
constexpr int kCursorPaneString = 120;  // " 行:%2d, 列:%2d, 共%2d行"

// Fills the three numbers of the cursor pane's text (string 120, which a language pack may
// replace) without handing the text to printf: only "%d" and "%2d" are filled, and a text with
// any other "%" or without exactly three numbers is refused.
bool FillThreeNumbers(std::string_view format, const int (&numbers)[3], std::string* out) {
    std::string text;
    int used = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            text += format[i];
            continue;
        }
        const bool wide = format.substr(i, 3) == "%2d";
        if (!wide && format.substr(i, 2) != "%d") return false;
        if (used == 3) return false;
        std::string number = std::to_string(numbers[used++]);
        if (wide && number.size() < 2) number.insert(0, 2 - number.size(), ' ');
        text += number;
        i += wide ? 2 : 1;
    }
    if (used != 3) return false;
    *out = std::move(text);
    return true;
}
}  // namespace

void CVexalView::UpdateCursorPane() {
    const int numbers[3] = {m_emu.CursorRow() + 1, m_emu.CursorCol() + 1, m_emu.LastLine() + 1};
    std::string text;
    if (!FillThreeNumbers(LoadLangString(kCursorPaneString), numbers, &text))
        FillThreeNumbers(BuiltinString(kCursorPaneString), numbers, &text);
    // The pane is the same for every view: written again only when what it says changes or
    // another view wrote it last, so that a quiet session's ticks cost nothing. (A view made
    // where a closed one lived starts with no text of its own, so it always writes.)
    static const CVexalView* lastWriter = nullptr;
    if (lastWriter == this && text == m_cursorPaneText) return;
    lastWriter = this;
    m_cursorPaneText = text;
    ::SetStatusText(kPaneCursor, text);
}

void CVexalView::OnBlinkTimer() {
    // A view behind the active one has nothing to blink: its timer rests until the view is
    // made active again (StartBlinkTimer).
    if (s_isActiveView && !s_isActiveView(this)) {
        m_timers.KillTimer(ID_TIMER_BLINK);
        return;
    }
    if (!m_emu.IsScreenReady()) return;
    m_painter.BlinkTick(m_preedit.text.isEmpty());
    UpdateCursorPane();

    if (g_options.HideMouse && !g_options.UseMouse && !g_options.URLNoMouse) {
        if (++g_mouseIdleTicks >= 10 && g_mouseShown) {
            // Where the pointer is comes from the enter and leave events: asking the display
            // server would cost a round trip on every tenth tick.
            if (m_hasFocus && underMouse()) ShowMouseCursor(false);
            g_mouseIdleTicks = 0;
        }
    }
}
