// The view object: creation, tear-down, messages, timers and its share of the session's
// after-pass step.
#include "session/view/VexalView.h"

#include "session/core/Options.h"
#include "session/core/PageStates.h"
#include "session/core/TextHelpers.h"
#include "session/core/StatusText.h"

#include <QCursor>
#include <QWindow>
#include <QPainter>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QResizeEvent>

std::function<bool(const CVexalView*)> CVexalView::s_isActiveView;

CVexalView::CVexalView(const SiteRecord& site, QWidget* parent)
    : CVexalView(std::make_unique<CVexalSession>(site), parent) {}

CVexalView::CVexalView(std::unique_ptr<CVexalSession> session, QWidget* parent)
    : QWidget(parent), m_session(std::move(session)), m_sock(*m_session), m_emu(m_session->m_emu),
      m_status(m_session->m_status), m_site(m_session->m_site),
      m_timers([this](std::uint32_t id) { OnTimer(id); }) {
    m_session->AttachView(&m_sessionWindow, ViewHandle());
    FollowSession();
    setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAcceptDrops(true);  // text dropped on the view goes to the address box
    StartBlinkTimer();
    StartScriptTimer();
    m_initialised = 1;  // the back buffer is made when the view is first painted
}

CVexalView::~CVexalView() {
    // The editor saves its text through this view: it goes while the view is still whole.
    delete m_editDlg;
    m_editDlg = nullptr;
    DismissAccountDialog();
    // The session ends after the view's members: from here on it tells the view nothing.
    disconnect(m_session.get(), nullptr, this, nullptr);
    m_session->AttachView(nullptr, 0);
    m_timers.KillAll();
    m_msgDlg = nullptr;
}

void CVexalView::CloseSession() {
    m_timers.KillAll();
    m_session->EndSession();
}

// ---- messages and timers ----

LRESULT CVexalView::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_COMMAND: return OnCommand(static_cast<int>(wParam)) ? 1 : 0;
    // The session's own messages (tests hand them to the view).
    default: return m_session->OnMessage(msg, wParam, lParam);
    }
}

void CVexalView::OnTimer(std::uint32_t id) {
    switch (id) {
    case ID_TIMER_BLINK: OnBlinkTimer(); break;
    case ID_TIMER_SCRIPT: OnScriptTimer(); break;
    case ID_TIMER_HOVER: OnHoverTimer(); break;
    default: break;
    }
}

// Every Timer seconds: the script's timer event, then, once the session has been quiet for
// IdleTime seconds, the script's "antiIdle" hook in place of the anti-idle text; a script
// without that hook leaves the text to be sent as usual. Only a send resets the count, so a
// hook that sends nothing is called again on the next tick. The keep-alive is no user
// activity: the screen lock's idle count is put back afterwards.
void CVexalView::OnScriptTimer() {
    if (!m_session->IsOnline() || m_session->m_replayMode) {
        m_timers.KillTimer(ID_TIMER_SCRIPT);  // started again when a session opens
        return;
    }
    m_session->FireScriptEvent("OnTimer");
    int& idleTicks = m_session->m_idleTicks;
    idleTicks += g_options.Timer;
    if (!g_options.AntiIdle || idleTicks < g_options.IdleTime) return;
    const int programIdle = s_programIdleSeconds ? *s_programIdleSeconds : 0;
    // The hook answers false when scripting is off or the script lacks it.
    const auto& scriptEvent = CVexalSession::s_scriptEvent;
    if (!(scriptEvent && scriptEvent("antiIdle", m_session->m_sessionId))) {
        const std::string text = UnescapeUserString(g_options.AntiIdleStr);
        m_sock.Send(text.data(), static_cast<int>(text.size()), 0);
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

// ---- the session's after-pass step ----

void CVexalView::FollowPass(ScreenDamage& damage, TermRect hotBefore) {
    const EmulatorSettings& settings = m_emu.Settings();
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
        if (settings.bakAutoIp && m_emu.Overlay()->RestoredRows(restoredFrom, restoredTo))
            damage.Add(restoredFrom, restoredTo);
        MarkIpLocations(damage.from, damage.to, false);
    }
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
    if (rows) RepaintRect(0, top, m_session->m_termWidth, bottom);
}

bool CVexalView::IsActiveSession() const { return !s_isActiveView || s_isActiveView(this); }

void CVexalView::SetStatusText(int pane, const std::string& text) {
    if (pane == kPaneConnection) {
        m_session->m_connectionStatus = text;
        if (!IsActiveSession()) return;
    }
    ::SetStatusText(pane, text);
}

void CVexalView::ShowConnectionStatus(const std::string& text) {
    SetStatusText(kPaneConnection, text);
}

void CVexalView::ShowSessionPanes() {
    StartBlinkTimer();  // called whenever the view becomes the active one
    ::SetStatusText(kPaneConnection, m_session->m_connectionStatus);
    if (m_emu.IsScreenReady()) UpdateCursorPane();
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

QWidget* CVexalView::MakeEditDlg() {
    if (!m_editDlg && s_createEditDlg) m_editDlg = s_createEditDlg(this);
    return m_editDlg;
}

void CVexalView::ShowEditDlg(bool show) {
    if (show) MakeEditDlg();
    if (m_editDlg) m_editDlg->setVisible(show);
}
