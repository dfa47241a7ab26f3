// Painting: dirty rows into the back buffer, the buffer to the window, frame pacing, the caret
// and blinking.
#include "session/view/TerminalPainter.h"

#include "session/view/CellColours.h"

#include "platform/SharedMemory.h"
#include "session/core/Charset.h"
#include "session/core/DbcsPairs.h"
#include "session/core/Options.h"
#include "session/view/VexalView.h"
#include "session/view/ViewGlyphs.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace {

QRgb RgbOf(std::uint32_t bgr) { return qRgb(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

QColor ColourOf(std::uint32_t bgr) { return QColor(RgbOf(bgr)); }

struct RunInfo {
    int from, to;  // columns [from, to)
    int fg, bg;    // palette indexes
    bool blanked;
    bool underline;
};

}  // namespace

CTerminalPainter::CTerminalPainter(CVexalView& view)
    : m_view(view), m_timers([this](std::uint32_t id) { OnTimer(id); }) {}

void CTerminalPainter::OnTimer(std::uint32_t id) {
    switch (id) {
    case ID_TIMER_FRAME: OnFrameTimer(); break;
    case ID_TIMER_BUFFER: OnBufferTimer(); break;
    default: m_timers.KillTimer(id); break;
    }
}

int CTerminalPainter::DeviceColumn() const {
    return std::max(1,
                    static_cast<int>(std::floor(m_view.Metrics().cellWidth / 2 * m_ratio + 1e-6)));
}

int CTerminalPainter::DeviceRowHeight() const {
    return std::max(1, static_cast<int>(std::floor(m_view.Metrics().lineHeight * m_ratio + 1e-6)));
}

QPoint CTerminalPainter::DeviceOrigin() const {
    const QPoint corner =
        m_view.mapTo(m_view.window(), QPoint(m_view.Origin().x, m_view.Origin().y));
    return QPoint(static_cast<int>(std::lround(corner.x() * m_ratio)),
                  static_cast<int>(std::lround(corner.y() * m_ratio)));
}

QRectF CTerminalPainter::LogicalOf(const QRect& deviceRect) const {
    const QPointF corner = m_view.mapTo(m_view.window(), QPoint(0, 0));
    return QRectF(QPointF(deviceRect.topLeft()) / m_ratio - corner,
                  QSizeF(deviceRect.size()) / m_ratio);
}

QRect CTerminalPainter::CoverAtRatio(const QRect& area) const {
    return m_ratio == 1.0 || area.isEmpty() ? area : area.adjusted(-1, -1, 1, 1);
}

void CTerminalPainter::FollowPixelRatio() {
    if (m_view.devicePixelRatioF() == m_ratio) return;
    m_view.BuildFontSet(m_view.width(), m_view.height());
    m_backBuffer = QImage();  // made again at the new ratio, every row painted, by the paint
}

// The back buffer holds the terminal area only and follows the cell size: a window keeps one
// image of exactly the painted size instead of one as large as the desktop. It is in device
// pixels, so that glyphs are as sharp as the screen shows them.
void CTerminalPainter::CreateBackBuffer() {
    const QSize size(
        std::max(1, Device(m_view.Session().m_termWidth * m_view.Metrics().cellWidth / 2)),
        std::max(1, Device(m_view.Session().m_termHeight * m_view.Metrics().lineHeight)));
    if (m_backBuffer.size() != size || m_backBuffer.devicePixelRatio() != m_ratio) {
        m_backBuffer = QImage(size, QImage::Format_RGB32);
        m_backBuffer.setDevicePixelRatio(m_ratio);
    }
    m_backBuffer.fill(ColourOf(m_view.Session().m_site.m_display.m_backgroundColor));
}

void CTerminalPainter::BuildBackBuffer() {
    if (HasBackBuffer()) return;
    CreateBackBuffer();
    const int top = 0, bottom = m_view.Session().m_termHeight - 1;
    if (m_view.Session().m_emu.IsScreenReady()) m_view.Session().m_emu.MarkLinesDirty(top, bottom);
    PaintLines(0, top, m_view.Session().m_termWidth, bottom);
    // Read while hidden (nothing paints it then), it goes again after the delay.
    if (!m_view.isVisible()) m_timers.SetTimer(ID_TIMER_BUFFER, kBufferReleaseMs);
}

void CTerminalPainter::SetOnTop(bool onTop) {
    m_onTop = onTop;
    if (onTop)
        m_timers.KillTimer(ID_TIMER_BUFFER);
    else
        LetBufferGoLater();
}

void CTerminalPainter::LetBufferGoLater() {
    if (HasBackBuffer()) m_timers.SetTimer(ID_TIMER_BUFFER, kBufferReleaseMs);
}

void CTerminalPainter::OnBufferTimer() {
    m_timers.KillTimer(ID_TIMER_BUFFER);
    if (m_onTop && m_view.isVisible()) return;  // shown on top again meanwhile
    m_backBuffer = QImage();
}

void CTerminalPainter::PaintCell(const QRect& cell, char32_t ch, int slot, bool wide,
                                 int glyphWidth, int glyphLeft, int fg, int bg) {
    const std::uint32_t* palette = m_view.Session().m_site.m_display.m_palette;
    const QRgb background = RgbOf(palette[bg & 15]);
    const QImage* coverage = m_view.Fonts().CellCoverage(ch, slot, wide, glyphWidth, cell.height());
    if (!coverage)
        FillCell(m_backBuffer, cell, background);
    else
        ComposeCell(m_backBuffer, cell, *coverage, glyphLeft,
                    TextBlend(RgbOf(palette[fg & 15]), background));
}

void CTerminalPainter::PaintRow(int absRow, int left, int right) {
    const ScreenRowView cells = m_view.Session().m_emu.RowCells(absRow);
    const int W = std::min<int>(m_view.Session().m_termWidth, CScreenLine::kCells);
    right = std::min(right, W);
    left = std::max(0, left);
    if (left >= right || !HasBackBuffer()) return;  // a let-go buffer is painted in full when built
    std::uint8_t parts[CScreenLine::kCells];
    MarkDbcsParts([cells](std::size_t i) { return cells[i].Char(); }, std::size_t(W), parts);

    // In the back buffer's device pixels.
    const int y = Device(absRow * m_view.Metrics().lineHeight);
    const int rowHeight = Device((absRow + 1) * m_view.Metrics().lineHeight) - y;
    auto X = [this](int c) { return Device(c * m_view.Metrics().cellWidth / 2); };
    const int phase = m_blinkCount / 2;
    const int mouseMenu = g_options.MouseMenu;
    const bool hotUnderline = mouseMenu == 2 || mouseMenu == 3;
    const CellCodePage page =
        m_view.IsOnline() && ScreenHoldsBig5(m_view.Session().m_site.m_display.m_displayConversion)
            ? CellCodePage::Big5
            : CellCodePage::Gbk;
    const std::uint32_t* palette = m_view.Session().m_site.m_display.m_palette;

    // Runs of equal attributes, selection and hot state decide the colours.
    RunInfo runs[CScreenLine::kCells];
    std::uint8_t runOf[CScreenLine::kCells];
    int runCount = 0;
    for (int c = left; c < right;) {
        const ScreenCell& first = cells[c];
        const bool sel = m_view.CellSelected(c, absRow), hot = m_view.CellHot(c, absRow);
        int end = c + 1;
        while (end < right && cells[end].Flags() == first.Flags() &&
               cells[end].Colours() == first.Colours() && cells[end].Extra() == first.Extra() &&
               m_view.CellSelected(end, absRow) == sel && m_view.CellHot(end, absRow) == hot)
            ++end;
        const CellColours colours =
            CCellColours::Of(first, sel, hot, mouseMenu, g_options.SelBackHi);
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
            PaintCell(QRect(X(c), y, X(c + 1) - X(c), rowHeight), ch,
                      m_view.Fonts().Choice().monospace ? slot : 4, false, X(c + 1) - X(c), 0,
                      run.fg, run.bg);
        }
    }
    // One logical pixel thick, in whole device pixels.
    const int underline = std::clamp(static_cast<int>(m_ratio), 1, rowHeight);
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

void CTerminalPainter::PaintLines(int left, int top, int right, int bottom) {
    if (left == right || !m_view.Session().m_emu.IsScreenReady()) return;
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    const int firstShown = 0, lastShown = m_view.Session().m_termHeight - 1;
    top = std::max(top, firstShown);
    bottom = std::min(bottom, lastShown);
    if (top > bottom) return;
    if (!HasBackBuffer()) {
        // The rows stay dirty for the buffer's build, which a shown view's paint starts.
        m_view.update();
        return;
    }

    const bool steady = !g_options.CaretBlink && m_caretSize.height && m_caretSize.width;
    const bool caretRowIn =
        m_caretCell[1] == -1 || (m_caretCell[1] >= top && m_caretCell[1] <= bottom);
    if (steady && m_caretShown && caretRowIn) {
        UpdateUnpainted(CoverAtRatio(CaretRect(m_caretCell[0], m_caretCell[1])));
        m_caretShown = 0;
    }

    for (int row = top; row <= bottom; ++row) {
        if (!m_view.Session().m_emu.TakeRowDirty(row)) continue;
        PaintRow(row, left, right);
    }
    const int x0 = left * m_view.Metrics().cellWidth / 2,
              x1 = right * m_view.Metrics().cellWidth / 2;
    UpdateUnpainted(CoverAtRatio(
        QRect(m_view.Origin().x + x0 - 2, m_view.Origin().y + top * m_view.Metrics().lineHeight,
              x1 - x0 + 4, (bottom - top + 1) * m_view.Metrics().lineHeight)));

    if (steady && !m_caretShown && caretRowIn) {
        m_caretShown = 1;
        m_caretCell[0] = m_view.Session().m_emu.CursorCol();
        m_caretCell[1] = m_view.Session().m_emu.CursorRow();
        UpdateUnpainted(CoverAtRatio(CaretRect(m_caretCell[0], m_caretCell[1])));
    }
    if (g_options.CaretBlink && m_caretCell[1] >= top && m_caretCell[1] <= bottom) {
        // The repainted row no longer shows the caret; the next tick draws it again.
        UpdateUnpainted(CoverAtRatio(CaretRect(m_caretCell[0], m_caretCell[1])));
        m_caretShown = 0;
        m_caretCell[0] = m_caretCell[1] = -1;
    }
}

void CTerminalPainter::UpdateUnpainted(const QRect& area) {
    const QRegion rest = QRegion(area) - m_paintingNow;
    if (rest.isEmpty()) return;
    if (m_gatheringFrame)
        m_frameRegion += rest;
    else
        m_view.update(rest);
}

void CTerminalPainter::InvalidateRows(int first, int last) {
    if (first == -1) first = 0;
    if (last == -1) last = m_view.Session().m_termHeight - 1;
    PaintLines(0, first, m_view.Session().m_termWidth, last);
}

void CTerminalPainter::PaceRepaint(int from, int to) {
    if (from == -1) from = 0;
    if (to == -1) to = m_view.Session().m_termHeight - 1;
    if (from > to) std::swap(from, to);
    m_pendingFrom = RepaintPending() ? std::min(m_pendingFrom, from) : from;
    m_pendingTo = std::max(m_pendingTo, to);
    if (m_timers.IsSet(ID_TIMER_FRAME)) return;  // the frame's tick paints them
    PaintFrame();
    m_timers.SetTimer(ID_TIMER_FRAME, kFrameMs);
}

// A frame reaches the window at once, not on a later pass of the event loop: a posted paint
// would come after the next chunks, and would paint their rows a second time in the frame.
void CTerminalPainter::PaintFrame() {
    m_gatheringFrame = true;
    PaintPendingRows();
    m_gatheringFrame = false;
    if (m_frameRegion.isEmpty()) return;
    const QRegion area = std::exchange(m_frameRegion, QRegion());
    m_view.repaint(area);
}

void CTerminalPainter::PaintPendingRows() {
    if (!RepaintPending()) return;
    const int from = m_pendingFrom, to = m_pendingTo;
    m_pendingFrom = m_pendingTo = -1;
    InvalidateRows(from, to);
    ++m_framesPainted;
}

void CTerminalPainter::OnFrameTimer() {
    // A tick with nothing new ends the frames: the data has stopped, and the next screen that
    // arrives is painted at once again.
    if (!RepaintPending()) {
        m_timers.KillTimer(ID_TIMER_FRAME);
        return;
    }
    PaintFrame();
}

void CTerminalPainter::RepaintRect(int col1, int row1, int col2, int row2) {
    if (col1 > col2) std::swap(col1, col2);
    if (row1 > row2) std::swap(row1, row2);
    m_view.Session().m_emu.MarkLinesDirty(row1, row2);
    PaintLines(col1, row1, col2 == col1 ? col1 + 1 : col2, row2);
}

QRect CTerminalPainter::CaretRect(int column, int absRow) const {
    const PixelRect r =
        CaretRectFor(column, absRow, m_view.Metrics(), m_caretSize, g_options.CaretCenter);
    if (r.Empty()) return {};
    return QRect(m_view.Origin().x + r.left, m_view.Origin().y + r.top, r.right - r.left,
                 r.bottom - r.top);
}

void CTerminalPainter::DrawCaret(QPainter& p) {
    if (!m_caretShown || m_caretCell[1] < 0) return;
    const QRect r = CaretRect(m_caretCell[0], m_caretCell[1]);
    if (r.isEmpty()) return;
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    if (m_ratio == 1.0) {
        p.fillRect(r, Qt::white);
    } else {
        // On the device pixels of the cell grid, as the back buffer's cells lie.
        const QPoint origin = DeviceOrigin();
        const QPoint from = r.topLeft() - QPoint(m_view.Origin().x, m_view.Origin().y);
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
bool CTerminalPainter::InvertOnWindow(const QRegion& region) {
    if (region.isEmpty()) return true;
    static const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
    static const bool inPlace =
        x11 || QGuiApplication::platformName() == QLatin1String("offscreen");
    QBackingStore* store = inPlace ? m_view.backingStore() : nullptr;
    QWindow* window = m_view.window()->windowHandle();
    if (!store || !window || !window->isExposed() || !m_view.isVisible() ||
        m_view.devicePixelRatio() != 1)
        return false;
    if (!(region - m_view.visibleRegion()).isEmpty()) return false;
    // A child drawn over the cells (also one that lets the view show through) is painted in
    // the same pixels.
    for (const QObject* child : m_view.children()) {
        const auto* widget = qobject_cast<const QWidget*>(child);
        if (widget && widget->isVisible() && region.intersects(widget->geometry())) return false;
    }
    QPaintDevice* pixels = store->paintDevice();
    if (!pixels || pixels->devType() != QInternal::Image) return false;
    if (x11 && !ServerReadsPixelsInPlace(*static_cast<const QImage*>(pixels))) return false;
    const QRegion target = region.translated(m_view.mapTo(m_view.window(), QPoint(0, 0)));
    {
        QPainter p(pixels);
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        for (const QRect& r : target) p.fillRect(r, Qt::white);
    }
    store->flush(target);
    return true;
}

void CTerminalPainter::CatchUp(const QRegion& exposed) {
    // The window shows every received screen, also when it is painted before the frame tick.
    // What those rows change inside this paint's own region is shown by it; asking for a
    // paint of it as well would make every paint during a flood ask for the next one, at
    // the toolkit's pace instead of the frame's.
    m_paintingNow = exposed;
    FollowPixelRatio();
    BuildBackBuffer();
    PaintPendingRows();
    m_paintingNow = QRegion();
}

void CTerminalPainter::PaintWindow(QPainter& p, const QPaintEvent& event) {
    const QColor background = ColourOf(m_view.Session().m_site.m_display.m_backgroundColor);
    if (m_ratio == 1.0) {
        const QRect area(QPoint(m_view.Origin().x, m_view.Origin().y), m_backBuffer.size());
        const QRegion outside = QRegion(event.rect()) - QRegion(area);
        for (const QRect& r : outside) p.fillRect(r, background);
        if (!m_backBuffer.isNull()) {
            const QRect target = event.rect() & area;
            if (!target.isEmpty())
                p.drawImage(target, m_backBuffer, target.translated(-area.topLeft()));
        }
    } else {
        // The buffer's pixels are copied one to one onto the window's device pixels: its
        // corner is put on a whole device pixel, wherever the view lies in the window.
        p.fillRect(event.rect(), background);
        if (!m_backBuffer.isNull()) {
            const QRect area(DeviceOrigin(), m_backBuffer.size());
            const QPointF corner = m_view.mapTo(m_view.window(), QPoint(0, 0));
            const QRectF exposed(QPointF(event.rect().topLeft()) + corner,
                                 QSizeF(event.rect().size()));
            const QRect device =
                QRectF(exposed.topLeft() * m_ratio, exposed.size() * m_ratio).toAlignedRect() &
                area;
            if (!device.isEmpty())
                p.drawImage(LogicalOf(device), m_backBuffer,
                            QRectF(device.translated(-area.topLeft())));
        }
    }
}

QRect CTerminalPainter::ShownCaretArea() const {
    return m_caretShown ? CoverAtRatio(CaretRect(m_caretCell[0], m_caretCell[1])) : QRect();
}

void CTerminalPainter::UpdateCaret() {
    if (g_options.CaretBlink || !m_caretSize.height || !m_caretSize.width) return;
    if (m_caretShown) m_view.update(ShownCaretArea());
    m_caretShown = 1;
    m_caretCell[0] = m_view.Session().m_emu.CursorCol();
    m_caretCell[1] = m_view.Session().m_emu.CursorRow();
    m_view.update(CoverAtRatio(CaretRect(m_caretCell[0], m_caretCell[1])));
}

void CTerminalPainter::BlinkTick(bool caretBlinks) {
    if (++m_blinkCount < 0 || m_blinkCount > 10000) m_blinkCount = 0;

    // What the tick changed is painted at once, not posted for later: a posted update would
    // wake the event loop a second time for every tick.
    QRegion changed;
    if (m_blinkCount % 2 == 0) {
        // Only the blinking cells are painted again in the new phase, straight to the window;
        // their dirty flags are left alone.
        const int W = std::min<int>(m_view.Session().m_termWidth, CScreenLine::kCells);
        for (int row = 0; row < m_view.Session().m_termHeight; ++row) {
            const ScreenRowView cells = m_view.Session().m_emu.RowCells(row);
            for (int c = 0; c < W;) {
                if (cells[c].Blink() == 0) {
                    ++c;
                    continue;
                }
                const int from = c;
                while (c < W && cells[c].Blink() != 0) ++c;
                PaintRow(row, from, c);
                const int x0 = from * m_view.Metrics().cellWidth / 2,
                          x1 = c * m_view.Metrics().cellWidth / 2;
                changed += CoverAtRatio(QRect(m_view.Origin().x + x0,
                                              m_view.Origin().y + row * m_view.Metrics().lineHeight,
                                              x1 - x0, m_view.Metrics().lineHeight));
            }
        }
    }

    QRegion caret;  // the pixels that change by the caret's inversion
    if (g_options.CaretBlink && caretBlinks && m_caretSize.height && m_caretSize.width) {
        const int col = m_view.Session().m_emu.CursorCol(),
                  row = m_view.Session().m_emu.CursorRow();
        caret = ShownCaretArea();
        if (m_caretShown && m_caretCell[0] == col && m_caretCell[1] == row) {
            m_caretShown = 0;
        } else {
            m_caretShown = 1;
            m_caretCell[0] = col;
            m_caretCell[1] = row;
            caret = caret.xored(CoverAtRatio(CaretRect(col, row)));
        }
    }
    if (!changed.isEmpty() || !InvertOnWindow(caret)) m_view.repaint(changed + caret);
}
