// The session's SSH log-in: plink started on pipes, its output joining the receive queue like
// telnet data, and its log-in prompts answered from the site or the account question.
#include "session/term/SshLogin.h"
#include "session/term/VexalSession.h"

#include "session/core/Charset.h"
#include "session/core/LangStrings.h"
#include "session/core/Options.h"
#include "session/core/ProgramPaths.h"
#include "session/core/TextHelpers.h"

#include <unistd.h>

#include <algorithm>

namespace {

// A private folder for each start, so that two windows never share a saved session.
std::string NewPlinkFolder() {
    static int serial = 0;
    return TempFolder() + "ssh-" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
}

std::string HostKeyFile() { return g_programDir + "user/sshhostkeys"; }

constexpr int kHostKeyNotKeptText = 61900;

}  // namespace

int CVexalSession::AskUserPass(std::string& user, std::string& password, int& askState) {
    if (s_askUserPassHook) return s_askUserPassHook(user, password, askState);
    emit accountWanted(user, password, askState);
    return CPlinkLogin::kAnswerLater;
}

int CSshLogin::Ask(std::string& user, std::string& password, int& askState) {
    return m_session.AskUserPass(user, password, askState);
}

bool CSshLogin::Start() {
    m_session.PrepareSession();
    m_session.ShowConnectingScreen();

    Stop();
    m_running = false;
    m_held = false;
    m_login.Reset();
    m_fatal.Reset();
    m_closing = false;
    m_hostKeyLossTold = false;
    const SiteRecord& site = m_session.m_site;
    if (site.m_autoLoginOn) {
        if (m_session.m_sshBbs) {
            m_login.m_user = g_options.SSHbbsAccount;
            m_login.m_password = g_options.SSHbbsAccount;
        } else {
            m_login.m_user = std::string(site.User());
            m_login.m_password = std::string(site.Password());
        }
    }
    // plink never asks "login as": without a user name in its saved session it logs in as the
    // local account. So the account question comes before plink starts, and the name the user
    // gives goes into the session; the password answers plink's first prompt.
    if (!m_login.m_user.empty()) return Launch();
    const int answer =
        m_login.AskUserPass([this](std::string& user, std::string& password, int& state) {
            return Ask(user, password, state);
        });
    return answer == CPlinkLogin::kAnswerLater || StartWithAccount(answer);
}

bool CSshLogin::StartWithAccount(int answer) {
    if (answer == CPlinkLogin::AskUseTexts && !m_login.m_user.empty()) return Launch();
    constexpr int kDisconnectText = 61256;  // "已断开"
    m_session.OnConnectError(0, LoadLangString(kDisconnectText));
    return false;
}

bool CSshLogin::Launch() {
    const SiteRecord& site = m_session.m_site;
    PlinkSessionValues values;
    values.host = std::string(site.Host());
    values.port = static_cast<int>(site.m_port);
    values.termType = m_session.m_termType;
    values.user = m_login.m_user;
    values.termWidth = m_session.m_termWidth;
    values.termHeight = m_session.m_termHeight;
    values.proxyType = site.m_proxyType;
    values.proxyHost = std::string(FieldText(site.m_proxyHost));
    values.proxyPort = static_cast<int>(site.m_proxyPort);
    values.proxyUser = std::string(FieldText(site.m_proxyUser));
    values.proxyPassword = std::string(FieldText(site.m_proxyPassword));

    m_session.StartPacketLog();
    m_session.m_typedSecrets.HideAll();
    std::string error;
    const std::string program = g_options.Plink.empty() ? "plink" : g_options.Plink;
    if (!m_plink.Start(program, NewPlinkFolder(), HostKeyFile(), values, &m_session, error)) {
        emit m_session.startFailed(QString::fromUtf8("create plink process error!") + "\n" +
                                   QString::fromLocal8Bit(error.c_str()));
        m_session.OnConnectError(0, "");
        return false;
    }
    m_running = true;
    m_session.m_started = 1;
    m_session.m_emu.SetLevel(site.m_display.m_termMode);
    emit m_session.titleChanged(GbkToQString(site.Name()));
    return true;
}

void CSshLogin::Stop() {
    emit m_session.accountWithdrawn();
    m_running = false;
    m_plink.Stop();
}

void CSshLogin::Answered(int answer, const std::string& user, const std::string& password,
                         int askState) {
    m_login.m_askState = askState;
    if (answer == CPlinkLogin::AskUseTexts) {
        m_login.m_user = user;
        m_login.m_password = password;
    }
    if (!m_login.Waiting()) {
        StartWithAccount(answer);
        return;
    }
    DoLoginAction(m_login.Answer(answer));
    if (m_running) PostMessage(&m_session, WM_PLINK_DATA, 0);
}

// plink says why it gives up on a line of its own ("FATAL ERROR: Connection refused"); the close
// report repeats it, as the line itself may have scrolled away by then. True when the output
// completes that line.
bool CSshLogin::NoteCloseReason(std::string_view output) {
    const bool ended = m_fatal.Take(output);
    if (!m_fatal.Reason().empty()) m_session.m_closeReason = m_fatal.Reason();
    return ended;
}

void CSshLogin::OnReceiveRoom() {
    if (!m_held) return;
    m_held = false;
    PostMessage(&m_session, WM_PLINK_DATA, 0);
}

void CSshLogin::OnPlinkData(WPARAM which) {
    if (which != 0) {
        // plink's closing words may have ended the session already; plink's own end, queued
        // meanwhile, must not end it a second time.
        if (!m_running) return;
        // What plink wrote before it ended is shown before the session closes (its queue is
        // bounded, so this is a bounded amount even when the screen was held).
        const std::string rest = m_plink.TakeOutput();
        const std::string shownRest = m_login.ShowableText(rest);
        m_session.ReceiveSshChunk(shownRest.data(), static_cast<int>(shownRest.size()));
        NoteCloseReason(rest);
        KeepHostKeys();
        m_held = false;
        m_running = false;
        m_session.CloseSshSession();
        return;
    }
    // An open account question holds plink's output as well: the prompt it answers comes first.
    if (m_login.Waiting()) return;
    // A paused screen: plink's output stays in its bounded queue, which holds plink back.
    if (m_session.HoldWhenFull()) {
        m_held = true;
        return;
    }
    std::string chunk = m_plink.TakeOutput();
    if (chunk.empty()) return;
    const std::string shown = m_login.ShowableText(chunk);
    m_session.ReceiveSshChunk(shown.data(), static_cast<int>(shown.size()));
    // The rest of plink's fatal error: the session ends once the whole line is on the screen.
    const bool fatalLineEnded = NoteCloseReason(chunk);
    if (m_closing) {
        if (fatalLineEnded) m_session.CloseSshSession();
        return;
    }

    SiteRecord& site = m_session.m_site;
    const bool bbsSite = site.m_siteType != SiteTelnet;
    const std::string& flag = bbsSite ? g_options.LoginFlag : g_options.LoginFlag1;
    auto ask = [this](std::string& user, std::string& password, int& state) {
        return Ask(user, password, state);
    };
    const CPlinkLogin::Action action = m_login.HandleChunk(chunk, bbsSite, flag, ask);
    // Also when the user declined the question and types the password into the session.
    if (m_login.m_passwordPrompt) m_session.NotePasswordPrompt(CVexalSock::PasswordPrompt::Asked);
    // The host-key question comes before plink's session is open.
    if (m_session.m_typedSecrets.HidingAll()) KeepHostKeys();
    NoteSshSessionOpen(chunk);
    if (action == CPlinkLogin::Action::None) {
        chunk.push_back('\0');
        m_session.MatchLoginTable(site.m_autoLogin, chunk.data(),
                                  static_cast<int>(chunk.size() - 1), site.m_autoLoginOn != 0);
    }
    DoLoginAction(action);
}

// plink's own words (the host-key question, its prompts) carry no escape sequence; the host's
// first screen does, or at least its log-in marker. From then on the host's own log-in is
// watched as on a telnet site.
void CSshLogin::NoteSshSessionOpen(std::string_view chunk) {
    CTypedSecrets& secrets = m_session.m_typedSecrets;
    if (m_login.m_loggedIn)
        secrets.LoginOver();
    else if (secrets.HidingAll() && chunk.find('\x1b') != std::string_view::npos)
        secrets.StartLogin();
}

void CSshLogin::KeepHostKeys() {
    std::string error;
    if (m_plink.KeepNewHostKeys(error) || m_hostKeyLossTold) return;
    m_hostKeyLossTold = true;
    emit m_session.userTold(LoadLangQString(kHostKeyNotKeptText) +
                            QString::fromLocal8Bit(error.c_str()));
}

void CSshLogin::DoLoginAction(CPlinkLogin::Action action) {
    // The account goes straight to plink; the log and the capture's marker see only stars for
    // the password (and, before plink's session is open, for everything else).
    auto typeLine = [this](const std::string& text, bool secret) {
        std::string line = text + "\n";
        m_plink.Write(line.data(), line.size());
        if (secret) std::fill(line.begin(), line.end() - 1, '*');
        m_session.RecordSend(line.data(), static_cast<int>(line.size()));
    };
    switch (action) {
    case CPlinkLogin::Action::SendUser: typeLine(m_login.m_user, false); break;
    case CPlinkLogin::Action::SendPassword: typeLine(m_login.m_password, true); break;
    case CPlinkLogin::Action::Close:
        // A fatal error still arriving ends the session with its last piece, or with plink.
        if (m_fatal.Open())
            m_closing = true;
        else
            m_session.CloseSshSession();
        break;
    default: break;
    }
}
