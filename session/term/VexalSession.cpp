// The session object: creation, tear-down, messages, timers and the hooks of its socket, its
// emulator and its page recogniser.
#include "session/term/VexalSession.h"

#include "session/core/Options.h"
#include "session/core/StatusText.h"

#include <tuple>

int g_captureOn = 0;
CVexalSession* g_captureSession = nullptr;

namespace {

// What the session writes in place of ESC in the sequences it builds, by "ESCChar".
const char* const kEscTexts[3] = {"\x1b", "\x1b\x1b", "\x15"};

}  // namespace

std::function<bool(const char*, int)> CVexalSession::s_scriptEvent;

const char* CVexalSession::EscTextFor(int index) {
    return kEscTexts[index >= 0 && index <= 2 ? index : 0];
}

CVexalSession::CVexalSession(const SiteRecord& site, QObject* parent)
    : QObject(parent), m_emu(this, nullptr), m_site(site), m_escText(kEscTexts[0]),
      m_timers([this](std::uint32_t id) { OnTimer(id); }), m_ssh(*this) {
    m_notifyWnd = this;
    m_emu.SetObserver(&m_observer);
    m_popEditDlg = g_options.PopEditDlgWhenEdit ? 1 : 0;
    // What the emulator asks of its session while it parses: the log-in table sees every text
    // run, and the article-title reader knows the page.
    m_emu.SetRunMatcher([this](std::string_view run) { MatchAutoLogin(run); });
    m_emu.SetPageStateSource([this] { return PageState(); });
    m_emu.SetOverlay(&m_overlay);
    ApplySiteToEmulator();
}

CVexalSession::~CVexalSession() {
    StopSsh();
    m_timers.KillAll();
    if (g_captureSession == this) {
        g_captureSession = nullptr;
        g_captureOn = 0;
    }
    m_notifyWnd = nullptr;
    CloseConnection();
    // The observer goes before the emulator.
    m_emu.SetObserver(nullptr);
}

void CVexalSession::AttachView(ISessionWindow* window, std::uintptr_t handle) {
    m_window = window;
    m_viewHandle = handle;
}

bool CVexalSession::IsOnline() const { return m_connected != 0; }

int CVexalSession::PageState() const {
    if (m_replayMode != 0 || !m_connected) return 0;
    return static_cast<int>(m_status.m_state);
}

void CVexalSession::EndSession() {
    const bool wasOnline = m_connected != 0;
    StopSsh();
    m_timers.KillAll();
    if (g_captureSession == this) StopCapture();
    CloseConnection();
    // A window closed online (by the user, or with the program at exit) closes its session.
    if (wasOnline) ReportSessionClosed();
}

// ---- messages and timers ----

LRESULT CVexalSession::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    switch (msg) {
    case WM_DATA_READY:
        m_feedingReceived = true;
        OnDataCome();
        m_feedingReceived = false;
        return 0;
    case WM_PLINK_DATA: m_ssh.OnPlinkData(wParam); return 0;
    case WM_RESOLVE_DONE: HandleResolveDone(wParam); return 0;
    default: return 0;
    }
}

void CVexalSession::OnTimer(std::uint32_t id) {
    switch (id) {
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

// ---- what the session does after the emulator's passes ----

void CVexalSession::MatchAutoLogin(std::string_view run) {
    // The run has been through the display conversion already.
    std::string copy(run);
    copy.push_back('\0');
    m_site.m_autoLogin.MatchAndReply(copy.data(), static_cast<int>(run.size()), this,
                                     m_site.m_autoLoginOn != 0);
}

void CVexalSession::RecognizePage() {
    const auto page = [this] {
        return std::tuple(m_status.m_state, m_status.m_subState, m_status.m_digestEntryIsFile);
    };
    const auto before = page();
    m_status.AfterChunk();
    if (page() != before) emit pageChanged();
}

void CVexalSession::AfterPass(ScreenDamage& damage) {
    const TermRect hotBefore = m_window ? m_window->HotRows() : TermRect{};
    if (damage.to >= m_termHeight - 1) ++m_bottomRowPasses;
    if (damage.readPage) RecognizePage();
    if (m_window) m_window->FollowPass(damage, hotBefore);
}

void CVexalSession::EmulatorObserver::OnScreenErased() {
    if (m_session.m_window) m_session.m_window->OnScreenErased();
}

// ---- hooks ----

void CVexalSession::ShowConnectionStatus(const std::string& text) {
    SetStatusText(kPaneConnection, text);
}

void CVexalSession::FireScriptEvent(const char* name) {
    if (s_scriptEvent) s_scriptEvent(name, m_sessionId);
}

void CVexalSession::ShowEditDlg(bool show) {
    m_editDlgShown = show ? 1 : 0;
    emit editorShown(show);
}

void CVexalSession::ForwardReceivedText(const char* data, int length) {
    // The chunk being fed is terminated by the socket part; the handler reads it at once.
    if (!g_pageStateHooks.mainFrame || length <= 0) return;
    SendMessage(g_pageStateHooks.mainFrame, WM_CHAT_TEXT, static_cast<WPARAM>(length / 50),
                reinterpret_cast<LPARAM>(data));
}

void CVexalSession::OnReceiveRoom() {
    CVexalSock::OnReceiveRoom();
    m_ssh.OnReceiveRoom();
}
