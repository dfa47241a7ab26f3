// The view's fonts, cell metrics, centring and the grey palette mode.
#include "session/view/VexalView.h"
#include "session/view/ViewGlyphs.h"

#include "session/view/FontMap.h"
#include "session/core/Charset.h"
#include "session/core/Options.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

// The optional outputs receive the computed metrics before clamping, while m_metrics keeps the
// clamped ones, so the two can differ.
void CVexalView::CalcCellMetrics(int cx, int cy, int* outCellWidth, int* outLineHeight) {
    CellMetricsInput in;
    in.cx = cx;
    in.cy = cy;
    in.termWidth = m_session->m_termWidth;
    in.termHeight = m_session->m_termHeight;
    in.hwRatio = m_charHWRatio;
    const FontChoice& fonts = m_fonts.Choice();
    in.fixedsys = fonts.face == "Fixedsys";
    in.monospace = fonts.monospace;
    in.fixFont = fonts.fixFont;
    in.fixFontSize = fonts.fixFontSize;
    in.fixedSysSize = g_options.FixedSysSize;
    in.tryFullScreenWhenMax = g_options.TryFullScreenWhenMax;
    const CellMetrics raw = ComputeCellMetrics(in);
    if (outCellWidth) *outCellWidth = raw.cellWidth;
    if (outLineHeight) *outLineHeight = raw.lineHeight;
    m_metrics = ClampCellMetrics(raw);
}

// The order matters: the ratio and cell metrics are set first because the caret size, the origin
// and the font description below are all derived from them.
void CVexalView::BuildFontSet(int cx, int cy) {
    m_painter.SetRatio(devicePixelRatioF());
    if (m_site.Name().empty()) return;
    // Fixedsys takes its cell from the options, not the window size: 16 when monospace, else
    // FixedSysSize but at least 2.
    if (m_fonts.Choice().face != "Fixedsys")
        CalcCellMetrics(cx, cy);
    else
        m_metrics.cellWidth = m_metrics.lineHeight =
            m_fonts.Choice().monospace ? 16 : std::max(2, g_options.FixedSysSize);
    const CaretSize caret = ComputeCaretSize(g_options.CARET_H, g_options.CARET_W, m_metrics);
    m_painter.SetCaretSize(caret);
    SetViewportOrigin();

    const bool big5 = IsOnline() && ScreenHoldsBig5(m_site.m_display.m_displayConversion);
    // The description joins cell size and pixel ratio, so 16 by 16 cells give "16x16@" and the
    // ratio; a change in either changes the text.
    m_fonts.Rebuild(big5, std::to_string(m_metrics.cellWidth) + "x" +
                              std::to_string(m_metrics.lineHeight) + "@" +
                              std::to_string(m_painter.Ratio()));
}

void CVexalView::SetViewportOrigin() {
    m_origin = ComputeViewOrigin(g_options.ShowCenter, width(), height(), m_session->m_termWidth,
                                 m_session->m_termHeight, m_metrics);
}

// The point is shifted to the text origin even when the result is false. A cell width spans two
// columns, so 80 columns at width 16 reach x = 640, edge included; the height allows one row
// beyond the terminal's.
bool CVexalView::ClientToTerm(QPoint& point) const {
    point -= QPoint(m_origin.x, m_origin.y);
    return point.x() >= 0 && point.x() <= m_session->m_termWidth * m_metrics.cellWidth / 2 &&
           point.y() >= 0 && point.y() <= (m_session->m_termHeight + 1) * m_metrics.lineHeight;
}

void CVexalView::RefreshLayout(int mode) {
    // What the window system would paint afresh after this: a zoomed picture viewer goes.
    HidePicture(PictureHide::ViewRepainted);
    // Modes 1 and 2 mark IP locations on every row, except in the editor; other modes skip this.
    if ((mode == 1 || mode == 2) && PageState() != PageEditor)
        MarkIpLocations(0, m_session->m_termHeight - 1, mode == 2);
    BuildFontSet(width(), height());
    if (HasBackBuffer())
        m_painter.CreateBackBuffer();  // one let go is made again when next painted
    if (m_emu.IsScreenReady()) {
        // Every row is marked because the metrics, fonts or colours may have changed under
        // unchanged text.
        m_emu.MarkLinesDirty(0, m_session->m_termHeight - 1);
        InvalidateRows(-1, -1);
    }
    update();
}

void CVexalView::ToggleGreyPalette() {
    m_colours.ToggleGrey(m_site.m_display.m_palette, m_site.m_display.m_backgroundColor);
    // Mode 0 repaints in the new colours without marking IP locations.
    RefreshLayout(0);
}
