/*
 * Shows one decoded picture in a widget and steps its animation. Apply replaces the held picture
 * and resizes the widget to it; Draw then starts an animation, which does not run by itself after
 * loading. From there each one-shot timer tick disposes the current frame, renders the next and
 * arms the timer with that frame's own wait. Painting takes the animator's surface while there is
 * one, else the still image.
 */
#include "web/PictureEx.h"

#include <QPainter>
#include <QPalette>

CPictureEx::CPictureEx(QWidget* parent) : QWidget(parent) {
    // The viewer handles clicks, drags and the wheel over the picture as over itself.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { NextFrame(); });
}

CPictureEx::~CPictureEx() { StopAnimation(); }

bool CPictureEx::LoadFromFile(const std::string& path) {
    DecodedPicture picture;
    LoadPictureFile(path, picture);
    return Apply(std::move(picture));
}

bool CPictureEx::Apply(DecodedPicture picture) {
    Unload();
    const bool ok = picture.error.empty() && (!picture.still.isNull() || picture.IsAnimated());
    m_picture = std::move(picture);
    // A failed picture loses its pixels but keeps its error text and tooLarge flag, which
    // Picture() still hands out.
    if (!ok) {
        m_picture.still = QImage();
        m_picture.frames.clear();
        return false;
    }
    m_loaded = true;
    m_bgColor = palette().color(QPalette::Button);
    resize(m_picture.size);
    return true;
}

void CPictureEx::Draw() {
    if (!m_loaded) return;
    // A running timer means the animation is under way, so a repeated Draw only repaints and does
    // not restart at the first frame.
    if (m_picture.IsAnimated() && !m_timer.isActive()) {
        m_animator = std::make_unique<GifAnimator>(&m_picture.frames, m_picture.size, m_bgColor);
        m_timer.start(m_animator->Show());
    }
    update();
}

void CPictureEx::NextFrame() {
    if (!m_animator) return;
    m_animator->Advance();
    m_timer.start(m_animator->Show());
    update();
}

void CPictureEx::StopAnimation() {
    m_timer.stop();
    m_animator.reset();
}

// The caption and viewer colour survive, but the destination rectangle is cleared, so one set
// before Apply is lost.
void CPictureEx::Unload() {
    // Must come first: the animator holds a pointer to m_picture.frames, which the next line
    // replaces.
    StopAnimation();
    m_picture = DecodedPicture{};
    m_loaded = false;
    m_destRect = QRect();
    m_bgColor = Qt::white;
}

void CPictureEx::SetDestRect(const QRect& rect) {
    m_destRect = rect;
    update();
}

void CPictureEx::SetCaption(const QString& text) {
    m_caption = text;
    update();
}

void CPictureEx::SetToolTipText(const QString& text) { setToolTip(text); }

void CPictureEx::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Only the size of m_destRect scales the picture; its position matters to the caption alone.
    const QRect target = m_destRect.isEmpty() ? QRect(QPoint(0, 0), m_picture.size)
                                              : QRect(QPoint(0, 0), m_destRect.size());
    if (m_loaded) {
        const QImage& image = m_animator ? m_animator->Surface() : m_picture.still;
        if (m_picture.isPng) {
            // Transparent PNGs on the viewer's colour, or on white where that is black.
            painter.fillRect(target,
                             m_viewerColor == Qt::black ? QColor(Qt::white) : m_viewerColor);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, target.size() != m_picture.size);
        }
        painter.drawImage(target, image);
    }
    DrawCaption(painter);
}

void CPictureEx::DrawCaption(QPainter& painter) {
    if (m_caption.isEmpty()) return;
    QRect area = m_destRect.isEmpty() ? rect() : QRect(QPoint(0, 0), m_destRect.size());
    const int textHeight = painter.fontMetrics().height();
    const int left = area.width() >= 60 ? 10 : 0;
    const int top = area.height() >= textHeight + 10 ? 10 : 0;
    // A destination top of -50 adds 70 to the caption's offset, so with the margin of 10 it starts
    // at 80.
    const QRect box(area.left() + left,
                    area.top() + top + (m_destRect.top() < 0 ? 20 - m_destRect.top() : 0),
                    area.width() - left, std::min(textHeight, area.height()));
    const QString text = painter.fontMetrics().elidedText(m_caption, Qt::ElideRight, box.width());
    painter.fillRect(
        QRect(box.topLeft(), QSize(painter.fontMetrics().horizontalAdvance(text), box.height())),
        Qt::black);
    painter.setPen(Qt::yellow);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignTop, text);
}
