// The main window's place, size and maximised state between runs: [WinState] of the settings
// file, read before the window is shown and written by the shut-down. The place is that of the
// window's frame (its title bar included), the size that of the window inside the frame.
#include "shell/frame/WindowPlace.h"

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

void CWindowPlace::PlaceFromWindowState() {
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
    m_frame.resize(place.size());
    m_frame.move(place.topLeft());
    m_normalGeometry = place;
    m_placedSize = place.size();
}

// A window that comes back from maximised or full screen takes the place the window system kept
// for it, which a smaller monitor or a saved size can leave partly outside the work area; so can
// a first showing, as the frame is not known before. The window is pulled in, title bar first.
void CWindowPlace::KeepFrameInWorkArea() {
    if (!m_frame.isVisible() || m_frame.isMinimized() || m_frame.isMaximized() ||
        m_frame.isFullScreen() || m_frame.IsFullScreenMode() || !m_frame.screen())
        return;
    const QRect frame = m_frame.frameGeometry();
    const QRect fitted = FitInto(frame, m_frame.screen()->availableGeometry());
    if (fitted == frame) return;
    m_frame.resize(fitted.size() - (frame.size() - m_frame.size()));
    m_frame.move(fitted.topLeft());
}

// The window system restores and decorates a window in steps of its own: the frame is looked at
// once it has kept still for a moment. At the first showing only the place and size taken from
// the settings are fitted, not a size that someone gave the window since.
void CWindowPlace::ScheduleFit(bool firstShowing) {
    if (!m_fitTimer) {
        m_fitTimer = new QTimer(&m_frame);
        m_fitTimer->setSingleShot(true);
        m_fitTimer->setInterval(kFitSettleMs);
        QObject::connect(m_fitTimer, &QTimer::timeout, &m_frame, [this] {
            if (!m_fitFirstShowing || m_frame.size() == m_placedSize) KeepFrameInWorkArea();
        });
    }
    m_fitFirstShowing = firstShowing;
    m_fitTimer->start();
}

void CWindowPlace::PostponeFit() {
    if (m_fitTimer && m_fitTimer->isActive()) m_fitTimer->start();
}

void CWindowPlace::OnShown() {
    if (!m_shownOnce) ScheduleFit(true);
    m_shownOnce = true;
}

bool CWindowPlace::CoversWorkArea() const {
    const QScreen* monitor = m_frame.screen();
    if (!monitor) return false;
    const QSize area = monitor->availableGeometry().size();
    const QSize outer = m_frame.frameGeometry().size();
    return outer.width() >= area.width() && outer.height() >= area.height();
}

// A window manager carries a maximise request out; without one the window keeps its size and
// only the request is left. Only a window that covers its monitor's work area is maximised.
bool CWindowPlace::IsZoomed() const { return m_frame.isMaximized() && CoversWorkArea(); }

// The place and size the user gave the window, kept while it is maximised, minimised or full
// screen. A window that covers the work area is being maximised: the window system may size it
// before it tells the new state.
void CWindowPlace::RememberNormalGeometry() {
    if (m_frame.isMinimized() || m_frame.isFullScreen() || m_frame.IsFullScreenMode() ||
        CoversWorkArea())
        return;
    m_normalGeometry = QRect(m_frame.frameGeometry().topLeft(), m_frame.size());
}

CWindowPlace::WindowState CWindowPlace::CurrentWindowState() const {
    return {m_shownOnce, m_frame.isMinimized(), IsZoomed(), m_normalGeometry};
}

void CWindowPlace::WriteWindowState(const WindowState& state, IniFile& file) {
    if (!state.shown || state.minimized) return;  // the place from before stays
    file.SetInt(kSection, "XPos", state.normal.x());
    file.SetInt(kSection, "YPos", state.normal.y());
    file.SetInt(kSection, "Width", state.normal.width());
    file.SetInt(kSection, "Height", state.normal.height());
    file.SetInt(kSection, "Maximize", state.maximized ? 1 : 0);
}
