// The view's SSH session: plink started on pipes, its output joining the receive queue like
// telnet data, and its log-in prompts answered from the site or the account dialog.
#include "session/view/VexalView.h"

#include "session/core/Charset.h"
#include "session/core/LangStrings.h"
#include "session/core/Options.h"
#include "session/core/ProgramPaths.h"
#include "session/core/TextHelpers.h"
#include "session/view/UserPassDlg.h"

#include <QMessageBox>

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

bool CVexalView::StartSsh() {
    PrepareSession();
    ShowConnectingScreen();

    StopSsh();
    m_plinkRunning = false;
    m_plinkHeld = false;
    m_plinkLogin.Reset();
    m_plinkFatal.Reset();
    m_plinkClosing = false;
    m_hostKeyLossTold = false;
    if (m_site.m_autoLoginOn) {
        if (m_sshBbs) {
            m_plinkLogin.m_user = g_options.SSHbbsAccount;
            m_plinkLogin.m_password = g_options.SSHbbsAccount;
        } else {
            m_plinkLogin.m_user = std::string(m_site.User());
            m_plinkLogin.m_password = std::string(m_site.Password());
        }
    }
    // plink never asks "login as": without a user name in its saved session it logs in as the
    // local account. So the account dialog comes before plink starts, and the name the user
    // gives goes into the session; the password answers plink's first prompt.
    if (!m_plinkLogin.m_user.empty()) return LaunchPlink();
    const int answer =
        m_plinkLogin.AskUserPass([this](std::string& user, std::string& password, int& state) {
            return AskUserPass(user, password, state);
        });
    return answer == CPlinkLogin::kAnswerLater || StartWithAccount(answer);
}

bool CVexalView::StartWithAccount(int answer) {
    m_sshAskState = m_plinkLogin.m_askState;
    if (answer == CPlinkLogin::AskUseTexts && !m_plinkLogin.m_user.empty()) return LaunchPlink();
    constexpr int kDisconnectText = 61256;  // "已断开"
    OnConnectError(0, LoadLangString(kDisconnectText));
    return false;
}

bool CVexalView::LaunchPlink() {
    PlinkSessionValues values;
    values.host = std::string(m_site.Host());
    values.port = static_cast<int>(m_site.m_port);
    values.termType = m_termType;
    values.user = m_plinkLogin.m_user;
    values.termWidth = m_termWidth;
    values.termHeight = m_termHeight;
    values.proxyType = m_site.m_proxyType;
    values.proxyHost = std::string(FieldText(m_site.m_proxyHost));
    values.proxyPort = static_cast<int>(m_site.m_proxyPort);
    values.proxyUser = std::string(FieldText(m_site.m_proxyUser));
    values.proxyPassword = std::string(FieldText(m_site.m_proxyPassword));

    StartPacketLog();
    m_typedSecrets.HideAll();
    std::string error;
    const std::string program = g_options.Plink.empty() ? "plink" : g_options.Plink;
    if (!m_plink.Start(program, NewPlinkFolder(), HostKeyFile(), values, this, error)) {
        QMessageBox::warning(this, QString(),
                             QString::fromUtf8("create plink process error!") + "\n" +
                                 QString::fromLocal8Bit(error.c_str()));
        OnConnectError(0, "");
        return false;
    }
    m_plinkRunning = true;
    m_started = 1;
    m_emu.SetLevel(m_site.m_display.m_termMode);
    emit titleChanged(GbkToQString(m_site.Name()));
    return true;
}

void CVexalView::StopSsh() {
    DismissAccountDialog();
    m_plinkRunning = false;
    m_plink.Stop();
}

int CVexalView::AskUserPass(std::string& user, std::string& password, int& askState) {
    if (s_askUserPassHook) return s_askUserPassHook(user, password, askState);
    DismissAccountDialog();
    auto* dlg = new CUserPassDlg(user, password, askState, this);
    m_accountDlg = dlg;
    connect(dlg, &QDialog::finished, this,
            [this, dlg](int result) { OnAccountDialogDone(dlg, result); });
    // A box this view put up (a host key not kept) is read first: the dialog opens once it is
    // closed, rather than over it.
    for (QMessageBox* box : findChildren<QMessageBox*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!box->isVisible()) continue;
        connect(
            box, &QDialog::finished, dlg, [dlg] { dlg->open(); }, Qt::QueuedConnection);
        return CPlinkLogin::kAnswerLater;
    }
    dlg->open();
    return CPlinkLogin::kAnswerLater;
}

// The answer goes to what asked: the start, or the plink prompt that waits; plink's output
// that waited with it is taken next.
void CVexalView::OnAccountDialogDone(CUserPassDlg* dlg, int result) {
    if (dlg != m_accountDlg) return;
    m_accountDlg = nullptr;
    dlg->deleteLater();
    m_plinkLogin.m_askState = dlg->AskState();
    const int answer = dlg->Abandoned()              ? CPlinkLogin::AskAbandoned
                       : result == QDialog::Accepted ? CPlinkLogin::AskUseTexts
                                                     : CPlinkLogin::AskCancelled;
    if (answer == CPlinkLogin::AskUseTexts) {
        m_plinkLogin.m_user = dlg->User();
        m_plinkLogin.m_password = dlg->Password();
    }
    if (!m_plinkLogin.Waiting()) {
        StartWithAccount(answer);
        return;
    }
    DoLoginAction(m_plinkLogin.Answer(answer));
    m_sshAskState = m_plinkLogin.m_askState;
    if (m_plinkRunning) PostMessage(this, WM_PLINK_DATA, 0);
}

// A dialog whose question no longer stands (plink ended, a new start, the view going) goes
// without an answer.
void CVexalView::DismissAccountDialog() {
    CUserPassDlg* dlg = m_accountDlg;
    if (!dlg) return;
    m_accountDlg = nullptr;
    dlg->hide();
    dlg->deleteLater();
}

// plink says why it gives up on a line of its own ("FATAL ERROR: Connection refused"); the close
// report repeats it, as the line itself may have scrolled away by then. True when the output
// completes that line.
bool CVexalView::NoteCloseReason(std::string_view output) {
    const bool ended = m_plinkFatal.Take(output);
    if (!m_plinkFatal.Reason().empty()) m_closeReason = m_plinkFatal.Reason();
    return ended;
}

// Reading resumes: plink's output that waited is taken now.
void CVexalView::OnReceiveRoom() {
    CVexalSock::OnReceiveRoom();
    if (!m_plinkHeld) return;
    m_plinkHeld = false;
    PostMessage(this, WM_PLINK_DATA, 0);
}

void CVexalView::OnPlinkData(WPARAM which) {
    if (which != 0) {
        // plink's closing words may have ended the session already; plink's own end, queued
        // meanwhile, must not end it a second time.
        if (!m_plinkRunning) return;
        // What plink wrote before it ended is shown before the session closes (its queue is
        // bounded, so this is a bounded amount even when the screen was held).
        const std::string rest = m_plink.TakeOutput();
        const std::string shownRest = m_plinkLogin.ShowableText(rest);
        ReceiveSshChunk(shownRest.data(), static_cast<int>(shownRest.size()));
        NoteCloseReason(rest);
        KeepHostKeys();
        m_plinkHeld = false;
        m_plinkRunning = false;
        CloseSshSession();
        return;
    }
    // An open account dialog holds plink's output as well: the prompt it answers comes first.
    if (m_plinkLogin.Waiting()) return;
    // A paused screen: plink's output stays in its bounded queue, which holds plink back.
    if (HoldWhenFull()) {
        m_plinkHeld = true;
        return;
    }
    std::string chunk = m_plink.TakeOutput();
    if (chunk.empty()) return;
    const std::string shown = m_plinkLogin.ShowableText(chunk);
    ReceiveSshChunk(shown.data(), static_cast<int>(shown.size()));
    // The rest of plink's fatal error: the session ends once the whole line is on the screen.
    const bool fatalLineEnded = NoteCloseReason(chunk);
    if (m_plinkClosing) {
        if (fatalLineEnded) CloseSshSession();
        return;
    }

    const bool bbsSite = m_site.m_siteType != SiteTelnet;
    const std::string& flag = bbsSite ? g_options.LoginFlag : g_options.LoginFlag1;
    auto ask = [this](std::string& user, std::string& password, int& state) {
        return AskUserPass(user, password, state);
    };
    const CPlinkLogin::Action action = m_plinkLogin.HandleChunk(chunk, bbsSite, flag, ask);
    // Also when the user declined the dialog and types the password into the session.
    if (m_plinkLogin.m_passwordPrompt) NotePasswordPrompt(PasswordPrompt::Asked);
    // The host-key question comes before plink's session is open.
    if (m_typedSecrets.HidingAll()) KeepHostKeys();
    NoteSshSessionOpen(chunk);
    if (action == CPlinkLogin::Action::None) {
        chunk.push_back('\0');
        MatchLoginTable(m_site.m_autoLogin, chunk.data(), static_cast<int>(chunk.size() - 1),
                        m_site.m_autoLoginOn != 0);
    }
    DoLoginAction(action);
    m_sshAskState = m_plinkLogin.m_askState;
}

// plink's own words (the host-key question, its prompts) carry no escape sequence; the host's
// first screen does, or at least its log-in marker. From then on the host's own log-in is
// watched as on a telnet site.
void CVexalView::NoteSshSessionOpen(std::string_view chunk) {
    if (m_plinkLogin.m_loggedIn)
        m_typedSecrets.LoginOver();
    else if (m_typedSecrets.HidingAll() && chunk.find('\x1b') != std::string_view::npos)
        m_typedSecrets.StartLogin();
}

void CVexalView::KeepHostKeys() {
    std::string error;
    if (m_plink.KeepNewHostKeys(error) || m_hostKeyLossTold) return;
    m_hostKeyLossTold = true;
    TellUser(LoadLangQString(kHostKeyNotKeptText) + QString::fromLocal8Bit(error.c_str()));
}

void CVexalView::DoLoginAction(CPlinkLogin::Action action) {
    // The account goes straight to plink; the log and the capture's marker see only stars for
    // the password (and, before plink's session is open, for everything else).
    auto typeLine = [this](const std::string& text, bool secret) {
        std::string line = text + "\n";
        m_plink.Write(line.data(), line.size());
        if (secret) std::fill(line.begin(), line.end() - 1, '*');
        RecordSend(line.data(), static_cast<int>(line.size()));
    };
    switch (action) {
    case CPlinkLogin::Action::SendUser: typeLine(m_plinkLogin.m_user, false); break;
    case CPlinkLogin::Action::SendPassword: typeLine(m_plinkLogin.m_password, true); break;
    case CPlinkLogin::Action::Close:
        // A fatal error still arriving ends the session with its last piece, or with plink.
        if (m_plinkFatal.Open())
            m_plinkClosing = true;
        else
            CloseSshSession();
        break;
    default: break;
    }
}
