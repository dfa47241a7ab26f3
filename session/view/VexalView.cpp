// The view object: creation, tear-down, messages, timers and the emulator's host side.
#include "session/view/VexalView.h"

#include "session/core/Options.h"
#include "session/core/PageStates.h"
#include "session/core/TextHelpers.h"
#include "session/core/StatusText.h"

#include <QApplication>
#include <QCursor>
#include <QWindow>
#include <QPainter>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <tuple>

namespace {

// What the view writes in place of ESC in the sequences it builds, by "ESCChar".
const char* const kEscTexts[3] = {"\x1b", "\x1b\x1b", "\x15"};

}  // namespace

std::function<bool(const CVexalView*)> CVexalView::s_isActiveView;
std::function<bool(const char*, int)> CVexalView::s_scriptEvent;

const char* CVexalView::EscTextFor(int index) {
    return kEscTexts[index >= 0 && index <= 2 ? index : 0];
}

CVexalView::CVexalView(const SiteRecord& site, QWidget* parent)
    : QWidget(parent), m_sock(*this), m_emu(this, this), m_site(site), m_escText(kEscTexts[0]),
      m_timers([this](std::uint32_t id) { OnTimer(id); }) {
    m_notifyWnd = this;
    m_popEditDlg = g_options.PopEditDlgWhenEdit ? 1 : 0;
    setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAcceptDrops(true);  // text dropped on the view goes to the address box
    StartBlinkTimer();
    StartScriptTimer();
    m_emu.SetRunMatcher([this](std::string_view run) { MatchAutoLogin(run); });
    m_emu.SetPageStateSource([this] { return PageState(); });
    ApplySiteToEmulator();
    m_initialised = 1;  // the back buffer is made when the view is first painted
}

CVexalView::~CVexalView() {
    // The editor saves its text through this view: it goes while the view is still whole.
    delete m_editDlg;
    m_editDlg = nullptr;
    StopSsh();
    m_timers.KillAll();
    if (g_captureView == this) {
        g_captureView = nullptr;
        g_captureOn = 0;
    }
    m_msgDlg = nullptr;
    m_notifyWnd = nullptr;
    CloseConnection();
}

bool CVexalView::IsOnline() const { return m_connected != 0; }

int CVexalView::PageState() const {
    if (m_replayMode != 0 || !m_connected) return 0;
    return static_cast<int>(m_status.m_state);
}

void CVexalView::CloseSession() {
    const bool wasOnline = m_connected != 0;
    StopSsh();
    m_timers.KillAll();
    if (g_captureView == this) StopCapture();
    CloseConnection();
    // A window closed online (by the user, or with the program at exit) closes its session.
    if (wasOnline) ReportSessionClosed();
}

// ---- messages and timers ----

LRESULT CVexalView::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    switch (msg) {
    case WM_DATA_READY:
        m_feedingReceived = true;
        OnDataCome();
        m_feedingReceived = false;
        return 0;
    case WM_PLINK_DATA: OnPlinkData(wParam); return 0;
    case WM_RESOLVE_DONE: HandleResolveDone(wParam); return 0;
    case WM_COMMAND: return OnCommand(static_cast<int>(wParam)) ? 1 : 0;
    default: return 0;
    }
}

void CVexalView::OnTimer(std::uint32_t id) {
    switch (id) {
    case ID_TIMER_BLINK: OnBlinkTimer(); break;
    case ID_TIMER_SCRIPT: OnScriptTimer(); break;
    case ID_TIMER_HOVER: OnHoverTimer(); break;
    case ID_TIMER_RESUME:
        m_timers.KillTimer(id);
        m_emu.OnResumeTimer();
        break;
    case ID_TIMER_ZMODEM:
        m_timers.KillTimer(id);
        m_emu.OnZmodemTimer();
        break;
    default: break;
    }
}

// Every Timer seconds: the script's timer event, then, once the session has been quiet for
// IdleTime seconds, the script's "antiIdle" hook in place of the anti-idle text; a script
// without that hook leaves the text to be sent as usual. Only a send resets the count, so a
// hook that sends nothing is called again on the next tick. The keep-alive is no user
// activity: the screen lock's idle count is put back afterwards.
void CVexalView::OnScriptTimer() {
    if (!m_connected || m_replayMode) {
        m_timers.KillTimer(ID_TIMER_SCRIPT);  // started again when a session opens
        return;
    }
    FireScriptEvent("OnTimer");
    m_idleTicks += g_options.Timer;
    if (!g_options.AntiIdle || m_idleTicks < g_options.IdleTime) return;
    const int programIdle = s_programIdleSeconds ? *s_programIdleSeconds : 0;
    // The hook answers false when scripting is off or the script lacks it.
    if (!(s_scriptEvent && s_scriptEvent("antiIdle", m_sessionId))) {
        const std::string text = UnescapeUserString(g_options.AntiIdleStr);
        CVexalSock::Send(text.data(), static_cast<int>(text.size()), 0);
    }
    if (s_programIdleSeconds) *s_programIdleSeconds = programIdle;
}

bool CVexalView::OnCommand(int id) {
    switch (id) {
    case ID_GREY_PALETTE: ToggleGreyPalette(); return true;
    case ID_SCROLL_PAGE_UP:
    case ID_SCROLL_PAGE_DOWN: return true;  // bound but always disabled: there is no scroll-back
    default: return OnViewCommand(id);
    }
}

// ---- window events ----

void CVexalView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    RefreshLayout(0);
}

void CVexalView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    m_hasFocus = 1;
    StartBlinkTimer();
}

void CVexalView::focusOutEvent(QFocusEvent* event) {
    m_hasFocus = 0;
    HideIpLocationTip();
    ShowMouseCursor(true);
    QWidget::focusOutEvent(event);
}

void CVexalView::leaveEvent(QEvent* event) {
    // Onto the IP pop-up itself the pointer still reads the address: the pop-up's own leave
    // decides.
    if (!PointerOnIpTip()) OnPointerLeft();
    QWidget::leaveEvent(event);
}

void CVexalView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Shown, the view is painted afresh, and so it is whenever its window is exposed.
    if (QWindow* handle = window()->windowHandle()) handle->installEventFilter(this);
    HidePicture(PictureHide::ViewRepainted);
}

bool CVexalView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Leave && watched == m_ipTip) {
        // Back over the view the hover decides where the pointer is; anywhere else the
        // address has been left.
        const QPoint at = mapFromGlobal(QCursor::pos());
        if (rect().contains(at))
            OnSetCursor(at, true);
        else
            OnPointerLeft();
    } else if (watched == window()->windowHandle()) {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            HidePicture(PictureHide::ViewRepainted);
        } else if (event->type() == QEvent::Enter || event->type() == QEvent::MouseMove) {
            if (const auto* pointer = dynamic_cast<const QSinglePointEvent*>(event))
                m_pointerSeen = pointer->globalPosition().toPoint();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CVexalView::hideEvent(QHideEvent* event) {
    HideIpLocationTip();
    m_painter.LetBufferGoLater();
    QWidget::hideEvent(event);
}

// ---- emulator host ----

void CVexalView::Beep() { QApplication::beep(); }

void CVexalView::MatchAutoLogin(std::string_view run) {
    // The run has been through the display conversion already.
    std::string copy(run);
    copy.push_back('\0');
    m_site.m_autoLogin.MatchAndReply(copy.data(), static_cast<int>(run.size()), this,
                                     m_site.m_autoLoginOn != 0);
}

void CVexalView::RecognizePage() {
    const auto page = [this] {
        return std::tuple(m_status.m_state, m_status.m_subState, m_status.m_digestEntryIsFile);
    };
    const auto before = page();
    m_status.AfterChunk();
    if (page() != before) emit pageChanged();
}

void CVexalView::AfterChunk(ScreenDamage& damage) {
    const EmulatorSettings& settings = m_emu.Settings();
    const TermRect hotBefore = HotRect();
    if (damage.readPage) RecognizePage();
    if (damage.settled) UpdateCursorShape();
    const TermRect hotNow = HotRect();
    if (!(hotBefore == hotNow)) {
        if (!hotBefore.IsEmpty()) {
            damage.Add(hotBefore.top, hotBefore.bottom);
            m_emu.MarkLinesDirty(hotBefore.top, hotBefore.bottom);
        }
        if (!hotNow.IsEmpty()) damage.Add(hotNow.top, hotNow.bottom);
    }
    int selTop = 0, selBottom = 0;
    if (!settings.selectStay && SelectionRows(selTop, selBottom)) {
        damage.Add(selTop, selBottom);
        ClearSelection();
    }
    if (settings.showIpAuto && PageState() != PageEditor) {
        // Rows whose marks the chunk took away are painted again, marked afresh or not.
        int restoredFrom = 0, restoredTo = 0;
        if (settings.bakAutoIp && m_emu.RestoredRows(restoredFrom, restoredTo))
            damage.Add(restoredFrom, restoredTo);
        MarkIpLocations(damage.from, damage.to, false);
    }
}

TermRect CVexalView::HotRect() const {
    return TermRect{m_hotRect[0], m_hotRect[1], m_hotRect[2], m_hotRect[3]};
}

bool CVexalView::SelectionRows(int& top, int& bottom) const {
    if (m_selection.Empty()) return false;
    top = m_selection.TopRow();
    bottom = m_selection.BottomRow();
    return true;
}

void CVexalView::ClearSelection() {
    if (m_selection.Cleared()) return;
    int top = 0, bottom = 0;
    const bool rows = SelectionRows(top, bottom);
    m_selection.Clear();
    if (rows) RepaintRect(0, top, m_termWidth, bottom);
}

bool CVexalView::IsActiveSession() const { return !s_isActiveView || s_isActiveView(this); }

void CVexalView::SetStatusText(int pane, const std::string& text) {
    if (pane == kPaneConnection) {
        m_connectionStatus = text;
        if (!IsActiveSession()) return;
    }
    ::SetStatusText(pane, text);
}

void CVexalView::ShowConnectionStatus(const std::string& text) {
    SetStatusText(kPaneConnection, text);
}

void CVexalView::ShowSessionPanes() {
    StartBlinkTimer();  // called whenever the view becomes the active one
    ::SetStatusText(kPaneConnection, m_connectionStatus);
    if (m_emu.IsScreenReady()) UpdateCursorPane();
}

void CVexalView::OnChunkDone(bool ownCopy) {
    (void)ownCopy;
    OnEmulatorChunkDone();
}

// ---- socket part hooks ----

void CVexalView::ReportSessionOpened() {
    StartScriptTimer();
    emit sessionOpened();
}

// Both timers keep their phase when they already run: a tick is never put off by a restart.
void CVexalView::StartBlinkTimer() {
    if (!m_timers.IsSet(ID_TIMER_BLINK))
        m_timers.SetTimer(ID_TIMER_BLINK, std::max(1, g_options.BlinkTimeOut));
}

void CVexalView::StartScriptTimer() {
    if (g_options.Timer > 0 && !m_timers.IsSet(ID_TIMER_SCRIPT))
        m_timers.SetTimer(ID_TIMER_SCRIPT, g_options.Timer * 1000);
}

void CVexalView::ReportSessionClosed() { emit sessionClosed(); }

void CVexalView::FireScriptEvent(const char* name) {
    if (s_scriptEvent) s_scriptEvent(name, m_sessionId);
}

void CVexalView::ShowEditDlg(bool show) {
    m_editDlgShown = show ? 1 : 0;
    if (!m_editDlg && show && s_createEditDlg) m_editDlg = s_createEditDlg(this);
    if (m_editDlg) m_editDlg->setVisible(show);
}
