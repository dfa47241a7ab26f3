// Where the picture viewer puts its picture and itself: the pop-up beside the mouse, the picture
// fitted to the monitor or centred at actual size, panning, and the pop-up's corner near the
// cursor. Plain rectangles, no window, so the rules are tested without a display.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

struct PopupGeometry {
    QRect picture;  // in window coordinates
    QSize window;
};

constexpr int kPopupWidth = 350;
constexpr int kPopupBarHeight = 25;
constexpr int kZoomTopMargin = 20;

// The pop-up for a W x H picture with a main window mainHeight high.
PopupGeometry PopupLayout(QSize picture, int mainHeight, bool noBorder);
// Zoom modes: the picture in a window of the given size, scaled down to fit (fit = true) or at
// natural size, centred below the top margin.
QRect ZoomLayout(QSize picture, QSize window, bool fit);
// The picture moved by (dx, dy) within the window's bounds; unchanged when it fits.
QRect PanRect(const QRect& picture, int dx, int dy, QSize window);
// The pop-up's top-left corner from the cursor (or the kept corner), inside the main window.
QPoint PlaceNearCursor(QPoint corner, const QRect& mainWindow, bool keep, QSize window,
                       bool pictureShown);
