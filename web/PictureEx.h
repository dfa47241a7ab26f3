// CPictureEx: the picture viewer's picture control. Shows one decoded picture: PNG smoothed
// when scaled, still pictures and GIF animations from one drawing surface; the animation runs on
// a timer of the window's own thread, so stopping it never waits for another thread. A caption
// draws short notices over the picture. Mouse input goes to the viewer (the parent).
#pragma once

#include "web/PictureDecode.h"

#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>

class CPictureEx : public QWidget {
public:
    explicit CPictureEx(QWidget* parent = nullptr);
    ~CPictureEx() override;

    bool LoadFromFile(const std::string& path);
    // Takes a picture decoded elsewhere (the viewer's decode thread); false for a failed one.
    bool Apply(DecodedPicture picture);
    void Draw();
    void Unload();
    QSize GetPictureSize() const { return m_picture.size; }
    void SetDestRect(const QRect& rect);
    void SetCaption(const QString& text);
    QString Caption() const { return m_caption; }
    void SetToolTipText(const QString& text);
    void SetViewerColor(QColor color) { m_viewerColor = color; }

    bool IsPlaying() const { return m_timer.isActive(); }
    const DecodedPicture& Picture() const { return m_picture; }
    int CurrentFrame() const { return m_animator ? m_animator->CurrentFrame() : 0; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void StopAnimation();
    void NextFrame();
    void DrawCaption(class QPainter& painter);

    DecodedPicture m_picture;
    std::unique_ptr<GifAnimator> m_animator;
    QTimer m_timer;
    bool m_loaded = false;
    QRect m_destRect;
    QString m_caption;
    QColor m_bgColor = Qt::white;
    QColor m_viewerColor = Qt::black;
};
