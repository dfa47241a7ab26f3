/*
 * Shows the pictures of the job list in a frameless window, either as a popup near the cursor or
 * filling a screen. Requests, ended downloads and ended decodes arrive as WM_PIC_JOB messages,
 * told apart by lParam. A request or an ended download sets the current job and goes through
 * ShowOrReport to ShowCurrent, which lays the window out or, for a file not yet decoded, starts a
 * decode thread. That thread fills a result of its own and posts a message; ApplyDecode then
 * settles the job's status and calls ShowCurrent again. One decode is awaited at a time, and a job
 * that became current meanwhile gets its turn afterwards.
 */
#include "web/PicShowDlg.h"

#include "session/core/Charset.h"
#include "session/core/DialogText.h"
#include "session/core/Options.h"
#include "session/core/TextHelpers.h"
#include "session/core/ProgramPaths.h"
#include "web/PictureLayout.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

CPicShowDlg* g_picShowDlg = nullptr;

namespace {

// The save dialog's filter, from the string table so that a language pack translates it.
constexpr int kPictureFilter = 61330;

constexpr int kPicStatusPane = 119;
constexpr int kCertificateRefusedText = 61902;  // " 证书无效"
// Ids, texts and the enum below share one order, which is also the index into m_buttons; a change
// to one must be made in all three.
constexpr int kButtonIds[6] = {1147, 1234, 1149, 1150, 1239, 1238};
const char* const kButtonTexts[6] = {"<", ">", "保存(&S)", "打开(&O)", "&I", "×"};
// The bar's buttons: at least this wide, two pixels apart and from the right edge.
constexpr int kButtonMinWidth = 22, kButtonGap = 2;
enum { kPrev, kNext, kSave, kOpen, kInfo, kClose };

// Reads up to three pairs of hex digits as red, green and blue. Pairs that are absent stay 0, so
// "FF80" gives (255, 128, 0); a text without a leading hex number gives black.
QColor ParseFrameColor(const std::string& text) {
    unsigned r = 0, g = 0, b = 0;
    if (std::sscanf(text.c_str(), "%2x%2x%2x", &r, &g, &b) < 1) return Qt::black;
    return QColor(static_cast<int>(r & 0xFF), static_cast<int>(g & 0xFF),
                  static_cast<int>(b & 0xFF));
}

bool Shown(int state) { return state == kPicDownloaded || state == kPicShown; }

// The display state of a job about to be shown: a picture shown before is decoded again, so
// its job goes back to "downloaded".
int StateToShow(PictureJob& job) {
    // The change applies only from "shown". A job in another state, such as one being downloaded
    // again, keeps it, and the caller gets that state.
    job.ChangeStatusFrom(kPicShown, kPicDownloaded, kPicErrNone);
    return job.State();
}

// Decode threads still running. The viewer waits for them (bounded) before it goes, so that none
// outlives the image plugins it uses.
std::mutex g_decodeLock;
std::condition_variable g_decodeEnded;
// Guarded by g_decodeLock. It counts threads, not awaited results, so a decode given up after its
// time-out is still in it.
int g_runningDecodes = 0;
constexpr int kDecodeExitWaitMs = 10000;

void DecodeStarted() {
    std::lock_guard lock(g_decodeLock);
    ++g_runningDecodes;
}

// The count falls and the waiter is notified under the lock, so the waiter cannot test the count
// between the two steps.
void DecodeEnded() {
    std::lock_guard lock(g_decodeLock);
    --g_runningDecodes;
    g_decodeEnded.notify_all();
}

// Returns at once when nothing runs. When the time runs out it returns as well, with decodes
// possibly still running; the caller is not told which of the two happened.
void WaitForDecodes(int timeoutMs) {
    std::unique_lock lock(g_decodeLock);
    g_decodeEnded.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [] { return g_runningDecodes == 0; });
}

}  // namespace

int RunningPictureDecodes() {
    std::lock_guard lock(g_decodeLock);
    return g_runningDecodes;
}

// A decode on the decode thread writes only here; the viewer applies it when the job and its
// generation still match, so a late result never overwrites a time-out or a newer decode.
struct CPicShowDlg::DecodeResult {
    // Keeps the job alive for the thread, even when the user removes it from the list during the
    // decode.
    PictureJobPtr job;
    // The job's m_generation as this decode started; a later decode of the same job raises that
    // number, and the two no longer match.
    int generation = 0;
    std::string path;
    bool threaded = false;  // given up after PicLoadTimeOut; its failures are error 5, else 6
    bool ok = false;
    DecodedPicture picture;
    // Set after ok and picture are written. The viewer tests it before it reads them, and this
    // atomic is what makes the thread's writes visible to the viewer.
    std::atomic<bool> done{false};
};

// The dialog has no parent widget; the main window is kept for its geometry and for giving the
// keyboard back. The labels, the picture and the buttons must exist before ReloadFrameColor and
// PlaceButtons, which use them. The event sink comes last, when the window is ready for messages.
CPicShowDlg::CPicShowDlg(QWidget* mainWindow)
    : QDialog(nullptr, Qt::Tool | Qt::FramelessWindowHint),
      m_timers([this](std::uint32_t id) { OnTimer(id); }), m_mainWindow(mainWindow) {
    setObjectName(QStringLiteral("PicShowDlg"));
    // Asks for the keys held at this moment rather than those of the last input event, since a
    // request reaches the window as a posted message and not as a click.
    m_modifiers = [] { return QGuiApplication::queryKeyboardModifiers(); };
    m_cursorPos = [] { return QCursor::pos(); };
    m_picture = new CPictureEx(this);
    m_picture->setGeometry(0, 25, 150, 125);
    m_statusLabel = WithControlId(new QLabel(QString::fromUtf8("没有图片"), this), 1233);
    m_statusLabel->setGeometry(4, 4, 96, 18);
    m_nameLabel = WithControlId(new QLabel(this), 1470);
    m_nameLabel->setGeometry(102, 4, 102, 18);
    for (int i = 0; i < 6; ++i) {
        auto* button =
            WithControlId(new QPushButton(QString::fromUtf8(kButtonTexts[i]), this), kButtonIds[i]);
        button->setObjectName(QStringLiteral("ctl%1").arg(kButtonIds[i]));
        // Without focus on the buttons, keys such as Space and Return reach keyPressEvent instead
        // of pressing a button.
        button->setFocusPolicy(Qt::NoFocus);
        button->setStyleSheet(QStringLiteral(
            "QPushButton{background:rgb(100,100,100);color:white;border:0;padding:0 3px}"
            "QPushButton:hover{background:rgb(150,150,150)}"));
        // There is no picture yet, so only info and close can be used; ShowCurrent enables the
        // others as the list and the state allow.
        button->setEnabled(i == kInfo || i == kClose);
        m_buttons[i] = button;
    }
    m_buttons[kInfo]->setToolTip(QStringLiteral("info..."));
    connect(m_buttons[kPrev], &QPushButton::clicked, this, [this] { OnPrevPic(); });
    connect(m_buttons[kNext], &QPushButton::clicked, this, [this] { OnNextPic(); });
    connect(m_buttons[kSave], &QPushButton::clicked, this, [this] { OnSavePic(); });
    connect(m_buttons[kOpen], &QPushButton::clicked, this, [this] { OnOpenPic(); });
    connect(m_buttons[kInfo], &QPushButton::clicked, this, [this] { OnPicInfo(); });
    connect(m_buttons[kClose], &QPushButton::clicked, this, [this] { OnHidePic(); });
    m_picture->hide();
    m_buttons[kSave]->hide();
    m_buttons[kOpen]->hide();
    ReloadFrameColor();
    resize(kPopupWidth, kPopupBarHeight);
    PlaceButtons(kPopupWidth);
    g_picShowDlg = this;
    // Reports come from worker and decode threads too, so they are posted to the window and not
    // handled in the thread that sends them.
    SetPictureEventSink([this](UINT msg, WPARAM w, LPARAM l) { PostMessage(this, msg, w, l); });
}

// The sink holds this pointer, so it is removed before the wait: a decode that ends during the
// wait then has no viewer to report to.
CPicShowDlg::~CPicShowDlg() {
    SetPictureEventSink(nullptr);
    if (g_picShowDlg == this) g_picShowDlg = nullptr;
    WaitForDecodes(kDecodeExitWaitMs);
}

// The buttons stand in a row against the right edge, each as wide as its text needs (a
// language pack may give longer texts); the name ends where the first button begins.
void CPicShowDlg::PlaceButtons(int windowWidth) {
    int right = windowWidth - kButtonGap;
    for (int i = 5; i >= 0; --i) {
        QPushButton* button = m_buttons[i];
        const int width = std::max(kButtonMinWidth, button->sizeHint().width());
        button->setGeometry(right - width, 2, width, 21);
        right -= width + kButtonGap;
    }
    const QRect name = m_nameLabel->geometry();
    m_nameLabel->setGeometry(name.left(), name.top(), std::max(0, right - name.left()),
                             name.height());
}

void CPicShowDlg::ReloadFrameColor() {
    m_frameColor = ParseFrameColor(g_options.PicDlgColor);
    m_picture->SetViewerColor(m_frameColor);
    const QString white = QStringLiteral("color:white;background:transparent");
    m_statusLabel->setStyleSheet(white);
    m_nameLabel->setStyleSheet(white);
    update();
}

void CPicShowDlg::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), m_frameColor); }

// For WM_PIC_JOB, lParam 1 is a request whose wParam is a job to take over. With other values
// wParam is a borrowed address that may be out of date, so OnPicJobMessage checks it before use.
LRESULT CPicShowDlg::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_PIC_JOB) {
        if (lParam == 1) {
            // A request: the job comes from the requester and is owned from here on.
            PictureJobPtr job(reinterpret_cast<PictureJob*>(wParam));
            // Force needs Ctrl alone: Ctrl with Shift or Alt held does not count.
            const bool force =
                (m_modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier)) ==
                Qt::ControlModifier;
            int pos = -1;
            int state = RequestPicture(job, pos, force);
            // Without a position the current job stays as it is, and only the returned state is
            // reported.
            if (pos >= 0) {
                SetCurrent(pos);
                if (state == kPicShown) state = StateToShow(*m_currentJob);
            }
            // A viewer that was hidden comes back as a popup, not in a zoom mode left from before.
            if (!isVisible()) LeaveZoom();
            ShowOrReport(state);
        } else {
            OnPicJobMessage(reinterpret_cast<PictureJob*>(wParam), lParam);
        }
        return 0;
    }
    if (msg == WM_PIC_COUNT) OnPicCountMessage(static_cast<int>(wParam));
    return 0;
}

void CPicShowDlg::OnPicJobMessage(PictureJob* raw, LPARAM kind) {
    if (kind == 2) {
        // The order of the tests matters. The address is first compared with the job that m_decode
        // keeps alive, and only after a match is it read through for the generation. A message
        // from a decode given up earlier finds m_decode empty or holding another result, and is
        // dropped.
        if (m_decode && m_decode->job.get() == raw && m_decode->done &&
            m_decode->generation == raw->m_generation)
            ApplyDecode(m_decode);
        return;
    }
    // A download ended: the job shows only when it is still listed (the user may have deleted it).
    const PictureJobPtr job = g_picJobs.Of(raw);
    if (!job) return;
    m_currentJob = job;
    m_picPath = job->LocalFile();
    ShowOrReport(StateToShow(*job));
}

// A download still running shows only in the status bar unless the window is asked to tell.
void CPicShowDlg::ShowOrReport(int state) {
    m_showState = state;
    if (g_options.PicDlgInfo || (state != kPicQueued && state != kPicReceiving))
        ShowCurrent(state, isVisible());
    else if (m_statusSink)
        m_statusSink(kPicStatusPane, StatusText(state));
}

// While workers run, the line tells how many; at 0 it changes to the size of the job list.
void CPicShowDlg::OnPicCountMessage(int count) {
    if (!m_statusSink) return;
    char text[64];
    if (count >= 1)
        std::snprintf(text, sizeof text, " %d张图片正在下载...", count);
    else
        std::snprintf(text, sizeof text, " %d张图片已下载", g_picJobs.Size());
    m_statusSink(kPicStatusPane, QString::fromUtf8(text));
}

// Job and path are set together, so that the path belongs to the job at this position; without a
// job there the path is empty.
void CPicShowDlg::SetCurrent(int pos) {
    m_currentPos = pos;
    m_currentJob = g_picJobs.At(pos);
    m_picPath = m_currentJob ? m_currentJob->LocalFile() : std::string();
}

// Decoding never runs on this thread, whatever the file holds: the window (and the program)
// keeps answering while a picture is decoded. LoadPicThread decides whether a decode is given up
// after PicLoadTimeOut.
void CPicShowDlg::DecodeCurrent() {
    const PictureJobPtr job = m_currentJob;
    // One decode is awaited at a time. A job that becomes current during it is picked up by
    // DecodeWaitingJob when that decode ends or times out.
    if (m_decodeRunning || !job) return;
    m_decodeRunning = true;
    auto result = std::make_shared<DecodeResult>();
    result->job = job;
    result->generation = ++job->m_generation;
    result->path = m_picPath;
    // Copied now, because the option may change before the result arrives, and the error number
    // must fit the way this decode was run.
    result->threaded = g_options.LoadPicThread;
    m_decode = result;
    // Counted before the thread exists, so WaitForDecodes cannot miss a thread that has been
    // created but has not run yet.
    DecodeStarted();
    // The thread owns a copy of the result pointer and does not touch the viewer. It marks the
    // result done before posting, since the message is ignored otherwise, and lets go of the
    // result before DecodeEnded, so a picture that it frees is gone before the count falls.
    std::thread([result]() mutable {
        result->ok = LoadPictureFile(result->path, result->picture);
        result->done = true;
        PostPictureEvent(WM_PIC_JOB, reinterpret_cast<WPARAM>(result->job.get()), 2);
        result.reset();  // a result nobody waits for any more goes with the thread
        DecodeEnded();
    }).detach();
    // Without LoadPicThread no timer is set and the decode may take as long as it needs. A
    // time-out of zero or less becomes 3000 ms.
    if (result->threaded)
        m_timers.SetTimer(ID_TIMER_PIC_DECODE,
                          g_options.PicLoadTimeOut > 0 ? g_options.PicLoadTimeOut : 3000);
}

// Taken by value on purpose: the caller passes m_decode, which is reset here, and this copy keeps
// the result alive to the end of the method.
void CPicShowDlg::ApplyDecode(std::shared_ptr<DecodeResult> result) {
    m_timers.KillTimer(ID_TIMER_PIC_DECODE);
    m_decodeRunning = false;
    m_decode.reset();
    PictureJob& job = *result->job;
    const bool current = m_currentJob == result->job;
    // A picture that is too large is reported as such however it was decoded; other failures take
    // error 5 or 6 by the mode recorded at the start.
    const int failure = result->picture.tooLarge ? kPicErrTooLarge
                        : result->threaded       ? kPicErrThreadDecode
                                                 : kPicErrDecode;
    // A picture the user has moved away from is decoded again when it is shown. A job that is
    // being downloaded again meanwhile keeps the status its worker gives it.
    job.ChangeStatusFrom(kPicDownloaded,
                         !result->ok ? kPicFailed
                         : current   ? kPicShown
                                     : kPicDownloaded,
                         result->ok ? kPicErrNone : failure);
    // m_decodeRunning is already cleared, so the job that waited can start its own decode from
    // here.
    if (!current) return DecodeWaitingJob();
    m_picture->Apply(std::move(result->picture));
    // Read back from the job rather than assumed, as the change above does nothing when the job
    // had left "downloaded".
    m_showState = job.State();
    ShowCurrent(m_showState, isVisible());
}

// The current job may have come while another was decoded: it is decoded now.
void CPicShowDlg::DecodeWaitingJob() {
    if (m_currentJob && m_currentJob->State() == kPicDownloaded)
        ShowCurrent(kPicDownloaded, isVisible());
}

void CPicShowDlg::OnTimer(std::uint32_t id) {
    // Killing the timer first makes it fire once per decode.
    m_timers.KillTimer(id);
    if (id != ID_TIMER_PIC_DECODE || !m_decodeRunning || !m_decode) return;
    // Given up: the thread keeps running into its own result, which nobody applies any more.
    const PictureJobPtr job = m_decode->job;
    // With m_decode empty, the message of the late thread matches nothing. The job was copied out
    // before, as it is still needed below, and a new decode may start while the old thread runs
    // on.
    m_decode.reset();
    m_decodeRunning = false;
    job->ChangeStatusFrom(kPicDownloaded, kPicFailed,
                          kPicErrDecodeTimeout);  // unless downloaded again meanwhile
    if (m_currentJob != job) return DecodeWaitingJob();
    m_showState = job->State();
    ShowCurrent(m_showState, isVisible());
}

// Prefers the main window's frame, then the primary screen without its panels, then a fixed size,
// so the layout has a rectangle to work with even when no screen is known.
QRect CPicShowDlg::MainRect() const {
    if (m_mainWindow) return m_mainWindow->frameGeometry();
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

// Used for the window's label and for the status bar. A failure shows the job's error number, or 0
// without a job, and two errors get words as well. Downloaded and shown pictures give an empty
// text.
QString CPicShowDlg::StatusText(int state) const {
    if (state == kPicQueued || state == kPicReceiving) return QString::fromUtf8("正在下载...");
    if (state == kPicFailed || state == kPicNone) {
        const int error = m_currentJob ? m_currentJob->Error() : 0;
        QString text = QString::fromUtf8("无法显示(%1)").arg(error);
        if (error == kPicErrTooLarge) text += QString::fromUtf8(" 图片太大");
        if (error == kPicErrCertificate) text += LoadLangQString(kCertificateRefusedText);
        return text;
    }
    return {};
}

// Keeps the last 24 characters, since the end of a URL is where a file name usually stands.
QString CPicShowDlg::UrlTail() const {
    if (!m_currentJob) return {};
    const QString url = QString::fromStdString(m_currentJob->Url());
    return url.size() > 24 ? url.right(24) : url;
}

// Lasts until the next layout: ShowCurrent clears the caption, and in the popup it also writes the
// name label anew.
void CPicShowDlg::ShowNotice(const QString& text) {
    if (m_showState == kPicShown && m_picture->isVisible())
        m_picture->SetCaption(text);
    else
        m_nameLabel->setText(text);
}

// Back to the popup at the geometry ToggleZoomMode saved on entering zoom. It does nothing in
// popup mode, so callers need not check first.
void CPicShowDlg::LeaveZoom() {
    if (m_zoomMode == kPicZoomPopup) return;
    m_zoomMode = kPicZoomPopup;
    m_panned = false;
    if (m_savedGeometry.isValid()) setGeometry(m_savedGeometry);
}

// Draws the given state. With keep the window's corner stays where it is, otherwise the popup is
// placed from the cursor. m_layoutBusy stops a nested call made while the window is being changed,
// so each return after it is set must clear it again, or the viewer would not redraw any more.
void CPicShowDlg::ShowCurrent(int state, bool keep) {
    if (m_layoutBusy) return;
    m_layoutBusy = true;
    // A new layout forgets the end-of-list warnings, so wrapping round needs two presses again.
    m_warnedAtStart = m_warnedAtEnd = false;
    int b = state;
    // A downloaded file is not laid out yet: the window stays as it is until ApplyDecode or the
    // time-out calls back. If another decode is running, this is skipped and the bar shows the
    // file name with an empty status.
    if (!m_decodeRunning && m_currentJob && b == kPicDownloaded && !m_picPath.empty()) {
        DecodeCurrent();  // shown when the decode ends
        m_layoutBusy = false;
        return;
    }
    const QPoint cursor = m_cursorPos();
    // A popup under the cursor stays in place, so it does not jump away while the user clicks its
    // buttons or turns the wheel.
    if (m_zoomMode == kPicZoomPopup && isVisible() && frameGeometry().contains(cursor)) keep = true;
    QPoint corner = keep ? pos() : cursor;
    QSize size(kPopupWidth, kPopupBarHeight);
    // Zoom modes show decoded pictures only. With nothing to show the window returns to the popup,
    // and the code below then follows the popup path; for other states the zoomed window is left
    // as it is.
    if (m_zoomMode != kPicZoomPopup) {
        if (b == kPicNone)
            LeaveZoom();
        else if (b != kPicShown) {
            m_layoutBusy = false;
            return;
        }
    }
    const bool noBorder = g_options.PicNoBorder;
    if (m_currentJob && !(b == kPicShown && noBorder))
        m_buttons[kInfo]->setToolTip(QString::fromStdString(m_currentJob->Title()));
    const QString name = QString::fromStdString(GetFileNamePart(m_picPath));
    m_picture->SetCaption({});
    // Without a job there is nothing to show, whatever state was passed in.
    if (!m_currentJob) {
        m_picPath.clear();
        b = kPicNone;
    } else if (g_options.PicTip && b == kPicShown) {
        m_picture->SetToolTipText(name + " - " + QString::fromStdString(m_currentJob->Title()));
    }
    const bool several = g_picJobs.Size() > 1;
    m_buttons[kPrev]->setEnabled(several);
    m_buttons[kNext]->setEnabled(several);
    const bool fileButtons = b == kPicShown && !noBorder;
    for (int i : {kSave, kOpen}) {
        m_buttons[i]->setVisible(fileButtons);
        m_buttons[i]->setEnabled(fileButtons);
    }
    // The zoom modes fit the picture to the window, while the popup fits the window to the
    // picture. In actual size the rectangle is computed anew unless the user has panned; otherwise
    // the layout would undo PanPicture's move.
    if (b == kPicShown) {
        m_statusLabel->hide();
        const QSize natural = m_picture->GetPictureSize();
        if (m_zoomMode == kPicZoomFit)
            m_picRect = ZoomLayout(natural, this->size(), true);
        else if (m_zoomMode == kPicZoomActual) {
            if (!m_panned) m_picRect = ZoomLayout(natural, this->size(), false);
        } else {
            const PopupGeometry g = PopupLayout(natural, MainRect().height(), noBorder);
            for (QPushButton* button : m_buttons)
                button->setVisible(!noBorder &&
                                   (button != m_buttons[kSave] && button != m_buttons[kOpen]
                                        ? true
                                        : fileButtons));
            m_nameLabel->setVisible(!noBorder);
            m_nameLabel->setText(name);
            m_picRect = g.picture;
            size = g.window;
        }
        m_picture->setGeometry(m_picRect);
        m_picture->show();
        // Relative to the picture widget itself, hence the origin at 0, 0 and not at m_picRect's
        // corner.
        m_picture->SetDestRect(QRect(QPoint(0, 0), m_picRect.size()));
        m_picture->Draw();
    } else {
        m_picture->hide();
        m_statusLabel->show();
        m_statusLabel->setText(StatusText(b));
        for (QPushButton* button : m_buttons)
            button->setVisible(button != m_buttons[kSave] && button != m_buttons[kOpen]);
        m_nameLabel->show();
        // A job with no local file yet is named by the end of its URL.
        m_nameLabel->setText(!name.isEmpty() ? name : UrlTail());
    }
    m_showState = b;
    // Only the popup is moved and sized here; a zoomed window keeps the screen geometry
    // ToggleZoomMode gave it. The buttons follow once the final width is known.
    if (m_zoomMode == kPicZoomPopup) {
        const QPoint placed = PlaceNearCursor(corner, MainRect(), keep, size, b == kPicShown);
        setGeometry(QRect(placed, size));
        PlaceButtons(size.width());
    }
    show();
    raise();
    m_layoutBusy = false;
}

void CPicShowDlg::ShowCurrentJob() {
    ShowCurrent(m_showState == 4 ? kPicNone : m_showState, false);
}

// Asking for the mode already in use returns to the popup; asking for the other zoom mode switches
// straight over. Only a shown picture can be zoomed.
void CPicShowDlg::ToggleZoomMode(int mode) {
    if (m_showState != kPicShown) return;
    if (m_zoomMode == mode) {
        LeaveZoom();
    } else {
        // Saved only when coming from the popup. Saving again on a switch between fit and actual
        // size would store the full screen as the place to return to.
        if (m_zoomMode == kPicZoomPopup) m_savedGeometry = geometry();
        m_zoomMode = mode;
        m_panned = false;
        const QScreen* screen = QGuiApplication::screenAt(geometry().center());
        if (!screen) screen = QGuiApplication::primaryScreen();
        if (screen) setGeometry(screen->geometry());
        m_picture->hide();
    }
    ShowCurrent(kPicShown, false);
}

// Going past an end takes two presses. With 3 jobs at position 2, the first step forward gives
// candidate 3 and only shows the notice; the second goes to 0. A list of fewer than two jobs has
// nowhere to step.
void CPicShowDlg::Step(int direction) {
    const int count = g_picJobs.Size();
    if (count < 2 || m_currentPos < 0 || m_currentPos >= count) return;
    int candidate = m_currentPos + direction;
    if (candidate < 0 || candidate >= count) {
        bool& warned = direction > 0 ? m_warnedAtEnd : m_warnedAtStart;
        if (!warned) {
            ShowNotice(QString::fromUtf8(direction > 0 ? "已经到了最后, 再按一次跳到开始"
                                                       : "已经到了开始, 再按一次跳到最后"));
            warned = true;
            return;
        }
        warned = false;
        candidate = direction > 0 ? 0 : count - 1;
    }
    if (m_zoomMode != kPicZoomPopup) {
        const int start = candidate;
        // In zoom, jobs without a finished file are skipped. Adding count keeps the remainder from
        // going negative: from 0 backwards in a list of 3, (0 - 1 + 3) % 3 is 2. Back at the start
        // nothing fits, and the current picture stays.
        while (!Shown(g_picJobs.At(candidate)->State())) {
            candidate = (candidate + direction + count) % count;
            if (candidate == start) return;
        }
    }
    SetCurrent(candidate);
    const int state = StateToShow(*m_currentJob);
    m_panned = false;
    ShowCurrent(state, true);
}

void CPicShowDlg::OnNextPic() { Step(1); }
void CPicShowDlg::OnPrevPic() { Step(-1); }

// dx and dy move the picture, not the view. An unchanged rectangle ends here without a redraw;
// m_panned must be set before ShowCurrent, which would otherwise compute the rectangle anew.
void CPicShowDlg::PanPicture(int dx, int dy) {
    if (m_zoomMode != kPicZoomActual || m_showState != kPicShown) return;
    const QRect moved = PanRect(m_picRect, dx, dy, size());
    if (moved == m_picRect) return;
    m_picRect = moved;
    m_panned = true;
    ShowCurrent(kPicShown, true);
}

// Refuses while the job is queued or receiving, or while any decode is awaited. Afterwards the
// same position is shown again, unless it now lies past the end: deleting position 2 of 3 leaves 2
// jobs and goes to 0.
void CPicShowDlg::DeleteCurrent() {
    if (!m_currentJob || m_currentPos < 0) return;
    const int state = m_currentJob->State();
    if (state == kPicQueued || state == kPicReceiving || m_decodeRunning) return;
    int display = kPicNone;
    if (m_currentPos >= g_picJobs.Size()) return;
    g_picJobs.Remove(m_currentPos);
    const int count = g_picJobs.Size();
    if (m_currentPos >= count && count > 0) {
        m_currentPos = 0;
        // In zoom, position 0 may hold a job with no picture, so the first one that can be shown
        // is taken; if there is none, the viewer leaves zoom and uses 0 after all.
        if (m_zoomMode != kPicZoomPopup) {
            m_currentPos = -1;
            for (int i = 0; i < count && m_currentPos < 0; ++i)
                if (Shown(g_picJobs.At(i)->State())) m_currentPos = i;
            if (m_currentPos < 0) {
                LeaveZoom();
                m_currentPos = 0;
            }
        }
    }
    if (count == 0) m_currentPos = -1;
    SetCurrent(m_currentPos);
    if (m_currentJob) {
        display = StateToShow(*m_currentJob);
    } else {
        // The list is empty, so the picture still held by the widget is released too.
        m_picture->Unload();
    }
    ShowCurrent(display, true);
}

// Adds the cached file's extension when the target does not contain it: for "a.jpg" the target "b"
// becomes "b.jpg", and "b.png" becomes "b.png.jpg". An empty target, a cached file that is gone or
// a failed copy gives false.
bool CPicShowDlg::SavePictureCopy(const std::string& cached, std::string target) {
    const std::string name = GetFileNamePart(cached);
    const std::size_t dot = name.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    if (target.empty() || !QFile::exists(QString::fromStdString(cached))) return false;
    if (!extension.empty() && target.find(extension) == std::string::npos) target += extension;
    // QFile::copy never replaces an existing file.
    return QFile::copy(QString::fromStdString(cached), QString::fromStdString(target));
}

void CPicShowDlg::OnSavePic() {
    if (m_showState != kPicShown) return;
    const QString suggested = QString::fromStdString(GetFileNamePart(m_picPath));
    const QString target = QFileDialog::getSaveFileName(
        this, QString(), suggested, GbkToQString(LoadLangString(kPictureFilter)));
    if (!target.isEmpty()) SavePictureCopy(m_picPath, target.toStdString());
}

void CPicShowDlg::OnOpenPic() {
    // Only a picture that decoded goes to the desktop's opener: a failed download may be anything.
    if (m_showState != kPicShown || m_picPath.empty()) return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(m_picPath)));
    OnHidePic();
}

void CPicShowDlg::OnHidePic() {
    // The keyboard goes back to the main window, as it does when the desktop's active window
    // goes; left without, the session would neither get keys nor follow the mouse.
    const bool hadKeyboard = isActiveWindow();
    hide();
    LeaveZoom();
    if (hadKeyboard && m_mainWindow && m_mainWindow->isVisible()) m_mainWindow->activateWindow();
}

// Acts by the job's present state: a finished picture goes to the info hook if Python is enabled
// and a hook is set, a failed job is downloaded again, and one still queued or receiving is left
// alone.
void CPicShowDlg::OnPicInfo() {
    if (!m_currentJob) return;
    m_showState = m_currentJob->State();
    if (Shown(m_showState)) {
        if (g_options.EnablePython && m_pictureInfo && !m_picPath.empty()) m_pictureInfo(m_picPath);
    } else if (m_showState == kPicFailed) {
        StartPicDownload(m_currentJob);
        m_showState = m_currentJob->State();
        ShowCurrent(m_showState, false);
    }
}

void CPicShowDlg::CopyPicUrl() {
    if (!m_currentJob) return;
    // At most 300 bytes are copied. The notice depends on reading the clipboard back, so a
    // clipboard that did not take the text is reported as a failure.
    std::string url = m_currentJob->Url().substr(0, 300);
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard) clipboard->setText(QString::fromLatin1(url.c_str()));
    ShowNotice(clipboard && clipboard->text() == QString::fromLatin1(url.c_str())
                   ? QStringLiteral("url copied")
                   : QStringLiteral("copy url failed"));
}

void CPicShowDlg::keyPressEvent(QKeyEvent* event) {
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool keypad = event->modifiers() & Qt::KeypadModifier;
    const int step = ctrl ? 100 : 20;
    const int big = 1 << 20;
    switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_PageUp:
    case Qt::Key_L:
    case Qt::Key_P: OnPrevPic(); break;
    case Qt::Key_Space:
    case Qt::Key_PageDown:
    case Qt::Key_N: OnNextPic(); break;
    // The digits 9, 3 and 0 act only from the keypad, where they share keys with PgUp, PgDn and
    // Ins; from the main row they go on to QDialog.
    case Qt::Key_9:
        if (!keypad) return QDialog::keyPressEvent(event);
        OnPrevPic();
        break;
    case Qt::Key_3:
        if (!keypad) return QDialog::keyPressEvent(event);
        OnNextPic();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Plus:
    case Qt::Key_Equal: ToggleZoomMode(kPicZoomFit); break;
    case Qt::Key_Slash: ToggleZoomMode(kPicZoomActual); break;
    // Left moves the picture to the right, which brings its left part into view; the other arrows
    // work the same way.
    case Qt::Key_Left: PanPicture(step, 0); break;
    case Qt::Key_Right: PanPicture(-step, 0); break;
    case Qt::Key_Up: PanPicture(0, step); break;
    case Qt::Key_Down: PanPicture(0, -step); break;
    case Qt::Key_Home: ctrl ? PanPicture(big, 0) : PanPicture(0, big); break;
    case Qt::Key_End: ctrl ? PanPicture(-big, 0) : PanPicture(0, -big); break;
    case Qt::Key_Insert:
    case Qt::Key_S: OnSavePic(); break;
    case Qt::Key_0:
        if (!keypad) return QDialog::keyPressEvent(event);
        OnSavePic();
        break;
    case Qt::Key_Delete:
    case Qt::Key_D: DeleteCurrent(); break;
    case Qt::Key_8:
    case Qt::Key_O:
    case Qt::Key_Asterisk: OnOpenPic(); break;
    case Qt::Key_C: CopyPicUrl(); break;
    case Qt::Key_I:
    case Qt::Key_R: OnPicInfo(); break;
    case Qt::Key_X:
    case Qt::Key_Backslash:
    // Handled here so that Escape goes through OnHidePic, which leaves zoom and returns the
    // keyboard, and not through QDialog's own reject.
    case Qt::Key_Escape: OnHidePic(); break;
    default: QDialog::keyPressEvent(event); return;
    }
    // A panned position outlives only the panning keys; after another handled key the next layout
    // in actual size computes the rectangle anew.
    m_panned = m_panned && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right ||
                            event->key() == Qt::Key_Up || event->key() == Qt::Key_Down ||
                            event->key() == Qt::Key_Home || event->key() == Qt::Key_End);
    event->accept();
}

// Keeps the starting point, the picture's rectangle and the cursor's offset in the window, from
// which the moves are reckoned. Whether this is a click or a drag is decided later by m_moved.
void CPicShowDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QDialog::mousePressEvent(event);
    m_pressPoint = event->globalPosition().toPoint();
    m_pressRect = m_picRect;
    m_dragOffset = m_pressPoint - pos();
    m_buttonDown = true;
    m_moved = false;
}

void CPicShowDlg::mouseMoveEvent(QMouseEvent* event) {
    if (!m_buttonDown) return;
    const QPoint now = event->globalPosition().toPoint();
    // Less than 3 pixels of movement still counts as a click. Once past that the drag goes on,
    // even if the cursor comes back to its start.
    if ((now - m_pressPoint).manhattanLength() < 3 && !m_moved) return;
    m_moved = true;
    if (m_zoomMode == kPicZoomActual && m_showState == kPicShown) {
        setCursor(Qt::ClosedHandCursor);
        if (g_options.PicDrag) {
            const QPoint d = now - m_pressPoint;
            // d is the whole distance since the press, so each move starts again from the
            // rectangle at the press. Moves of 10 and then 15 pixels in total end at 15, not 25.
            m_picRect = m_pressRect;
            PanPicture(d.x(), d.y());
        }
    } else if (m_zoomMode == kPicZoomPopup) {
        move(now - m_dragOffset);  // the whole window is its caption
    }
}

// A click toggles the fitted zoom. With PicDrag off, a drag in actual size did not move the
// picture on the way, so the whole distance is applied here at once.
void CPicShowDlg::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_buttonDown)
        return QDialog::mouseReleaseEvent(event);
    m_buttonDown = false;
    unsetCursor();
    const QPoint d = event->globalPosition().toPoint() - m_pressPoint;
    if (!m_moved)
        ToggleZoomMode(kPicZoomFit);
    else if (m_zoomMode == kPicZoomActual && !g_options.PicDrag)
        PanPicture(d.x(), d.y());
}

void CPicShowDlg::wheelEvent(QWheelEvent* event) {
    if (event->angleDelta().y() <= 0)
        OnNextPic();
    else
        OnPrevPic();
}

// The key names in the texts are plain labels, not shortcuts; the keys themselves work through
// keyPressEvent. exec returns when the menu closes, so the menu can live on the stack.
void CPicShowDlg::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction(QString::fromUtf8("上一张(&P)  PgUp"), this, [this] { OnPrevPic(); });
    menu.addAction(QString::fromUtf8("下一张(&N)  PgDn"), this, [this] { OnNextPic(); });
    menu.addAction(QString::fromUtf8("保存(&S)       Ins"), this, [this] { OnSavePic(); });
    menu.addAction(QString::fromUtf8("打开(&O)       *"), this, [this] { OnOpenPic(); });
    menu.addAction(QString::fromUtf8("全屏/恢复(&M)  +"), this,
                   [this] { ToggleZoomMode(kPicZoomFit); });
    menu.addAction(QString::fromUtf8("放大/恢复(&Z)  /"), this,
                   [this] { ToggleZoomMode(kPicZoomActual); });
    menu.addAction(QString::fromUtf8("关闭(&C)"), this, [this] { OnHidePic(); });
    menu.exec(event->globalPos());
}

// False without a viewer or a URL, before a job is made. Otherwise the new job goes out with the
// message and must not be used here again; lParam 1 tells OnMessage to take ownership of it.
bool RequestPictureFromView(const std::string& url, const std::string& title) {
    if (!g_picShowDlg || url.empty()) return false;
    auto* job = new PictureJob;
    job->SetUrl(url);
    job->SetTitle(title);
    return PostOwnedMessage(g_picShowDlg, WM_PIC_JOB, reinterpret_cast<WPARAM>(job), 1,
                            DeleteWParam<PictureJob>);
}
