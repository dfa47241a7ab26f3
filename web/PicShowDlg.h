// CPicShowDlg: the program's one picture window. Modeless and caption-less; it takes every
// picture request (WM_PIC_JOB lParam 1), hands it to RequestPicture and shows pictures as their
// downloads end: a pop-up beside the mouse, fitted to the monitor, or at actual size with
// panning. It walks all pictures with wrap-around, saves a copy, opens, deletes, copies the
// address and reports the number of downloads.
#pragma once

#include "platform/Messages.h"
#include "platform/Timers.h"
#include "web/PictureEx.h"
#include "web/PictureJobs.h"

#include <QDialog>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;

constexpr std::uint32_t ID_TIMER_PIC_DECODE = 3012;
constexpr int kPicZoomPopup = 0, kPicZoomFit = 1, kPicZoomActual = 2;

class CPicShowDlg : public QDialog, public CMsgTarget {
public:
    explicit CPicShowDlg(QWidget* mainWindow = nullptr);
    ~CPicShowDlg() override;

    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    QObject* MsgObject() override { return this; }

    // Commands (buttons, keys, the window's menu, the main frame's command).
    void OnPrevPic();
    void OnNextPic();
    void OnSavePic();
    void OnOpenPic();
    void OnHidePic();
    void OnPicInfo();
    void ToggleZoomMode(int mode);
    void DeleteCurrent();
    void CopyPicUrl();
    void PanPicture(int dx, int dy);
    void ShowCurrentJob();
    void ReloadFrameColor();

    // Copies the cached file to target, never over an existing file; the extension of the
    // cached file is added when target lacks it. True when copied.
    static bool SavePictureCopy(const std::string& cached, std::string target);

    // Where the status line of pane 119 goes (the main frame's status bar).
    std::function<void(int paneId, const QString& text)> m_statusSink;
    // The picture information script call (ImgExif) with the picture's full path.
    std::function<void(const std::string& path)> m_pictureInfo;
    // The modifier state of a request; tests replace it.
    std::function<Qt::KeyboardModifiers()> m_modifiers;
    // The cursor position; tests replace it.
    std::function<QPoint()> m_cursorPos;

    // State, open for tests.
    PictureJobPtr m_currentJob;
    int m_currentPos = -1;
    int m_showState = 4;
    std::string m_picPath;
    int m_zoomMode = kPicZoomPopup;
    QRect m_picRect;
    bool m_panned = false;
    bool m_decodeRunning = false;
    CPictureEx* m_picture = nullptr;
    QLabel* m_statusLabel = nullptr;  // 1233
    QLabel* m_nameLabel = nullptr;    // 1470
    QPushButton* m_buttons[6] = {};   // prev, next, save, open, info, close
    CTimerTable m_timers;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void reject() override { OnHidePic(); }

private:
    struct DecodeResult;

    void OnPicJobMessage(PictureJob* raw, LPARAM kind);
    void OnPicCountMessage(int count);
    void ShowOrReport(int state);
    void OnTimer(std::uint32_t id);
    void ShowCurrent(int state, bool keepPosition);
    void PlaceButtons(int windowWidth);
    void DecodeCurrent();
    void ApplyDecode(std::shared_ptr<DecodeResult> result);
    void DecodeWaitingJob();
    void SetCurrent(int pos);
    void ShowNotice(const QString& text);
    QString StatusText(int state) const;
    QString UrlTail() const;
    void Step(int direction);
    void LeaveZoom();
    QRect MainRect() const;

    QWidget* m_mainWindow;
    QColor m_frameColor = Qt::black;
    bool m_layoutBusy = false;
    bool m_warnedAtStart = false, m_warnedAtEnd = false;
    QPoint m_pressPoint;
    QRect m_pressRect;
    QPoint m_dragOffset;
    bool m_buttonDown = false;
    bool m_moved = false;
    QRect m_savedGeometry;
    std::shared_ptr<DecodeResult> m_decode;
};

extern CPicShowDlg* g_picShowDlg;

// The one entry point for the rest of the program (the view's picture links, the link menu's
// "作为图片下载(&P)", scripts): asks the viewer for the picture at url with a caption title.
// False when there is no viewer.
bool RequestPictureFromView(const std::string& url, const std::string& title = {});
// Decode threads still running, a given-up one included: each has posted its result before
// it stops counting here.
int RunningPictureDecodes();
