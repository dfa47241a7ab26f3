#include "shell/frame/FullScreen.h"

#include "session/core/CommandIds.h"
#include "session/core/Options.h"
#include "shell/frame/MainFrame.h"

#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <QToolBar>

#include <algorithm>

bool CFullScreen::SetFullScreen(bool on) {
    if (on == m_fullScreen) return true;
    if (on) {
        m_frame.HideOrRestoreBars(false, true);
        m_savedGeometry = m_frame.isMaximized() ? m_frame.normalGeometry() : m_frame.geometry();
        m_wasZoomedBeforeFullScreen = m_frame.isMaximized();
        if (g_options.FullScreenBar) CreateFullScreenBar();
        // The menu bar lies outside the monitor too; "MenuVisible" keeps the user's choice.
        m_frame.menuBar()->hide();
        m_fullScreen = true;
        m_frame.showFullScreen();
        CoverMonitor();
        if (m_fullScreenBar) m_fullScreenBar->show();
        PlaceFullScreenBar();
        return true;
    }
    m_frame.ShowMenuBar(g_options.MenuVisible);
    if (m_fullScreenBar) {
        g_options.FullScreenBar = m_fullScreenBar->isVisible();
        delete m_fullScreenBar;
        m_fullScreenBar = nullptr;
    }
    m_fullScreen = false;
    m_frame.HideOrRestoreBars(true, false);
    if (m_wasZoomedBeforeFullScreen) {
        m_frame.showMaximized();
    } else {
        m_frame.showNormal();
        m_frame.setGeometry(m_savedGeometry);
        // The window system leaves full screen in its own time and may put its own size back
        // afterwards: the saved place is applied again once it has.
        QTimer::singleShot(0, &m_frame, [this] {
            if (!m_fullScreen && !m_frame.isMaximized() && !m_frame.isFullScreen())
                m_frame.setGeometry(m_savedGeometry);
        });
    }
    return true;
}

// A small floating bar of its own above the full-screen frame: its button leaves full screen
// without the keyboard. Closing it is remembered in "FullScreenBar" when full screen ends.
void CFullScreen::CreateFullScreenBar() {
    if (m_fullScreenBar) return;
    m_fullScreenBar = new QToolBar(QStringLiteral("Full Screen"), &m_frame);
    m_fullScreenBar->setObjectName(QStringLiteral("fullScreenBar"));
    m_fullScreenBar->setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    m_fullScreenBar->setOrientation(Qt::Horizontal);
    m_fullScreenBar->setMovable(false);
    m_fullScreenBar->addAction(
        m_frame.CommandAction(ID_FULL_SCREEN, QStringLiteral("全屏显示(&F)")));
    m_fullScreenBar->adjustSize();
}

// 50 pixels in from the right edge of the monitor and 30 down, pulled in so that the whole
// bar stays on the monitor.
void CFullScreen::PlaceFullScreenBar() {
    if (!m_fullScreenBar) return;
    const QRect area = m_frame.screen() ? m_frame.screen()->geometry() : m_frame.geometry();
    const int left =
        std::min(area.right() - 50, area.right() + 1 - m_fullScreenBar->frameGeometry().width());
    m_fullScreenBar->move(std::max(area.left(), left), area.top() + 30);
}

// A window manager sizes a full-screen window itself; without one (a kiosk X server) nobody
// would, so the frame asks for the whole monitor too.
void CFullScreen::CoverMonitor() {
    QScreen* monitor = m_frame.screen();
    if (monitor && m_frame.geometry() != monitor->geometry())
        m_frame.setGeometry(monitor->geometry());
}

void CFullScreen::FollowMonitor() {
    if (!m_fullScreen) return;
    CoverMonitor();
    PlaceFullScreenBar();
}

void CFullScreen::HideOrRestoreBar(bool restore) {
    if (m_fullScreenBar && restore) m_fullScreenBar->setVisible(m_fullScreenBarShown);
    if (m_fullScreenBar && !restore) {
        m_fullScreenBarShown = m_fullScreenBar->isVisible();
        m_fullScreenBar->hide();
    }
}
