#include "shell/desktop/BitmapWnd.h"

#include "platform/RegularFile.h"
#include "session/core/ProgramPaths.h"

#include <QBuffer>
#include <QFont>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kTopEdgePixels = 5;
constexpr int kLogoPercent = 80;
constexpr int kBuiltinWidth = 280, kBuiltinHeight = 75;
constexpr std::size_t kMaxLogoBytes = 32u << 20;
}  // namespace

CBitmapWnd::CBitmapWnd(QWidget* parent) : QMdiArea(parent) {
    setBackground(QBrush(Qt::black));
    viewport()->setMouseTracking(true);
}

QRect CBitmapWnd::LogoRect(QSize picture, QSize client) {
    if (picture.isEmpty() || client.isEmpty()) return {};
    double w = picture.width(), h = picture.height();
    const int maxW = client.width() * kLogoPercent / 100,
              maxH = client.height() * kLogoPercent / 100;
    if (w > maxW) {
        h = h * maxW / w;
        w = maxW;
    }
    if (h > maxH) {
        w = w * maxH / h;
        h = maxH;
    }
    const int iw = static_cast<int>(w), ih = static_cast<int>(h);
    return QRect((client.width() - iw) / 2, (client.height() - ih) / 2, iw, ih);
}

// Read at each paint, so a logo put in place while the program runs shows at the next one. Read
// as the bitmap it is named, and only when it is there: the toolkit's reader otherwise tries every
// image plugin it has on the name, which the first frame would wait for.
QImage CBitmapWnd::Logo() const {
    // Only a regular file of a bitmap's size: a FIFO or a device would hold every paint.
    std::string bytes;
    if (ReadRegularFile(g_programDir + "user/mylogo.bmp", bytes, kMaxLogoBytes)) {
        QByteArray data = QByteArray::fromStdString(bytes);
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "bmp");
        reader.setDecideFormatFromContent(false);
        const QImage logo = reader.read();
        if (!logo.isNull()) return logo;
    }
    QImage builtin(kBuiltinWidth, kBuiltinHeight, QImage::Format_RGB32);
    builtin.fill(Qt::black);
    QPainter p(&builtin);
    p.setPen(QColor(0x60, 0x90, 0xc0));
    QFont font = p.font();
    font.setPixelSize(48);
    font.setBold(true);
    p.setFont(font);
    p.drawText(builtin.rect(), Qt::AlignCenter, QStringLiteral("Vexal"));
    return builtin;
}

void CBitmapWnd::paintEvent(QPaintEvent* event) {
    QMdiArea::paintEvent(event);
    const QImage logo = Logo();
    const QRect target = LogoRect(logo.size(), viewport()->size());
    if (target.isEmpty()) return;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, logo);
}

bool CBitmapWnd::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::MouseMove && onTopEdgeHover &&
        static_cast<QMouseEvent*>(event)->position().y() < kTopEdgePixels)
        onTopEdgeHover();
    return QMdiArea::viewportEvent(event);
}
