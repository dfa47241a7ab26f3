// The view's fonts, cell metrics, back buffer, centring and the grey palette mode.
#include "session/view/VexalView.h"
#include "session/view/ViewGlyphs.h"

#include "session/view/FontMap.h"
#include "session/core/Charset.h"
#include "session/core/Options.h"

#include <QFontMetricsF>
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

}  // namespace

void CVexalView::CalcCellMetrics(int cx, int cy, int* outCellWidth, int* outLineHeight) {
    CellMetricsInput in;
    in.cx = cx;
    in.cy = cy;
    in.termWidth = m_session->m_termWidth;
    in.termHeight = m_session->m_termHeight;
    in.hwRatio = m_charHWRatio;
    in.fixedsys = m_fontName == "Fixedsys";
    in.monospace = m_monospace != 0;
    in.fixFont = m_fixFont != 0;
    in.fixFontSize = m_fixFontSize;
    in.fixedSysSize = g_options.FixedSysSize;
    in.tryFullScreenWhenMax = g_options.TryFullScreenWhenMax;
    const CellMetrics raw = ComputeCellMetrics(in);
    if (outCellWidth) *outCellWidth = raw.cellWidth;
    if (outLineHeight) *outLineHeight = raw.lineHeight;
    const CellMetrics kept = ClampCellMetrics(raw);
    m_cellWidth = kept.cellWidth;
    m_lineHeight = kept.lineHeight;
}

namespace {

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

// Sizes one font slot so that its glyphs sit inside their cells: a double-byte glyph's ink
// fits the row and it advances at most the glyph width of two columns; a single-byte glyph's
// ink (capitals and descenders) fits the row and it is at most one column wide.
void CVexalView::BuildCellFont(CellFont& out, const QString& storedFace, int weight) {
    QFont font(ResolveFontFace(storedFace));
    font.setStyleStrategy(QFont::StyleStrategy(
        QFont::NoFontMerging |
        (g_options.FontQuality == 3 ? QFont::NoAntialias : QFont::PreferAntialias)));
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setWeight(QFont::Weight(std::clamp(weight, 100, 900)));
    font.setKerning(false);

    // Glyphs are made at the screen's own resolution, for the smallest cell of the grid.
    const int column = DeviceColumn();
    const int rowHeight = DeviceRowHeight();
    const int glyphWidth =
        std::clamp(static_cast<int>(g_options.CharScale * 0.1 * column), 1, column);
    const int widePixels =
        FitSlot(font, rowHeight, 2.0 * glyphWidth, true, kCjkSample, out.wide, out.baseline);
    FitSlot(font, rowHeight, glyphWidth, false, kAsciiSample, out.narrow, out.narrowBaseline);
    out.font = font;
    out.font.setPixelSize(widePixels);
}

void CVexalView::BuildFontSet(int cx, int cy) {
    m_paintRatio = devicePixelRatioF();
    if (m_site.Name().empty()) return;
    if (m_fontName != "Fixedsys") {
        CalcCellMetrics(cx, cy);
        if (m_fontName.empty()) m_fontName = "SimSun";
    } else {
        m_cellWidth = m_lineHeight = m_monospace ? 16 : std::max(2, g_options.FixedSysSize);
    }
    const CellMetrics metrics{m_cellWidth, m_lineHeight};
    const CaretSize caret = ComputeCaretSize(g_options.CARET_H, g_options.CARET_W, metrics);
    m_caretHeight = caret.height;
    m_caretWidth = caret.width;
    SetViewportOrigin();

    const bool big5 = IsOnline() && ScreenHoldsBig5(m_site.m_display.m_displayConversion);
    const FontScript script = big5 ? FontScript::TraditionalChinese : FontScript::SimplifiedChinese;
    const QString fontName = QString::fromStdString(m_fontName);
    const QString mainFace =
        FontFaceAvailable(fontName, script) ? fontName : QString(big5 ? "MingLiu" : "SimSun");
    m_slotWeight = g_options.BoldFont ? g_options.BoldWeight : 400;
    for (auto& cache : m_glyphCache) cache.clear();
    const QString eFont = QString::fromStdString(m_eFontName);
    m_slotFaces = {mainFace, QStringLiteral("SimSun"), QStringLiteral("SimHei"),
                   QStringLiteral("Kaiti_GB2312"),
                   !eFont.isEmpty() && FontFaceAvailable(eFont, FontScript::Any) ? eFont
                                                                                 : mainFace};
    // Views whose fonts come out the same share their painted tiles. A slot is made from its
    // resolved face, the weight, the glyph scale, the smoothing and the cell size alone, so
    // these name it before it is built.
    std::string description =
        std::to_string(m_cellWidth) + "x" + std::to_string(m_lineHeight) + "@" +
        std::to_string(m_paintRatio) + "|" + std::to_string(m_slotWeight) + "," +
        std::to_string(g_options.CharScale) + "," + std::to_string(g_options.FontQuality == 3);
    for (std::size_t i = 0; i < m_fonts.size(); ++i) {
        m_fonts[i] = CellFont{};
        description += "|" + ResolveFontFace(m_slotFaces[i]).toStdString();
    }
    SlotFont(0);
    SlotFont(4);
    m_fontSetId = FontSetId(description);
}

const CellFont& CVexalView::SlotFont(int slot) {
    const auto i =
        static_cast<std::size_t>(std::clamp(slot, 0, static_cast<int>(m_fonts.size()) - 1));
    if (!m_slotFaces[i].isEmpty()) {
        BuildCellFont(m_fonts[i], m_slotFaces[i], m_slotWeight);
        m_slotFaces[i].clear();
    }
    return m_fonts[i];
}

int CVexalView::DeviceColumn() const {
    return std::max(1, static_cast<int>(std::floor(m_cellWidth / 2 * m_paintRatio + 1e-6)));
}

int CVexalView::DeviceRowHeight() const {
    return std::max(1, static_cast<int>(std::floor(m_lineHeight * m_paintRatio + 1e-6)));
}

QPoint CVexalView::DeviceOrigin() const {
    const QPoint corner = mapTo(window(), QPoint(m_viewOrg[0], m_viewOrg[1]));
    return QPoint(static_cast<int>(std::lround(corner.x() * m_paintRatio)),
                  static_cast<int>(std::lround(corner.y() * m_paintRatio)));
}

QRectF CVexalView::LogicalOf(const QRect& deviceRect) const {
    const QPointF corner = mapTo(window(), QPoint(0, 0));
    return QRectF(QPointF(deviceRect.topLeft()) / m_paintRatio - corner,
                  QSizeF(deviceRect.size()) / m_paintRatio);
}

QRect CVexalView::CoverAtRatio(const QRect& area) const {
    return m_paintRatio == 1.0 || area.isEmpty() ? area : area.adjusted(-1, -1, 1, 1);
}

void CVexalView::FollowPixelRatio() {
    if (devicePixelRatioF() == m_paintRatio) return;
    BuildFontSet(width(), height());
    m_backBuffer = QImage();  // made again at the new ratio, every row painted, by the paint
}

// The back buffer holds the terminal area only and follows the cell size: a window keeps one
// image of exactly the painted size instead of one as large as the desktop. It is in device
// pixels, so that glyphs are as sharp as the screen shows them.
void CVexalView::CreateBackBuffer() {
    const QSize size(std::max(1, Device(m_session->m_termWidth * m_cellWidth / 2)),
                     std::max(1, Device(m_session->m_termHeight * m_lineHeight)));
    if (m_backBuffer.size() != size || m_backBuffer.devicePixelRatio() != m_paintRatio) {
        m_backBuffer = QImage(size, QImage::Format_RGB32);
        m_backBuffer.setDevicePixelRatio(m_paintRatio);
    }
    m_backBuffer.fill(QColor(m_site.m_display.m_backgroundColor & 0xFF,
                             (m_site.m_display.m_backgroundColor >> 8) & 0xFF,
                             (m_site.m_display.m_backgroundColor >> 16) & 0xFF));
}

void CVexalView::BuildBackBuffer() {
    if (HasBackBuffer()) return;
    CreateBackBuffer();
    const int top = m_scrollTop, bottom = m_scrollTop + m_session->m_termHeight - 1;
    if (m_emu.IsScreenReady()) m_emu.MarkLinesDirty(top, bottom);
    PaintLines(0, top, m_session->m_termWidth, bottom);
    // Read while hidden (nothing paints it then), it goes again after the delay.
    if (!isVisible()) m_timers.SetTimer(ID_TIMER_BUFFER, kBufferReleaseMs);
}

void CVexalView::SetOnTop(bool onTop) {
    m_onTop = onTop;
    if (onTop)
        m_timers.KillTimer(ID_TIMER_BUFFER);
    else if (HasBackBuffer())
        m_timers.SetTimer(ID_TIMER_BUFFER, kBufferReleaseMs);
}

void CVexalView::OnBufferTimer() {
    m_timers.KillTimer(ID_TIMER_BUFFER);
    if (m_onTop && isVisible()) return;  // shown on top again meanwhile
    m_backBuffer = QImage();
}

void CVexalView::SetViewportOrigin() {
    const ViewOrigin o =
        ComputeViewOrigin(g_options.ShowCenter, width(), height(), m_session->m_termWidth,
                          m_session->m_termHeight, CellMetrics{m_cellWidth, m_lineHeight});
    m_viewOrg[0] = o.x;
    m_viewOrg[1] = o.y;
}

bool CVexalView::ClientToTerm(QPoint& point) const {
    point -= QPoint(m_viewOrg[0], m_viewOrg[1]);
    return point.x() >= 0 && point.x() <= m_session->m_termWidth * m_cellWidth / 2 &&
           point.y() >= 0 && point.y() <= (m_session->m_termHeight + 1) * m_lineHeight;
}

void CVexalView::RefreshLayout(int mode) {
    // What the window system would paint afresh after this: a zoomed picture viewer goes.
    HidePicture(PictureHide::ViewRepainted);
    if ((mode == 1 || mode == 2) && PageState() != PageEditor)
        MarkIpLocations(m_scrollTop, m_scrollTop + m_session->m_termHeight - 1, mode == 2);
    BuildFontSet(width(), height());
    if (HasBackBuffer()) CreateBackBuffer();  // one let go is made again when next painted
    if (m_emu.IsScreenReady()) {
        m_emu.MarkLinesDirty(m_scrollTop, m_scrollTop + m_session->m_termHeight - 1);
        InvalidateRows(-1, -1);
    }
    update();
}

void CVexalView::ToggleGreyPalette() {
    std::uint32_t* palette = m_site.m_display.m_palette;
    if (!m_greyMode) {
        for (int i = 0; i < 16; ++i) {
            m_paletteBackup[i] = palette[i];
            palette[i] = GreyOfColour(palette[i]);
        }
    } else {
        for (int i = 0; i < 16; ++i) palette[i] = m_paletteBackup[i];
    }
    m_site.m_display.m_backgroundColor = palette[0];
    m_greyMode = !m_greyMode;
    RefreshLayout(0);
}
