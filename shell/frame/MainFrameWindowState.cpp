// The main window's place, size and maximised state between runs: [WinState] of the settings
// file, read before the window is shown and written by the shut-down. The place is that of the
// window's frame (its title bar included), the size that of the window inside the frame.
#include "platform/IniFile.h"
#include "shell/frame/MainFrame.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <climits>

namespace {

constexpr const char* kSection = "WinState";
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;
constexpr int kLeastSide = 100;    // a smaller side is no size the user chose
constexpr int kNoPlace = INT_MIN;  // no XPos / YPos kept
constexpr int kFitSettleMs = 300;

// The work area of the monitor that a place overlaps most; the primary monitor's for a place on
// none (a monitor that is gone, a hand-edited file).
QRect WorkAreaFor(const QRect& place) {
    QRect best;
    long long bestOverlap = 0;
    for (const QScreen* monitor : QGuiApplication::screens()) {
        const QRect common = monitor->availableGeometry().intersected(place);
        const long long overlap = common.isEmpty() ? 0 : 1LL * common.width() * common.height();
        if (overlap > bestOverlap) {
            best = monitor->availableGeometry();
            bestOverlap = overlap;
        }
    }
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (bestOverlap == 0 && primary) best = primary->availableGeometry();
    return best;
}

// The rectangle moved, and shrunk where it is larger, to lie wholly inside the area.
QRect FitInto(QRect outer, const QRect& area) {
    if (area.isEmpty()) return outer;
    outer.setSize(outer.size().boundedTo(area.size()));
    outer.moveLeft(std::clamp(outer.left(), area.left(), area.right() + 1 - outer.width()));
    outer.moveTop(std::clamp(outer.top(), area.top(), area.bottom() + 1 - outer.height()));
    return outer;
}

}  // namespace

void CMainFrame::PlaceFromWindowState() {
    const int width = GetProfileInt(kSection, "Width", kDefaultWidth);
    const int height = GetProfileInt(kSection, "Height", kDefaultHeight);
    const int x = GetProfileInt(kSection, "XPos", kNoPlace);
    const int y = GetProfileInt(kSection, "YPos", kNoPlace);
    QRect place(0, 0, width > kLeastSide ? width : kDefaultWidth,
                height > kLeastSide ? height : kDefaultHeight);
    // A first start has no place kept: the window opens in the middle of the work area, not
    // in its corner (where a desktop without a window manager would leave it).
    if (x != kNoPlace && y != kNoPlace)
        place.moveTopLeft(QPoint(x, y));
    else if (const QScreen* primary = QGuiApplication::primaryScreen())
        place.moveCenter(primary->availableGeometry().center());
    // The frame is not known before the window is shown: the place is fitted as if it had none,
    // and the window system puts the frame's corner there (a window moved before it exists is
    // placed by its frame).
    place = FitInto(place, WorkAreaFor(place));
    resize(place.size());
    move(place.topLeft());
    m_normalGeometry = place;
    m_placedSize = place.size();
}

// A window that comes back from maximised or full screen takes the place the window system kept
// for it, which a smaller monitor or a saved size can leave partly outside the work area; so can
// a first showing, as the frame is not known before. The window is pulled in, title bar first.
void CMainFrame::KeepFrameInWorkArea() {
    if (!isVisible() || isMinimized() || isMaximized() || isFullScreen() || m_fullScreen ||
        !screen())
        return;
    const QRect frame = frameGeometry();
    const QRect fitted = FitInto(frame, screen()->availableGeometry());
    if (fitted == frame) return;
    resize(fitted.size() - (frame.size() - size()));
    move(fitted.topLeft());
}

// The window system restores and decorates a window in steps of its own: the frame is looked at
// once it has kept still for a moment. At the first showing only the place and size taken from
// the settings are fitted, not a size that someone gave the window since.
void CMainFrame::ScheduleFit(bool firstShowing) {
    if (!m_fitTimer) {
        m_fitTimer = new QTimer(this);
        m_fitTimer->setSingleShot(true);
        m_fitTimer->setInterval(kFitSettleMs);
        connect(m_fitTimer, &QTimer::timeout, this, [this] {
            if (!m_fitFirstShowing || size() == m_placedSize) KeepFrameInWorkArea();
        });
    }
    m_fitFirstShowing = firstShowing;
    m_fitTimer->start();
}

void CMainFrame::PostponeFit() {
    if (m_fitTimer && m_fitTimer->isActive()) m_fitTimer->start();
}

void CMainFrame::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!m_shownOnce) ScheduleFit(true);
    m_shownOnce = true;
}

bool CMainFrame::CoversWorkArea() const {
    const QScreen* monitor = screen();
    if (!monitor) return false;
    const QSize area = monitor->availableGeometry().size();
    const QSize outer = frameGeometry().size();
    return outer.width() >= area.width() && outer.height() >= area.height();
}

// A window manager carries a maximise request out; without one the window keeps its size and
// only the request is left. Only a window that covers its monitor's work area is maximised.
bool CMainFrame::IsZoomed() const { return isMaximized() && CoversWorkArea(); }

// The place and size the user gave the window, kept while it is maximised, minimised or full
// screen. A window that covers the work area is being maximised: the window system may size it
// before it tells the new state.
void CMainFrame::RememberNormalGeometry() {
    if (isMinimized() || isFullScreen() || m_fullScreen || CoversWorkArea()) return;
    m_normalGeometry = QRect(frameGeometry().topLeft(), size());
}

CMainFrame::WindowState CMainFrame::CurrentWindowState() const {
    return {m_shownOnce, isMinimized(), IsZoomed(), m_normalGeometry};
}

void CMainFrame::WriteWindowState(const WindowState& state, IniFile& file) {
    if (!state.shown || state.minimized) return;  // the place from before stays
    file.SetInt(kSection, "XPos", state.normal.x());
    file.SetInt(kSection, "YPos", state.normal.y());
    file.SetInt(kSection, "Width", state.normal.width());
    file.SetInt(kSection, "Height", state.normal.height());
    file.SetInt(kSection, "Maximize", state.maximized ? 1 : 0);
}

void CMainFrame::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    RememberNormalGeometry();
    PostponeFit();
}
