// A session window: an MDI child of the main frame that owns exactly one terminal view. It
// keeps the window's title and tab text, records the last site when the session opens, snaps
// its size to whole character cells for fixed fonts and asks before it cuts a live connection.
#pragma once

#include "platform/Messages.h"
#include "session/core/CommandIds.h"

#include <QDialog>
#include <QMdiSubWindow>
#include <QString>

#include <string>

class CVexalView;
class QCheckBox;
struct SiteRecord;

// "关闭窗口" (dialog 151).
class CCloseDlg : public QDialog {
    Q_OBJECT
public:
    explicit CCloseDlg(QWidget* parent = nullptr);
    int DoModal();

    int m_quickLeave = 0;    // ended by "快速离站(&Q)"
    int m_dontAskAgain = 1;  // "下次不再询问(&N)", checked at first

    void reject() override;

private:
    QCheckBox* m_box = nullptr;
};

// The outer size a fixed-font session window should take while it is being resized, so that
// the terminal fills whole character cells. All sizes are in pixels; dx, dy are the window's
// decorations (outer size minus the view's client size). Returns the proposed size unchanged
// when snapping does not apply.
struct CellSnapInput {
    int cols = 80, rows = 24;                       // terminal size
    int charHWRatio = 2;                            // the view's ratio (0: automatic)
    bool fixedFont = false;                         // fixed-size cells or the "Fixedsys" face
    bool autoSize = false;                          // option AutoSize
    int fixedCellWidth = 16, fixedCellHeight = 16;  // a fixed font's glyph size (two columns wide)
    int curW = 0, curH = 0;                         // current outer size
    int dx = 0, dy = 0;
    int newW = 0, newH = 0;  // proposed outer size
};
void SnapToCells(const CellSnapInput& in, int* outW, int* outH);

class CChildFrame : public QMdiSubWindow, public CMsgTarget {
    Q_OBJECT
public:
    // Creates the frame and its view for the site (a replay when replayPath is not empty).
    explicit CChildFrame(const SiteRecord& site, QWidget* parent = nullptr);
    ~CChildFrame() override;

    CVexalView* m_view = nullptr;
    CCloseDlg* m_closeDlg = nullptr;
    QString m_title;
    // What the pictures pane said while this session was active.
    QString m_pictureStatus;

    // Window text := m_title.
    void ApplyTitle();
    // The tab text (options TabFullName and TabUserName).
    QString GetTabTitle() const;

    // True while the view's connection is up.
    bool IsOnline() const;

    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    QObject* MsgObject() override { return this; }

    // WM_SESSION_OPENED: the session's first data arrived.
    LRESULT OnSessionOpened();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    bool m_closing = false;
    bool m_snapping = false;
};

// A close request to a window (posted, as the system close of a window).
constexpr UINT WM_CLOSE_WINDOW = 0x0010;
