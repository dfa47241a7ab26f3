// Font slots sized to the cell grid, glyph look-ups and the coverage tiles cut from them.
#include "session/view/TerminalFonts.h"

#include "session/core/Options.h"
#include "session/view/FontMap.h"
#include "session/view/FrameShapes.h"
#include "session/view/ViewGlyphs.h"

#include <QGlyphRun>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

QRawFont RawAt(QFont font, int pixelSize, int stretch) {
    font.setPixelSize(std::max(1, pixelSize));
    font.setStretch(std::clamp(stretch, 1, 4000));
    return QRawFont::fromFont(font);
}

// Vertical extent of the glyphs relative to the baseline (top negative).
void InkExtent(const QRawFont& raw, const QString& sample, double& top, double& bottom) {
    top = 0;
    bottom = 0;
    for (quint32 g : raw.glyphIndexesForString(sample)) {
        if (g == 0) continue;
        const QRectF r = raw.boundingRect(g);
        if (r.isEmpty()) continue;
        top = std::min(top, r.top());
        bottom = std::max(bottom, r.bottom());
    }
}

double AdvanceOf(const QRawFont& raw, const QString& text) {
    const auto glyphs = raw.glyphIndexesForString(text);
    if (glyphs.isEmpty() || glyphs[0] == 0) return 0;
    return raw.advancesForGlyphIndexes(glyphs).value(0).x();
}

double WidestAscii(const QRawFont& raw) {
    QString all;
    for (char c = 0x21; c < 0x7F; ++c) all += QLatin1Char(c);
    double widest = 0;
    const auto glyphs = raw.glyphIndexesForString(all);
    const auto advances = raw.advancesForGlyphIndexes(glyphs);
    for (int i = 0; i < advances.size(); ++i)
        if (glyphs[i] != 0) widest = std::max(widest, advances[i].x());
    return widest;
}

const QString kCjkSample = QString::fromUtf8("中國龍田");
const QString kAsciiSample = QStringLiteral("MWgjy");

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

// The largest pixel size, from the row height down, whose ink for the sample fits the row.
int FittingPixels(const QFont& font, int lineHeight, const QString& sample) {
    int pixels = lineHeight;
    double top = 0, bottom = 0;
    InkExtent(RawAt(font, pixels, 100), sample, top, bottom);
    if (bottom - top > lineHeight)
        pixels = std::max(1, static_cast<int>(std::floor(pixels * lineHeight / (bottom - top))));
    return pixels;
}

// Narrows a face only when its widest glyph of the sample is wider than `limit`: any stretch
// turns hinting off and blurs the strokes, so narrower glyphs are centred instead.
QRawFont FitWidth(const QFont& font, int pixels, double limit, bool cjk) {
    auto widest = [cjk](const QRawFont& raw) {
        return cjk ? AdvanceOf(raw, QString::fromUtf8("中")) : WidestAscii(raw);
    };
    QRawFont raw = RawAt(font, pixels, 100);
    const double w = widest(raw);
    if (w <= limit + 0.01) return raw;
    int stretch = std::max(1, static_cast<int>(std::floor(100.0 * limit / w)));
    raw = RawAt(font, pixels, stretch);
    while (stretch > 1 && widest(raw) > limit + 0.01) raw = RawAt(font, pixels, --stretch);
    return raw;
}

// Baseline that centres the sample's ink in the row.
int CentredBaseline(const QRawFont& raw, const QString& sample, int lineHeight) {
    double top = 0, bottom = 0;
    InkExtent(raw, sample, top, bottom);
    const int baseline = static_cast<int>(std::lround((lineHeight - (bottom - top)) / 2 - top));
    return std::clamp(baseline, 0, lineHeight);
}

// The largest size from the fitting one down whose sample ink, centred, lies inside the row
// after rounding the baseline to a whole pixel. Returns the pixel size.
int FitSlot(const QFont& font, int lineHeight, double widthLimit, bool cjk, const QString& sample,
            QRawFont& raw, int& baseline) {
    int pixels = FittingPixels(font, lineHeight, sample);
    for (;; --pixels) {
        raw = FitWidth(font, pixels, widthLimit, cjk);
        baseline = CentredBaseline(raw, sample, lineHeight);
        double top = 0, bottom = 0;
        InkExtent(raw, sample, top, bottom);
        if (pixels <= 1 || (baseline + top >= -0.5 && baseline + bottom <= lineHeight + 0.5))
            return pixels;
    }
}

}  // namespace

CTerminalFonts::CTerminalFonts(std::function<QSize()> deviceCell)
    : m_deviceCell(std::move(deviceCell)) {}

std::size_t CTerminalFonts::ClampSlot(int slot) {
    return static_cast<std::size_t>(std::clamp(slot, 0, 4));  // the five slots
}

// Sizes one font slot so that its glyphs sit inside their cells: a double-byte glyph's ink
// fits the row and it advances at most the glyph width of two columns; a single-byte glyph's
// ink (capitals and descenders) fits the row and it is at most one column wide.
void CTerminalFonts::BuildCellFont(CellFont& out, const QString& storedFace, int weight) {
    QFont font(ResolveFontFace(storedFace));
    font.setStyleStrategy(QFont::StyleStrategy(
        QFont::NoFontMerging |
        (g_options.FontQuality == 3 ? QFont::NoAntialias : QFont::PreferAntialias)));
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setWeight(QFont::Weight(std::clamp(weight, 100, 900)));
    font.setKerning(false);

    // Glyphs are made at the screen's own resolution, for the smallest cell of the grid.
    const QSize cell = m_deviceCell();
    const int column = cell.width();
    const int rowHeight = cell.height();
    const int glyphWidth =
        std::clamp(static_cast<int>(g_options.CharScale * 0.1 * column), 1, column);
    const int widePixels =
        FitSlot(font, rowHeight, 2.0 * glyphWidth, true, kCjkSample, out.wide, out.baseline);
    FitSlot(font, rowHeight, glyphWidth, false, kAsciiSample, out.narrow, out.narrowBaseline);
    out.font = font;
    out.font.setPixelSize(widePixels);
}

void CTerminalFonts::Rebuild(bool big5, const std::string& grid) {
    const FontScript script = big5 ? FontScript::TraditionalChinese : FontScript::SimplifiedChinese;
    const QString fontName = QString::fromStdString(m_choice.face);
    const QString mainFace =
        FontFaceAvailable(fontName, script) ? fontName : QString(big5 ? "MingLiu" : "SimSun");
    m_slotWeight = g_options.BoldFont ? g_options.BoldWeight : 400;
    for (auto& cache : m_glyphCache) cache.clear();
    const QString eFont = QString::fromStdString(m_choice.englishFace);
    m_slotFaces = {mainFace, QStringLiteral("SimSun"), QStringLiteral("SimHei"),
                   QStringLiteral("Kaiti_GB2312"),
                   !eFont.isEmpty() && FontFaceAvailable(eFont, FontScript::Any) ? eFont
                                                                                 : mainFace};
    // A slot is made from its resolved face, the weight, the glyph scale, the smoothing and
    // the cell size alone, so these name it before it is built.
    std::string description = grid + "|" + std::to_string(m_slotWeight) + "," +
                              std::to_string(g_options.CharScale) + "," +
                              std::to_string(g_options.FontQuality == 3);
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        m_slots[i] = CellFont{};
        description += "|" + ResolveFontFace(m_slotFaces[i]).toStdString();
    }
    Slot(0);
    Slot(4);
    m_fontSetId = FontSetId(description);
}

const CellFont& CTerminalFonts::Slot(int slot) {
    const std::size_t i = ClampSlot(slot);
    if (!m_slotFaces[i].isEmpty()) {
        BuildCellFont(m_slots[i], m_slotFaces[i], m_slotWeight);
        m_slotFaces[i].clear();
    }
    return m_slots[i];
}

const GlyphHit& CTerminalFonts::FindGlyph(int slot, bool wide, char32_t ch) {
    auto& cache = m_glyphCache[slot * 2 + (wide ? 1 : 0)];
    auto it = cache.find(ch);
    if (it != cache.end()) return it->second;
    GlyphHit hit;
    const CellFont& own = Slot(slot);
    // The slot's own face first, then the main face, the English face and "SimSun"'s (built
    // only when the others lack the character).
    const QRawFont* raws[] = {wide ? &own.wide : &own.narrow, &m_slots[0].wide, &m_slots[4].narrow,
                              nullptr};
    const QString text = QString::fromUcs4(&ch, 1);
    for (const QRawFont* raw : raws) {
        if (!raw) raw = &Slot(1).wide;
        if (!raw->isValid()) continue;
        const auto idx = raw->glyphIndexesForString(text);
        if (idx.isEmpty() || idx[0] == 0) continue;
        hit.font = raw;
        hit.glyph = idx[0];
        hit.advance = static_cast<float>(raw->advancesForGlyphIndexes(idx).value(0).x());
        hit.ink = raw->boundingRect(hit.glyph);
        break;
    }
    return cache.emplace(ch, hit).first->second;
}

// One character's coverage over its cells, exactly as wide as they are: glyphs are drawn once
// per character, whatever their colours, and can never reach into a neighbouring cell. Null for
// a blank or a character no face has.
const QImage* CTerminalFonts::CellCoverage(char32_t ch, int slot, bool wide, int width,
                                           int height) {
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
    // Frame pieces, blocks and corner triangles are shapes of their cells.
    if (ch >= 0x2500 && ch <= 0x25E5) {
        QPainter& p = clearCanvas();
        if (DrawFramePiece(ch, w, h, p) || DrawCellShape(ch, w, h, p)) {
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
    const CellFont& f = Slot(slot);
    QPointF origin(0, wide ? f.baseline : f.narrowBaseline);
    if (hit.advance < width)
        origin.setX(static_cast<int>((width - hit.advance) /
                                     2));  // whole pixels keep the hinted strokes sharp
    FitInkInRow(hit.ink, h, p, origin);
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

QPainter& CTerminalFonts::TileCanvas(int width, int height) {
    if (!m_tilePainter || m_tileCanvas.width() < width || m_tileCanvas.height() < height) {
        m_tilePainter.reset();
        m_tileCanvas =
            QImage(std::max(width, m_tileCanvas.width()), std::max(height, m_tileCanvas.height()),
                   QImage::Format_ARGB32_Premultiplied);
        m_tilePainter = std::make_unique<QPainter>(&m_tileCanvas);
    }
    return *m_tilePainter;
}
