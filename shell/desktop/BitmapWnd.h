// The background of the session-window area: black with the user's logo ("user/mylogo.bmp",
// else a built-in picture) centred at no more than 80 % of the area; a mouse move within
// 5 pixels of its top reports a top-edge hover, so that a hidden tool bar can appear in full
// screen.
#pragma once

#include <QImage>
#include <QMdiArea>

#include <functional>

class CBitmapWnd : public QMdiArea {
    Q_OBJECT
public:
    explicit CBitmapWnd(QWidget* parent = nullptr);

    // The logo's rectangle in a client area of that size (empty without a picture).
    static QRect LogoRect(QSize picture, QSize client);
    std::function<void()> onTopEdgeHover;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    QImage Logo() const;
};
