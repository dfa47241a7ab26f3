// The main window's place, size and maximised state between runs, and the frame kept inside its
// monitor's work area while it runs.
#pragma once

#include <QRect>
#include <QSize>

class CMainFrame;
class IniFile;
class QTimer;

class CWindowPlace {
public:
    explicit CWindowPlace(CMainFrame& frame) : m_frame(frame) {}

    struct WindowState {
        bool shown = true;  // a frame closed before it ever showed keeps the last run's place
        bool minimized = false;
        bool maximized = false;
        QRect normal;  // the place and size the user gave it, also while maximised
    };
    // Before the window is shown: the place and size of the last run.
    void PlaceFromWindowState();
    // Maximised in fact: asked to be, and covering its monitor's work area.
    bool IsZoomed() const;
    WindowState CurrentWindowState() const;
    // Nothing for a minimised window or one never shown; the normal place and size and the
    // maximised flag else.
    static void WriteWindowState(const WindowState& state, IniFile& file);

    // The frame was shown; it moved or changed size; it came back from maximised or full
    // screen (firstShowing false).
    void OnShown();
    void RememberNormalGeometry();
    void ScheduleFit(bool firstShowing);
    void PostponeFit();

private:
    bool CoversWorkArea() const;
    // Shown for the first time, or back from maximised or full screen: the whole frame lies in
    // the work area.
    void KeepFrameInWorkArea();

    CMainFrame& m_frame;
    QRect m_normalGeometry;
    QTimer* m_fitTimer = nullptr;
    bool m_fitFirstShowing = false;
    bool m_shownOnce = false;
    QSize m_placedSize;
};
