// The main window's place, size and maximised state between runs: [WinState] of the settings
// file, read before the window is shown and written by the shut-down.
#include "platform/IniFile.h"
#include "shell/frame/MainFrame.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

constexpr const char* kSection = "WinState";
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;
constexpr int kLeastSide = 100;   // a smaller side is no size the user chose

bool OnSomeMonitor(const QRect& place) {
    for (const QScreen* monitor : QGuiApplication::screens())
        if (monitor->availableGeometry().intersects(place)) return true;
    return false;
}

}  // namespace

void CMainFrame::PlaceFromWindowState() {
    const int width = GetProfileInt(kSection, "Width", kDefaultWidth);
    const int height = GetProfileInt(kSection, "Height", kDefaultHeight);
    QRect place(GetProfileInt(kSection, "XPos", 0), GetProfileInt(kSection, "YPos", 0),
                width > kLeastSide ? width : kDefaultWidth, height > kLeastSide ? height : kDefaultHeight);
    // A place on a monitor that is gone would leave the window where nobody sees it.
    if (!OnSomeMonitor(place)) place.moveTopLeft(QPoint(0, 0));
    setGeometry(place);
    m_normalGeometry = place;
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

// The size and place the user gave the window, kept while it is maximised, minimised or full
// screen. A window that covers the work area is being maximised: the window system may size it
// before it tells the new state.
void CMainFrame::RememberNormalGeometry() {
    if (isMinimized() || isFullScreen() || m_fullScreen || CoversWorkArea()) return;
    m_normalGeometry = geometry();
}

CMainFrame::WindowState CMainFrame::CurrentWindowState() const {
    return {isMinimized(), IsZoomed(), m_normalGeometry};
}

void CMainFrame::WriteWindowState(const WindowState& state, IniFile& file) {
    if (state.minimized) return;   // the place from before stays
    file.SetInt(kSection, "XPos", state.normal.x());
    file.SetInt(kSection, "YPos", state.normal.y());
    file.SetInt(kSection, "Width", state.normal.width());
    file.SetInt(kSection, "Height", state.normal.height());
    file.SetInt(kSection, "Maximize", state.maximized ? 1 : 0);
}

void CMainFrame::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    RememberNormalGeometry();
}
