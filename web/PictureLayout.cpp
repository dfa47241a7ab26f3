/*
 * Computes picture and window rectangles from the sizes passed in and keeps no state between
 * calls. PopupLayout yields the window size that PlaceNearCursor needs to choose a corner, and
 * ZoomLayout yields a rectangle that PanRect can shift. Both zoom functions keep the same top
 * margin, so they must change together.
 */
#include "web/PictureLayout.h"

#include <algorithm>

PopupGeometry PopupLayout(QSize picture, int mainHeight, bool noBorder) {
    const int W = std::max(1, picture.width());
    const int H = std::max(1, picture.height());
    long long w = W, h = H;
    if (W > kPopupWidth) {
        w = kPopupWidth;
        h = static_cast<long long>(H) * kPopupWidth / W;
    }
    const int limit = std::max(1, mainHeight - 50);
    // The width is worked out again from the original size, not from the rounded one. A 700 x 1400
    // picture with mainHeight 650 first becomes 350 x 700, then, with limit 600, 300 x 600.
    if (h > limit) {
        w = static_cast<long long>(W) * limit / H;
        h = limit;
    }
    PopupGeometry g;
    if (noBorder) {
        g.picture = QRect(0, 0, static_cast<int>(w), static_cast<int>(h));
        g.window = QSize(static_cast<int>(w), static_cast<int>(h));
    } else {
        g.picture = QRect(0, kPopupBarHeight, static_cast<int>(w), static_cast<int>(h));
        g.window = QSize(std::max(static_cast<int>(w), kPopupWidth),
                         static_cast<int>(h) + kPopupBarHeight);
    }
    return g;
}

QRect ZoomLayout(QSize picture, QSize window, bool fit) {
    const int AW = window.width();
    const int AH = window.height() - kZoomTopMargin;
    int w = picture.width(), h = picture.height();
    if (fit && (w > AW || h > AH) && w > 0 && h > 0) {
        const double scale = std::min(static_cast<double>(AW) / w, static_cast<double>(AH) / h);
        w = std::max(1, static_cast<int>(w * scale));
        h = std::max(1, static_cast<int>(h * scale));
    }
    return QRect((AW - w) / 2, (AH - h) / 2 + kZoomTopMargin, w, h);
}

// R and B lie one past the last pixel, unlike QRect::right() and bottom(). Each move stops where
// the picture's edge meets the window's: with L = -100, width 1000 and a window 800 wide, dx =
// -150 moves it only 100.
QRect PanRect(const QRect& picture, int dx, int dy, QSize window) {
    int L = picture.left(), T = picture.top();
    const int R = L + picture.width(), B = T + picture.height();
    const int WW = window.width(), WH = window.height();
    if (picture.width() > WW && dx != 0) {
        if (dx < 0 && R > WW) L += std::max(dx, WW - R);
        if (dx > 0 && L < 0) L += std::min(dx, -L);
    }
    if (picture.height() > WH - kZoomTopMargin && dy != 0) {
        if (dy < 0 && B > WH) T += std::max(dy, WH - B);
        if (dy > 0 && T < kZoomTopMargin) T += std::min(dy, kZoomTopMargin - T);
    }
    return QRect(L, T, picture.width(), picture.height());
}

QPoint PlaceNearCursor(QPoint corner, const QRect& M, bool keep, QSize window, bool pictureShown) {
    int x = corner.x(), y = corner.y();
    const int width = window.width(), height = window.height();
    if (!keep) {
        if (x > M.center().x()) x = x - width + 1;
        if (y > M.center().y()) y = y - height + 6;
    }
    if (pictureShown) {
        const int right = M.left() + M.width(), bottom = M.top() + M.height();
        if (y + height > bottom) y = bottom - height - 10;
        // Tested after the bottom edge, so the top wins when the window is too tall for both.
        if (y < M.top()) y = M.top() + 10;
        if (x + width > right) x = right - width - 10;
        if (x < M.left()) x = M.left() + 10;
    }
    return {x, y};
}
