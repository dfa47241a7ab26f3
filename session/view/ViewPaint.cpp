// Painting: dirty lines into the back buffer, the buffer to the window, blinking and caret.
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

QColor ColourOf(std::uint32_t bgr) {
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

QRgb RgbOf(std::uint32_t bgr) { return qRgb(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

struct RunInfo {
    int from, to;  // columns [from, to)
    int fg, bg;    // palette indexes
    bool blanked;
    bool underline;
};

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

void CVexalView::PaintCell(const QRect& cell, char32_t ch, int slot, bool wide, int glyphWidth,
                           int glyphLeft, int fg, int bg) {
    const std::uint32_t* palette = m_site.m_display.m_palette;
    const QRgb background = RgbOf(palette[bg & 15]);
    const QImage* coverage = CellCoverage(ch, slot, wide, glyphWidth, cell.height());
    if (!coverage)
        FillCell(m_backBuffer, cell, background);
    else
        ComposeCell(m_backBuffer, cell, *coverage, glyphLeft,
                    TextBlend(RgbOf(palette[fg & 15]), background));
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

void CVexalView::PaintRow(int absRow, int left, int right) {
    const ScreenCell* cells = m_emu.RowCells(absRow);
    const int W = std::min<int>(m_session->m_termWidth, CScreenLine::kCells);
    right = std::min(right, W);
    left = std::max(0, left);
    if (left >= right || !HasBackBuffer()) return;  // a let-go buffer is painted in full when built
    std::uint8_t parts[CScreenLine::kCells];
    MarkDbcsParts([cells](std::size_t i) { return cells[i].Char(); }, std::size_t(W), parts);

    // In the back buffer's device pixels.
    const int y = Device((absRow - m_scrollTop) * m_lineHeight);
    const int rowHeight = Device((absRow - m_scrollTop + 1) * m_lineHeight) - y;
    auto X = [this](int c) { return Device(c * m_cellWidth / 2); };
    const int phase = m_blinkCount / 2;
    const int mouseMenu = g_options.MouseMenu;
    const bool hotUnderline = mouseMenu == 2 || mouseMenu == 3;
    const CellCodePage page = IsOnline() && ScreenHoldsBig5(m_site.m_display.m_displayConversion)
                                  ? CellCodePage::Big5
                                  : CellCodePage::Gbk;
    const std::uint32_t* palette = m_site.m_display.m_palette;

    // Runs of equal attributes, selection and hot state decide the colours.
    RunInfo runs[CScreenLine::kCells];
    std::uint8_t runOf[CScreenLine::kCells];
    int runCount = 0;
    for (int c = left; c < right;) {
        const ScreenCell& first = cells[c];
        const bool sel = CellSelected(c, absRow), hot = CellHot(c, absRow);
        int end = c + 1;
        while (end < right && cells[end].Flags() == first.Flags() &&
               cells[end].Colours() == first.Colours() && cells[end].Extra() == first.Extra() &&
               CellSelected(end, absRow) == sel && CellHot(end, absRow) == hot)
            ++end;
        const CellColours colours = ColourOfCell(first, sel, hot, mouseMenu, g_options.SelBackHi);
        const int blink = first.Blink();
        const bool blanked = blink != 0 && phase % (blink + 1) != 0;
        const bool underlined = (first.Flags() & ScreenCell::kUnderline) != 0;
        runs[runCount] = {c,
                          end,
                          colours.fg & 15,
                          colours.bg & 15,
                          blanked,
                          !blanked && (underlined != (hot && hotUnderline))};
        std::fill(runOf + c, runOf + end, static_cast<std::uint8_t>(runCount));
        ++runCount;
        c = end;
    }

    // One half of a double-byte glyph: the tile of the whole character in the half's own
    // colours, clipped to the half's cell, so that a character whose halves carry different
    // colours (a "two-colour character") shows each half in its own.
    auto paintHalf = [&](int column, int pairStart, std::uint8_t lead, std::uint8_t trail,
                         int slot) {
        const RunInfo& run = runs[runOf[column]];
        const char32_t ch = run.blanked ? U' ' : PairToChar(lead, trail, page);
        const QRect half(X(column), y, X(column + 1) - X(column), rowHeight);
        PaintCell(half, ch ? ch : U' ', slot, true, X(pairStart + 2) - X(pairStart),
                  X(column) - X(pairStart), run.fg, run.bg);
    };
    for (int c = left; c < right; ++c) {
        const ScreenCell& cell = cells[c];
        const int slot = std::min(cell.Font(), 3);
        if (parts[c] == kDbcsLead && c + 1 < W && parts[c + 1] == kDbcsTrail) {
            const std::uint8_t lead = cell.Char(), trail = cells[c + 1].Char();
            const RunInfo& first = runs[runOf[c]];
            const bool bothIn = c + 1 < right;
            if (bothIn && runOf[c] != runOf[c + 1]) {
                const RunInfo& second = runs[runOf[c + 1]];
                if (second.fg != first.fg || second.bg != first.bg ||
                    second.blanked != first.blanked) {
                    paintHalf(c, c, lead, trail, slot);
                    paintHalf(c + 1, c, lead, trail, slot);
                    ++c;
                    continue;
                }
            }
            if (bothIn) {
                // One glyph over both cells.
                const char32_t ch = first.blanked ? U' ' : PairToChar(lead, trail, page);
                PaintCell(QRect(X(c), y, X(c + 2) - X(c), rowHeight), ch ? ch : U' ', slot, true,
                          X(c + 2) - X(c), 0, first.fg, first.bg);
            } else {
                paintHalf(c, c, lead, trail, slot);  // the repaint ends between the halves
            }
            ++c;
        } else if (parts[c] == kDbcsTrail && c == left && c > 0 && parts[c - 1] == kDbcsLead) {
            // A repaint that starts on a trail byte: the pair's right half, in the font of its lead.
            paintHalf(c, c - 1, cells[c - 1].Char(), cell.Char(), std::min(cells[c - 1].Font(), 3));
        } else {
            const RunInfo& run = runs[runOf[c]];
            const char32_t ch =
                run.blanked || parts[c] != kDbcsSingle ? U' ' : SingleByteChar(cell.Char());
            PaintCell(QRect(X(c), y, X(c + 1) - X(c), rowHeight), ch, m_monospace ? slot : 4, false,
                      X(c + 1) - X(c), 0, run.fg, run.bg);
        }
    }
    // One logical pixel thick, in whole device pixels.
    const int underline = std::clamp(static_cast<int>(m_paintRatio), 1, rowHeight);
    for (int r = 0; r < runCount; ++r) {
        const RunInfo& run = runs[r];
        if (!run.underline) continue;
        const QRgb ink = RgbOf(palette[run.fg]);
        for (int ly = y + rowHeight - underline; ly < y + rowHeight; ++ly) {
            QRgb* line = reinterpret_cast<QRgb*>(m_backBuffer.scanLine(ly));
            for (int x = X(run.from); x < X(run.to) && x < m_backBuffer.width(); ++x) line[x] = ink;
        }
    }
}

void CVexalView::PaintLines(int left, int top, int right, int bottom) {
    if (left == right || !m_emu.IsScreenReady()) return;
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    const int firstShown = m_scrollTop, lastShown = m_scrollTop + m_session->m_termHeight - 1;
    top = std::max(top, firstShown);
    bottom = std::min(bottom, lastShown);
    if (top > bottom) return;
    if (!HasBackBuffer()) {
        // The rows stay dirty for the buffer's build, which a shown view's paint starts.
        update();
        return;
    }

    const bool steady = !g_options.CaretBlink && m_caretHeight && m_caretWidth;
    const bool caretRowIn =
        m_caretCell[1] == -1 || (m_caretCell[1] >= top && m_caretCell[1] <= bottom);
    if (steady && m_caretShown && caretRowIn) {
        UpdateUnpainted(CoverAtRatio(CaretRect(m_caretCell[0], m_caretCell[1])));
        m_caretShown = 0;
    }

    for (int row = top; row <= bottom; ++row) {
        if (!m_emu.TakeRowDirty(row)) continue;
        PaintRow(row, left, right);
    }
    const int x0 = left * m_cellWidth / 2, x1 = right * m_cellWidth / 2;
    UpdateUnpainted(
        CoverAtRatio(QRect(m_viewOrg[0] + x0 - 2, m_viewOrg[1] + (top - m_scrollTop) * m_lineHeight,
                           x1 - x0 + 4, (bottom - top + 1) * m_lineHeight)));

    if (steady && !m_caretShown && caretRowIn) {
        m_caretShown = 1;
        m_caretCell[0] = m_emu.CursorCol();
        m_caretCell[1] = m_emu.CursorRow();
        UpdateUnpainted(CoverAtRatio(CaretRect(m_caretCell[0], m_caretCell[1])));
    }
    if (g_options.CaretBlink && m_caretCell[1] >= top && m_caretCell[1] <= bottom) {
        // The repainted row no longer shows the caret; the next tick draws it again.
        UpdateUnpainted(CoverAtRatio(CaretRect(m_caretCell[0], m_caretCell[1])));
        m_caretShown = 0;
        m_caretCell[0] = m_caretCell[1] = -1;
    }
}

void CVexalView::UpdateUnpainted(const QRect& area) {
    const QRegion rest = QRegion(area) - m_paintingNow;
    if (rest.isEmpty()) return;
    if (m_gatheringFrame)
        m_frameRegion += rest;
    else
        update(rest);
}

void CVexalView::InvalidateRows(int first, int last) {
    if (first == -1) first = m_scrollTop;
    if (last == -1) last = m_scrollTop + m_session->m_termHeight - 1;
    PaintLines(0, first, m_session->m_termWidth, last);
}

void CVexalView::RepaintRows(int from, int to) {
    if (m_session->FeedingReceived())
        PaceRepaint(from, to);
    else
        InvalidateRows(from, to);
}

void CVexalView::PaceRepaint(int from, int to) {
    if (from == -1) from = m_scrollTop;
    if (to == -1) to = m_scrollTop + m_session->m_termHeight - 1;
    if (from > to) std::swap(from, to);
    m_pendingFrom = RepaintPending() ? std::min(m_pendingFrom, from) : from;
    m_pendingTo = std::max(m_pendingTo, to);
    if (m_timers.IsSet(ID_TIMER_FRAME)) return;  // the frame's tick paints them
    PaintFrame();
    m_timers.SetTimer(ID_TIMER_FRAME, kFrameMs);
}

// A frame reaches the window at once, not on a later pass of the event loop: a posted paint
// would come after the next chunks, and would paint their rows a second time in the frame.
void CVexalView::PaintFrame() {
    m_gatheringFrame = true;
    PaintPendingRows();
    m_gatheringFrame = false;
    if (m_frameRegion.isEmpty()) return;
    const QRegion area = std::exchange(m_frameRegion, QRegion());
    repaint(area);
}

void CVexalView::PaintPendingRows() {
    if (!RepaintPending()) return;
    const int from = m_pendingFrom, to = m_pendingTo;
    m_pendingFrom = m_pendingTo = -1;
    InvalidateRows(from, to);
    ++m_framesPainted;
}

void CVexalView::OnFrameTimer() {
    // A tick with nothing new ends the frames: the data has stopped, and the next screen that
    // arrives is painted at once again.
    if (!RepaintPending()) {
        m_timers.KillTimer(ID_TIMER_FRAME);
        return;
    }
    PaintFrame();
}

void CVexalView::RepaintRect(int col1, int row1, int col2, int row2) {
    if (col1 > col2) std::swap(col1, col2);
    if (row1 > row2) std::swap(row1, row2);
    m_emu.MarkLinesDirty(row1, row2);
    PaintLines(col1, row1, col2 == col1 ? col1 + 1 : col2, row2);
}

QRect CVexalView::CaretRect(int column, int absRow) const {
    const PixelRect r =
        CaretRectFor(column, absRow - m_scrollTop, CellMetrics{m_cellWidth, m_lineHeight},
                     CaretSize{m_caretHeight, m_caretWidth}, g_options.CaretCenter);
    if (r.Empty()) return {};
    return QRect(m_viewOrg[0] + r.left, m_viewOrg[1] + r.top, r.right - r.left, r.bottom - r.top);
}

void CVexalView::DrawCaret(QPainter& p) {
    // A composition under way covers the cursor and shows a caret of its own.
    if (!m_caretShown || m_caretCell[1] < 0 || !m_preedit.text.isEmpty()) return;
    const QRect r = CaretRect(m_caretCell[0], m_caretCell[1]);
    if (r.isEmpty()) return;
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    if (m_paintRatio == 1.0) {
        p.fillRect(r, Qt::white);
    } else {
        // On the device pixels of the cell grid, as the back buffer's cells lie.
        const QPoint origin = DeviceOrigin();
        const QPoint from = r.topLeft() - QPoint(m_viewOrg[0], m_viewOrg[1]);
        const QRect device(QPoint(origin.x() + Device(from.x()), origin.y() + Device(from.y())),
                           QPoint(origin.x() + Device(from.x() + r.width()) - 1,
                                  origin.y() + Device(from.y() + r.height()) - 1));
        p.fillRect(LogicalOf(device), Qt::white);
    }
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

namespace {
// Whether the X server reads the window's pixels straight from our memory (MIT-SHM): only
// then does a flush hand it every pixel of the flushed cells. Without shared memory the X
// backing store uploads only what a paint went over, so cells inverted in place would never
// reach the screen. The pixels move only when the store makes a new image (a resize), so the
// answer is kept for the image it was asked for.
bool ServerReadsPixelsInPlace(const QImage& pixels) {
    static const uchar* askedBits = nullptr;
    static qsizetype askedBytes = 0;
    static bool shared = false;
    if (pixels.constBits() != askedBits || pixels.sizeInBytes() != askedBytes) {
        askedBits = pixels.constBits();
        askedBytes = pixels.sizeInBytes();
        shared = IsInSharedMapping(askedBits);
    }
    return shared;
}
}  // namespace

// The caret blinks by inverting its cells where the window's pixels are kept and handing only
// those to the display, as a paint of the same cells would leave them. A paint would first
// wait for the display server to be done with the last copy of these very pixels: a round
// trip on every blink, though the server was done with them a blink period ago. False where
// the pixels cannot be inverted in place (not on screen, scaled, partly covered, an X server
// that does not share the pixels, or a window system whose stores swap buffers on a flush):
// repaint.
bool CVexalView::InvertOnWindow(const QRegion& region) {
    if (region.isEmpty()) return true;
    static const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
    static const bool inPlace =
        x11 || QGuiApplication::platformName() == QLatin1String("offscreen");
    QBackingStore* store = inPlace ? backingStore() : nullptr;
    QWindow* window = this->window()->windowHandle();
    if (!store || !window || !window->isExposed() || !isVisible() || devicePixelRatio() != 1)
        return false;
    if (!(region - visibleRegion()).isEmpty()) return false;
    // A child drawn over the cells (also one that lets the view show through) is painted in
    // the same pixels.
    for (const QObject* child : children()) {
        const auto* widget = qobject_cast<const QWidget*>(child);
        if (widget && widget->isVisible() && region.intersects(widget->geometry())) return false;
    }
    QPaintDevice* pixels = store->paintDevice();
    if (!pixels || pixels->devType() != QInternal::Image) return false;
    if (x11 && !ServerReadsPixelsInPlace(*static_cast<const QImage*>(pixels))) return false;
    const QRegion target = region.translated(mapTo(this->window(), QPoint(0, 0)));
    {
        QPainter p(pixels);
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        for (const QRect& r : target) p.fillRect(r, Qt::white);
    }
    store->flush(target);
    return true;
}

void CVexalView::paintEvent(QPaintEvent* event) {
    // The window shows every received screen, also when it is painted before the frame tick.
    // What those rows change inside this paint's own region is shown by it; asking for a
    // paint of it as well would make every paint during a flood ask for the next one, at
    // the toolkit's pace instead of the frame's.
    m_paintingNow = event->region();
    FollowPixelRatio();
    BuildBackBuffer();
    PaintPendingRows();
    m_paintingNow = QRegion();
    QPainter p(this);
    const QColor background = ColourOf(m_site.m_display.m_backgroundColor);
    if (m_paintRatio == 1.0) {
        const QRect area(QPoint(m_viewOrg[0], m_viewOrg[1]), m_backBuffer.size());
        const QRegion outside = QRegion(event->rect()) - QRegion(area);
        for (const QRect& r : outside) p.fillRect(r, background);
        if (!m_backBuffer.isNull()) {
            const QRect target = event->rect() & area;
            if (!target.isEmpty())
                p.drawImage(target, m_backBuffer, target.translated(-area.topLeft()));
        }
    } else {
        // The buffer's pixels are copied one to one onto the window's device pixels: its
        // corner is put on a whole device pixel, wherever the view lies in the window.
        p.fillRect(event->rect(), background);
        if (!m_backBuffer.isNull()) {
            const QRect area(DeviceOrigin(), m_backBuffer.size());
            const QPointF corner = mapTo(window(), QPoint(0, 0));
            const QRectF exposed(QPointF(event->rect().topLeft()) + corner,
                                 QSizeF(event->rect().size()));
            const QRect device =
                QRectF(exposed.topLeft() * m_paintRatio, exposed.size() * m_paintRatio)
                    .toAlignedRect() &
                area;
            if (!device.isEmpty())
                p.drawImage(LogicalOf(device), m_backBuffer,
                            QRectF(device.translated(-area.topLeft())));
        }
    }
    DrawMoreLine(p);
    DrawCaret(p);
    DrawPreedit(p);
}

void CVexalView::UpdateCaret() {
    if (g_options.CaretBlink || !m_caretHeight || !m_caretWidth) return;
    if (m_caretShown) update(CoverAtRatio(CaretRect(m_caretCell[0], m_caretCell[1])));
    m_caretShown = 1;
    m_caretCell[0] = m_emu.CursorCol();
    m_caretCell[1] = m_emu.CursorRow();
    update(CoverAtRatio(CaretRect(m_caretCell[0], m_caretCell[1])));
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
    if (++m_blinkCount < 0 || m_blinkCount > 10000) m_blinkCount = 0;

    // What the tick changed is painted at once, not posted for later: a posted update would
    // wake the event loop a second time for every tick.
    QRegion changed;
    if (m_blinkCount % 2 == 0) {
        // Only the blinking cells are painted again in the new phase, straight to the window;
        // their dirty flags are left alone.
        const int W = std::min<int>(m_session->m_termWidth, CScreenLine::kCells);
        for (int row = m_scrollTop; row < m_scrollTop + m_session->m_termHeight; ++row) {
            const ScreenCell* cells = m_emu.RowCells(row);
            for (int c = 0; c < W;) {
                if (cells[c].Blink() == 0) {
                    ++c;
                    continue;
                }
                const int from = c;
                while (c < W && cells[c].Blink() != 0) ++c;
                PaintRow(row, from, c);
                const int x0 = from * m_cellWidth / 2, x1 = c * m_cellWidth / 2;
                changed += CoverAtRatio(QRect(m_viewOrg[0] + x0,
                                              m_viewOrg[1] + (row - m_scrollTop) * m_lineHeight,
                                              x1 - x0, m_lineHeight));
            }
        }
    }

    QRegion caret;  // the pixels that change by the caret's inversion
    if (g_options.CaretBlink && m_caretHeight && m_caretWidth && m_preedit.text.isEmpty()) {
        const int col = m_emu.CursorCol(), row = m_emu.CursorRow();
        if (m_caretShown) caret = CoverAtRatio(CaretRect(m_caretCell[0], m_caretCell[1]));
        if (m_caretShown && m_caretCell[0] == col && m_caretCell[1] == row) {
            m_caretShown = 0;
        } else {
            m_caretShown = 1;
            m_caretCell[0] = col;
            m_caretCell[1] = row;
            caret = caret.xored(CoverAtRatio(CaretRect(col, row)));
        }
    }
    if (!changed.isEmpty() || !InvertOnWindow(caret)) repaint(changed + caret);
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
