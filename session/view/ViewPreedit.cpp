// The input method's composition (pinyin being typed) drawn at the cursor, as a line edit
// draws it: over the cells, in the input method's formats, with the caret inside it. The host
// sees only the committed text; the cells underneath are left as they are.
#include "session/view/VexalView.h"

#include <QInputMethodEvent>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include <algorithm>

namespace {

QColor PaletteColour(const std::uint32_t* palette, int index) {
    const std::uint32_t bgr = palette[index & 15];
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

constexpr int kPlainForeground = 7, kPlainBackground = 0;

}  // namespace

void CVexalView::SetPreedit(const QInputMethodEvent& event) {
    const QRect before = PreeditArea();
    m_preedit = {};
    m_preedit.text = event.preeditString();
    m_preedit.cursor = int(m_preedit.text.size());
    for (const QInputMethodEvent::Attribute& a : event.attributes()) {
        if (a.type == QInputMethodEvent::Cursor) {
            m_preedit.cursor = std::clamp(a.start, 0, int(m_preedit.text.size()));
            m_preedit.cursorShown = a.length != 0;
        } else if (a.type == QInputMethodEvent::TextFormat) {
            const QTextCharFormat format = a.value.value<QTextFormat>().toCharFormat();
            if (format.isValid() && a.length > 0)
                m_preedit.formats.append({a.start, a.length, format});
        }
    }
    // The terminal's own caret stays hidden under the composition and comes back with it gone.
    update(QRegion(before) + PreeditArea() + m_painter.ShownCaretArea());
}

QPoint CVexalView::PreeditOrigin(int width) const {
    const int half = std::max(1, m_metrics.cellWidth / 2);
    const int col = m_emu.CursorCol(), row = m_emu.CursorRow();
    // At the cursor; moved left rather than past the terminal's right edge.
    const int right = m_origin.x + m_session->m_termWidth * half;
    const int x = std::max(m_origin.x, std::min(m_origin.x + col * half, right - width));
    return QPoint(x, m_origin.y + row * m_metrics.lineHeight);
}

std::unique_ptr<QTextLayout> CVexalView::PreeditLayout() const {
    auto layout = std::make_unique<QTextLayout>(m_preedit.text, m_fonts.SlotAsIs(0).font);
    layout->setFormats(m_preedit.formats);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    if (line.isValid()) line.setLineWidth(1e6);
    layout->endLayout();
    return layout;
}

int CVexalView::PreeditCaretWidth() const {
    return std::max(1, style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this));
}

QRect CVexalView::PreeditArea() const {
    if (m_preedit.text.isEmpty()) return {};
    const auto layout = PreeditLayout();
    const int width = int(std::ceil(layout->lineAt(0).naturalTextWidth())) + PreeditCaretWidth();
    return m_painter.CoverAtRatio(QRect(PreeditOrigin(width), QSize(width, m_metrics.lineHeight)));
}

QRect CVexalView::PreeditCaretRect() const {
    const auto layout = PreeditLayout();
    const QTextLine line = layout->lineAt(0);
    const int width = int(std::ceil(line.naturalTextWidth())) + PreeditCaretWidth();
    const QPoint origin = PreeditOrigin(width);
    const int x = int(std::lround(line.cursorToX(m_preedit.cursor)));
    return QRect(origin.x() + x, origin.y(), PreeditCaretWidth(), m_metrics.lineHeight);
}

void CVexalView::DrawPreedit(QPainter& p) {
    // The cursor moved under a composition: where it was drawn is painted again without it.
    if (const QRect area = PreeditArea(); area != m_preeditDrawn) {
        if (!m_preeditDrawn.isEmpty()) update(m_preeditDrawn);
        m_preeditDrawn = area;
    }
    if (m_preedit.text.isEmpty()) return;
    const std::uint32_t* palette = m_site.m_display.m_palette;
    const auto layout = PreeditLayout();
    const QTextLine line = layout->lineAt(0);
    const int width = int(std::ceil(line.naturalTextWidth())) + PreeditCaretWidth();
    const QPoint origin = PreeditOrigin(width);
    p.fillRect(QRect(origin, QSize(width, m_metrics.lineHeight)),
               PaletteColour(palette, kPlainBackground));
    p.setPen(PaletteColour(palette, kPlainForeground));
    // The line's box is centred in the row, as the cells' text is.
    const QPointF at(origin.x(), origin.y() + (m_metrics.lineHeight - line.height()) / 2.0);
    layout->draw(&p, at);
    if (m_preedit.cursorShown) layout->drawCursor(&p, at, m_preedit.cursor, PreeditCaretWidth());
}
