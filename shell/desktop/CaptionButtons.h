// Close, maximise/restore and minimise for the active session window while the menu bar is
// hidden: a maximised session window keeps those buttons in the menu bar, so without it they
// sit at the top right of the session area (the window manager owns the frame's own caption).
#pragma once

#include <QWidget>

#include <functional>

class QToolButton;

class CCaptionButtons : public QWidget {
    Q_OBJECT
public:
    // Button values as sent to the frame: 1 close, 2 maximise or restore, 3 minimise.
    enum Button { kClose = 1, kMaximize = 2, kMinimize = 3 };
    explicit CCaptionButtons(QWidget* area);
    std::function<void(int button)> onButton;
    // Keeps the buttons at the top right corner of the area.
    void Place();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
