// The long-line overlay painted as a layer over the screen image.
#include "session/view/VexalView.h"

#include "session/core/Charset.h"

#include <QCursor>
#include <QPainter>

namespace {

// The index wraps to 16 entries. A palette value is 0x00BBGGRR, so red is the low byte: 0x000000FF
// comes out as pure red.
QColor PaletteColour(const std::uint32_t* palette, int index) {
    const std::uint32_t bgr = palette[index & 15];
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

}  // namespace

void CVexalView::DrawMoreLine(QPainter& p) {
    if (!m_moreLine.IsShown()) return;
    const std::uint32_t* palette = m_site.m_display.m_palette;
    // One attribute byte holds both colours, background in the high four bits and foreground in
    // the low four: 0x1F would mean entry 1 behind entry 15.
    const QColor background = PaletteColour(palette, CMoreLine::kColour >> 4);
    const QColor foreground = PaletteColour(palette, CMoreLine::kColour & 0x0F);
    const int half = std::max(1, m_metrics.cellWidth / 2);
    p.setFont(m_fonts.SlotAsIs(0).font);
    for (int row = m_moreLine.m_firstRow; row < m_moreLine.m_firstRow + m_moreLine.m_rowCount;
         ++row) {
        const std::string& text = m_moreLine.RowText(row);
        const int y = m_origin.y + row * m_metrics.lineHeight;
        p.fillRect(QRect(m_origin.x, y, half * m_session->m_termWidth, m_metrics.lineHeight),
                   background);
        p.setPen(foreground);
        for (std::size_t c = 0; c < text.size();) {
            // A byte from 0x80 up takes the next one with it as a double-byte character; one left
            // alone at the end of the text is drawn singly. The byte offset doubles as the column,
            // so glyphs stay on the grid whatever their own advance.
            const bool pair = std::uint8_t(text[c]) >= 0x80 && c + 1 < text.size();
            const std::size_t n = pair ? 2 : 1;
            const QString glyph = GbkToQString(std::string_view(text).substr(c, n));
            const QRect cell(m_origin.x + int(c) * half, y, half * int(n), m_metrics.lineHeight);
            p.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter, glyph);
            c += n;
        }
    }
}

void CVexalView::ToggleMoreLine() {
    if (m_moreLine.IsShown()) {
        m_moreLine.Restore();
    } else {
        QPoint term = mapFromGlobal(QCursor::pos());
        int cell[2] = {0, m_emu.CursorRow()};
        // Without a pointer inside the terminal area, the row of the host's cursor is used.
        if (rect().contains(term) && ClientToTerm(term)) PointToCell(cell, term);
        m_moreLine.Show(m_emu, cell[1]);
    }
    RepaintRect(0, 0, m_session->m_termWidth, m_session->m_termHeight - 1);
}
