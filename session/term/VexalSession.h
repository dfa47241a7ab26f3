// One BBS session without its window: the connection (it is the session socket, whose
// CProxySock base is virtual), plink and the SSH log-in, the emulator with its screen, the page
// recogniser and the session's own copy of the site record. It needs no widget: a session runs
// headless, and a window attaches to it to show it.
//
// What the session tells its window goes out as the signals below (repaint rows, bell, title,
// the dialogs to open). The session is its emulator's observer: after each parse pass it reads
// the page and lets the attached window (ISessionWindow, none while no window is attached) do
// its share before the rows are repainted.
//
//   CVexalSession session(site);
//   session.AttachView(window, handle);       // the window's after-pass step and its handle
//   session.Connect();                       // or session.OpenCaptureFile(path)
//   ... session.Reconnect(shift, ctrl) while it is offline, session.EndSession() at the end.
#pragma once

#include "platform/Messages.h"
#include "platform/Timers.h"
#include "session/core/SiteRecord.h"
#include "session/emu/AnsiEmulator.h"
#include "session/net/VexalSock.h"
#include "session/term/SshLogin.h"

#include "session/page/ViewStatus.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class CVexalSession;

// The share of each parse pass's after-step that belongs to the window showing the session. The
// session calls it synchronously, before the pass's rows are repainted, so that rows it changes
// are painted with the rest.
class ISessionWindow {
public:
    virtual ~ISessionWindow() = default;
    // The rows of the window's hot area before the page is read (empty: none).
    virtual TermRect HotRows() const = 0;
    // After the page was read: the pointer, the hot area, the selection and the IP marks
    // follow the new screen; rows these change join the damage.
    virtual void FollowPass(ScreenDamage& damage, TermRect hotBefore) = 0;
    // The screen was erased.
    virtual void OnScreenErased() = 0;
};

// One capture of received bytes runs at a time, program-wide.
extern int g_captureOn;
extern CVexalSession* g_captureSession;
// The capture command ("拷贝TCP包到文件"): stops the running capture on the session that runs
// it (whichever window is active), or starts one on the active session into path. Nothing
// while the active session replays. Returns the new g_captureOn.
int ToggleCapture(CVexalSession* activeSession, const std::string& path);

class CVexalSession : public QObject,
                      public CVexalSock,
                      public ITerminalHost,
                      public IPageStateHost,
                      public CMsgTarget {
    Q_OBJECT

public:
    explicit CVexalSession(const SiteRecord& site = SiteRecord(), QObject* parent = nullptr);
    ~CVexalSession() override;
    CVexalSession(const CVexalSession&) = delete;
    CVexalSession& operator=(const CVexalSession&) = delete;

    // The window that shows the session: its after-pass step (null: none) and the handle that
    // WM_NEW_MAIL and WM_BBS_MESSAGE carry for it.
    void AttachView(ISessionWindow* window, std::uintptr_t handle);

    // ---- state read and set by other parts of the program ----
    CScreenOverlay m_overlay;  // what the program writes over the host's screen
    CAnsiEmulator m_emu;
    CViewSTatus m_status;
    SiteRecord m_site;
    char m_enterKey[2] = {'\r', 0};
    const char* m_escText;  // one of the three Esc texts ("ESCChar")
    int m_escChar = 0;
    int m_sessionId = -1;
    std::uint8_t m_paused = 0;
    std::uint8_t m_quickConnect = 0;
    std::uint8_t m_isIpv6 = 0;
    int m_siteKind = 1;
    std::uint8_t m_sshBbs = 0;
    int m_replayMode = 0;  // 0 live, 2 feeding a capture file, 1 after
    std::uint8_t m_started = 0;
    int m_loginCount = 0;
    std::uint8_t m_bsIsDel = 1;
    std::uint8_t m_httpUpload = 0;
    std::uint8_t m_editDlgShown = 0;
    std::uint8_t m_popEditDlg = 1;
    int m_idleTicks = 0;
    std::int16_t m_termWidth = 80;
    std::int16_t m_termHeight = 24;
    int m_maxHistLine = 24;
    // Parse passes that drew on the bottom row (where many pages draw their last element).
    std::uint32_t m_bottomRowPasses = 0;
    // m_termType (site key "TermType") is the socket part's, which sends it in negotiation.

    // The Esc text for an "ESCChar" value (out-of-range values give a single ESC).
    static const char* EscTextFor(int index);
    // The script host's event hooks ("OnSessionOpen", "OnDataCome", "OnTimer", "antiIdle") by
    // name with the session serial; true when the user's script has the hook and it ran.
    // Unset: no scripting.
    static std::function<bool(const char* name, int sessionId)> s_scriptEvent;
    // Tests answer the account question through this; unset: the window asks.
    static inline std::function<int(std::string&, std::string&, int&)> s_askUserPassHook;

    // ---- the session ----
    // The per-site keys the session reads (full: also those that only a new connection takes).
    void LoadSiteOptions(bool full);
    // The site's and the program's options as the emulator reads them.
    void ApplySiteToEmulator();
    // Options changed while the session runs reach the emulator and the page recogniser.
    void ApplyProgramOptions();
    void Connect();
    // shift and ctrl toggle the copy's auto-login and SSH flags.
    void Reconnect(bool shift, bool ctrl);
    void OpenCaptureFile(const std::string& path);
    void CaptureToFile(bool on, const std::string& path);
    // Stops this session's capture and forgets it as the capturing session.
    void StopCapture();
    void ShowConnectingScreen();
    // Ends the connection, plink and the capture; a session that was online reports its close.
    void EndSession();
    bool StartSsh() { return m_ssh.Start(); }
    void StopSsh() override { m_ssh.Stop(); }
    CSshLogin& Ssh() { return m_ssh; }
    const CSshLogin& Ssh() const { return m_ssh; }
    // 0, 1 or 2 from the test hook; else the window is asked (accountWanted) and the answer
    // is CPlinkLogin::kAnswerLater: CSshLogin::Answered goes on.
    int AskUserPass(std::string& user, std::string& password, int& askState);
    void TellWhenMappingIsMissing();
    // Binds the recogniser to this session (connect, reconnect, SSH start, replay).
    void AttachPageState();
    // The received chunks are being fed (a received screen is painted at display pace).
    bool FeedingReceived() const { return m_feedingReceived; }

    // ---- what the session does after the emulator's passes ----
    void MatchAutoLogin(std::string_view run);
    void RecognizePage();
    // Each parse pass's after-step: the window's hot rows are taken, the page is read, then
    // the window follows; only ever widens the damage.
    void AfterPass(ScreenDamage& damage);
    int PageState() const;

    // ---- messages ----
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    QObject* MsgObject() override { return this; }

    // ---- terminal host ----
    bool IsOnline() const override;
    int ReplayMode() const override { return m_replayMode; }
    bool IsPaused() const override { return m_paused != 0; }
    void SetPaused(bool paused) override { m_paused = paused ? 1 : 0; }
    void SetTimer(std::uint32_t id, int ms) override { m_timers.SetTimer(id, ms); }
    void Beep() override { emit bell(); }
    // The emulator's own answers go through the socket's Send like everything else.
    int Send(const char* bytes, int length) override { return CVexalSock::Send(bytes, length, 0); }
    void RepaintRows(int from, int to) override { emit rowsChanged(from, to); }

    // ---- page-state recogniser host ----
    int SiteKind() const override { return m_site.m_siteType; }
    bool HttpUpload() const override { return m_httpUpload != 0; }
    int SessionId() const override { return m_sessionId; }
    std::uintptr_t ViewHandle() const override { return m_viewHandle; }
    bool PopEditDlg() const override { return m_popEditDlg != 0; }
    void SetPopEditDlg(bool on) override { m_popEditDlg = on ? 1 : 0; }
    bool EditDlgShown() const override { return m_editDlgShown != 0; }
    // Shows or hides the article editor and keeps m_editDlgShown with it.
    void ShowEditDlg(bool show) override;
    void OpenUploadDlg() override { emit uploadPageShown(); }
    void SetStatusText(int pane, const std::string& text) override {
        emit statusTextChanged(pane, text);
    }
    void ShowConnectionStatus(const std::string& text) override;

    // ---- socket part hooks ----
    bool HasView() const override { return true; }
    bool ViewReady() const override { return m_started != 0; }
    CAnsiEmulator* Emulator() override { return &m_emu; }
    SiteRecord* Site() override { return &m_site; }
    std::string EscText() const override { return m_escText; }
    int TermWidth() const override { return m_termWidth; }
    int TermHeight() const override { return m_termHeight; }
    void PostDataReady() override { PostMessage(this, WM_DATA_READY); }
    void ReportSessionOpened() override { emit sessionOpened(); }
    void ReportSessionClosed() override { emit sessionClosed(); }
    void CloseWindow() override { emit closeRequested(); }
    void RefreshLayout() override { emit layoutWanted(); }
    void SetPageState(int state) override { m_status.m_state = state; }
    void FireScriptEvent(const char* name) override;
    void OnUserSend() override { m_idleTicks = 0; }
    void ForwardReceivedText(const char* data, int length) override;
    void OnChunkFed() override { emit chunkFed(); }
    void OnReceiveRoom() override;
    bool SshRunning() const override { return m_ssh.Running(); }
    void WriteToPlink(const char* d, int n) override { m_ssh.Write(d, n); }

signals:
    void titleChanged(const QString& title);
    void closeRequested();
    void sessionOpened();
    void sessionClosed();
    // The recogniser read another page, sub-state or digest entry kind: the commands that
    // depend on the page may change their state.
    void pageChanged();
    // Screen rows from..to changed (the emulator's repaint).
    void rowsChanged(int from, int to);
    void bell();
    // The session opened or the program's own screen comes: the window lays itself out anew.
    void layoutWanted();
    // The per-site keys were read again: the window reads its own (fonts) with them.
    void siteOptionsLoaded();
    void statusTextChanged(int pane, const std::string& text);
    // A chunk was fed to the emulator (the window handles a captured message).
    void chunkFed();
    // A warning for a box of its own that waits for nobody.
    void userTold(const QString& text);
    // plink could not start: a warning the user answers before anything goes on.
    void startFailed(const QString& text);
    // The account of an SSH log-in is asked (the answer goes to CSshLogin::Answered), and an
    // open question no longer stands.
    void accountWanted(const std::string& user, const std::string& password, int askState);
    void accountWithdrawn();
    void editorShown(bool show);
    // The attachment-upload page is on the screen.
    void uploadPageShown();

private:
    friend class CSshLogin;
    // What the emulator reports reaches the session through this.
    class EmulatorObserver final : public IEmulatorObserver {
    public:
        explicit EmulatorObserver(CVexalSession& session) : m_session(session) {}
        void OnRowsChanged(ScreenDamage& damage) override { m_session.AfterPass(damage); }
        void OnScreenErased() override;
        void SetStatusText(int pane, const std::string& text) override {
            m_session.SetStatusText(pane, text);
        }
        void OnChunkDone(bool /*ownCopy*/) override { m_session.OnEmulatorChunkDone(); }

    private:
        CVexalSession& m_session;
    };
    void OnTimer(std::uint32_t id);
    void StartConnection();
    void PrepareSession();

    CTimerTable m_timers;
    CSshLogin m_ssh;
    EmulatorObserver m_observer{*this};
    ISessionWindow* m_window = nullptr;
    std::uintptr_t m_viewHandle = 0;
    bool m_feedingReceived = false;  // the receive queue is being fed
};
