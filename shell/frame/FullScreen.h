// The main frame in full screen: every bar hidden, the frame's place kept for the end, and a
// small floating bar whose button leaves it.
#pragma once

#include <QRect>

class CMainFrame;
class QToolBar;

class CFullScreen {
public:
    explicit CFullScreen(CMainFrame& frame) : m_frame(frame) {}

    // Full screen hides every bar and keeps the frame's place for its end.
    bool SetFullScreen(bool on);
    bool IsFullScreenMode() const { return m_fullScreen; }
    QToolBar* FullScreenBar() const { return m_fullScreenBar; }
    // A monitor changed: full screen covers the monitor the frame is on now (its saved place,
    // bars and maximised state stay for its end).
    void FollowMonitor();
    // The floating bar always goes with the other bars, and comes back as it was.
    void HideOrRestoreBar(bool restore);

private:
    void CreateFullScreenBar();
    void PlaceFullScreenBar();
    void CoverMonitor();

    CMainFrame& m_frame;
    bool m_fullScreen = false;
    bool m_wasZoomedBeforeFullScreen = false;
    QToolBar* m_fullScreenBar = nullptr;
    bool m_fullScreenBarShown = true;
    QRect m_savedGeometry;
};
