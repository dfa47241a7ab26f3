// The session socket: turns received chunks into the queue the view drains on WM_DATA_READY,
// opens the session at its first data, feeds the emulator, writes the capture file and the
// packet log, and owns Send, the one way every part of the program sends bytes to the host.
//
// The session view derives from CVexalSock (CProxySock is a virtual base), so the view IS the
// socket. Everything the socket needs from its view goes through the virtual hooks below; each
// has a default that works without any window, which is how the tests drive whole sessions.
//
// A view subclasses it like this:
//   class CVexalView : public QWidget, public CVexalSock, public CMsgTarget, public ITerminalHost,
//                      public IEmulatorObserver
//   and overrides at least HasView (true), ViewReady (m_started && m_initialised), Emulator
//   (&m_emu), Site (&m_site), ReplayMode, EscText, PostDataReady (PostMessage WM_DATA_READY to
//   itself) and the reports (ReportSessionOpened / ReportSessionClosed / CloseWindow ...).
//   Its WM_DATA_READY handler calls OnDataCome(); its WM_RESOLVE_DONE handler calls
//   HandleResolveDone(wParam) (set m_notifyWnd to the view; without it the answer is acted on
//   directly); its IEmulatorObserver::OnChunkDone calls OnEmulatorChunkDone().
//   To connect: m_nawsWidth/m_nawsHeight/m_termType, SetTarget(host, port), SetupProxy(site),
//   then Create() + ConnectProxy() / ConnectHost(), or CreateSocketForHost() + ConnectAddrInfo()
//   for an IPv6 site; a false result is reported with OnConnectError(GetLastError(), "").
#pragma once

#include "session/core/LoginPromptTable.h"
#include "session/core/Options.h"
#include "session/net/ProxySock.h"
#include "session/net/TypedSecrets.h"

#include <QDateTime>

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

class CAnsiEmulator;
struct SiteRecord;

// Seconds without a send while a session window is active (the screen lock counts them); every
// send through CVexalSock::Send sets it back to 0.
extern int g_idleSeconds;

struct ReceiveChunk {
    std::string data;  // the bytes; data()[size()] is always a terminating zero
    // Text of the program's own (screen clear, error screen) that waited for the emulator:
    // fed in its turn, but neither received, counted nor captured.
    bool local = false;
    int length() const { return static_cast<int>(data.size()); }
};

class CVexalSock : public virtual CProxySock, public LoginReplyChannel {
public:
    static constexpr const char* kPacketLogPath = "temp/ansilog.vxt";  // under the program folder
    static constexpr int kMarkerMaxBody = 100;
    // Received bytes waiting for the emulator (a paused screen). Past this the socket is not
    // read: the host is held back by TCP and nothing is lost.
    static constexpr std::size_t kMaxQueuedBytes = 1 << 20;

    CVexalSock();
    ~CVexalSock() override;

    // ---- state read and set by other parts of the program ----
    LoginPromptTable* m_extraPrompts = nullptr;  // offered every received chunk (batch sender)
    std::int64_t m_bytesReceived = 0;
    std::uint8_t m_replyPending = 0;  // automation set it before sending
    std::uint8_t m_awaitingData = 0;  // a user command sent bytes and waits
    std::string m_captureFile;        // empty when none
    std::deque<ReceiveChunk> m_recvQueue;
    std::string m_data;  // the chunk being fed now
    int m_len = 0;
    int m_capturing = 0;
    std::int64_t m_bytesSent = 0;
    QDateTime m_connectTime;  // 1978-08-16 00:00 means "never"
    // Why the session ended, in the words of whoever ended it (plink's fatal error), for the
    // close report; empty when nobody said. Cleared when a session opens.
    std::string m_closeReason;

    // ---- the session ----
    // Proxy settings from the site record (kind 0 turns the proxy off).
    void SetupProxy(const SiteRecord& site);
    // Sends bytes to the host (plink's input for SSH sessions, then -1): the bytes the socket
    // took. Nothing is sent for a length <= 0 or without a view.
    int Send(const char* data, int length, int flags = 0) override;
    int Send(std::string_view bytes) { return Send(bytes.data(), static_cast<int>(bytes.size())); }
    // The view's WM_DATA_READY handler: feeds queued chunks while the emulator is idle.
    void OnDataCome();
    // Drops the connection at the user's request: "已断开" on the screen.
    void Disconnect();
    // Starts (on) or stops capturing received bytes into a file. When the file cannot be
    // created, ReportCaptureError tells the user, capture stays off and the result is false.
    bool SetCaptureFile(bool on, const std::string& path);
    // The emulator finished a chunk: post WM_DATA_READY when more are queued, finish a close
    // that waited for it.
    void OnEmulatorChunkDone();
    // SSH sessions: a chunk read from plink joins the receive path like a socket chunk (packet
    // log, session open at the first one, queue, WM_DATA_READY).
    void ReceiveSshChunk(const char* data, int length);
    // SSH sessions: plink ended or the log-in was abandoned: the host-close handling.
    void CloseSshSession() { OnClose(0); }
    // The packet log's path, under the program folder.
    static std::string PacketLogPath();
    // Empties the packet log at a connect when it is on (ReportCaptureError when it cannot be
    // written: a link, a FIFO, no room).
    void StartPacketLog();
    // The close report was held back until the emulator took every received byte.
    bool ClosePending() const { return m_closePending; }
    // The receive queue holds as much as it may; reading waits until the emulator takes some.
    bool ReceiveQueueFull() const;

    // The report on the session screen (the text, else "不能连接服务器！"; the reason on a line
    // of its own) and in the status pane (the code and the reason).
    void OnConnectError(int code, const std::string& text, const std::string& reason) override;
    using CProxySock::OnConnectError;

    // What the host's latest text says of a password prompt (one of the site's log-in table,
    // or plink's): while one is asked, what is sent is kept out of the packet log and the
    // capture file, up to the line end that answers it.
    using PasswordPrompt = LoginReplyChannel::PasswordPrompt;
    void NotePasswordPrompt(PasswordPrompt news) override;

protected:
    void OnConnect(int error) override;
    void OnReceive(int error) override;
    void OnClose(int error) override;
    void OnOutOfBandData(int error) override { CAsyncSocket::OnOutOfBandData(error); }
    void OnSessionOpen();

    // What the user types while logging in: what of it the packet log and the capture keep.
    CTypedSecrets m_typedSecrets;

    // ---- hooks into the view: safe defaults for a socket without a window ----
    virtual bool HasView() const { return false; }
    // The view has been started and initialised (m_started && m_initialised).
    virtual bool ViewReady() const { return HasView(); }
    virtual CAnsiEmulator* Emulator() { return nullptr; }
    // The view's site copy (auto-login, proxy table, display conversion).
    virtual SiteRecord* Site() { return nullptr; }
    virtual int ReplayMode() const { return 0; }
    // The view's Esc text (site key "ESCChar"): the replay marker's prefix.
    virtual std::string EscText() const { return "\x1b"; }
    virtual int TermWidth() const { return m_nawsWidth; }
    virtual int TermHeight() const { return m_nawsHeight; }
    // Post WM_DATA_READY to the view. Without a view: feed at once.
    virtual void PostDataReady() { OnDataCome(); }
    // WM_SESSION_OPENED to the parent frame.
    virtual void ReportSessionOpened() {}
    // WM_SESSION_CLOSED (session serial) to the main window.
    virtual void ReportSessionClosed() {}
    // WM_CLOSE to the parent frame.
    virtual void CloseWindow() {}
    virtual void RefreshLayout() {}
    virtual void SetPageState(int state) { (void)state; }
    // Script events "OnSessionOpen" and "OnDataCome" with the session serial.
    virtual void FireScriptEvent(const char* name) { (void)name; }
    // WM_CHAT_TEXT to the main frame (chat helper).
    virtual void ForwardReceivedText(const char* data, int length) { (void)data, (void)length; }
    // After a chunk was fed: the message check on page state 10.
    virtual void OnChunkFed() {}
    // A send on the user's behalf resets the idle counters.
    virtual void OnUserSend() {}
    // The receive queue has room again after it was full: reading goes on.
    virtual void OnReceiveRoom() { ResumeReceive(); }
    // True (and OnReceiveRoom follows later) when the queue is full and nothing may be read now.
    bool HoldWhenFull();
    // A send: counted, the idle counts reset, the packet log and the capture's replay marker
    // written. Send does it for what it sends; bytes that leave another way (the SSH account
    // typed into plink) come here with any secret already masked.
    void RecordSend(const char* data, int length);
    // SSH through plink.
    virtual bool SshRunning() const { return false; }
    virtual void WriteToPlink(const char* data, int length) { (void)data, (void)length; }
    virtual void StopSsh() {}
    // Options the socket reads.
    virtual bool PacketLogOn() const;
    virtual bool SiteReportOn() const;
    // The option tree's session-only flag for the one-word close report.
    virtual bool SimpleCloseReport() const { return g_simpleCloseReport; }
    // The capture file or the packet log could not be created (GBK path); the view may show a
    // message box.
    virtual void ReportCaptureError(const std::string& path);
    // The log-in matcher over a received chunk; data has room for a terminator after length.
    virtual void MatchLoginTable(LoginPromptTable& table, char* data, int length, bool allowAll);

    // CProxySock hooks. What the connection itself sends (telnet answers, the proxy dialogue)
    // is nobody's typing.
    int SendSession(const char* data, int length) override;
    void LogReceived(const char* data, int length) override;
    void OfferProxyPrompts(char* data, int length) override;

private:
    void FinishClose();
    void TryFinishClose();
    void FeedCopy(const std::string& text);
    void ShowCloseReport();
    void WritePacketLog(const char* tag, const char* data, int length);
    void AppendCapture(const char* data, std::size_t length);
    void AppendReplayMarker(const char* data, int length);
    void ReleaseReceiveHold();
    // The bytes with every secret the session knows (site and proxy passwords, the proxy's
    // Basic credentials) replaced by '*', for the log and the capture file.
    std::string MaskSecrets(const char* data, std::size_t length);
    // What is recorded of a send: while a password prompt is asked every byte before the line
    // end becomes '*' (the line end ends the prompt); what the user types while logging in is
    // hidden as m_typedSecrets says; then the known secrets are masked.
    std::string RecordedBytes(const char* data, int length);
    // The site's log-in marker in received text: the host is past its log-in screens.
    void WatchLoginEnd(const char* data, int length);

    bool m_closePending = false;
    bool m_passwordAsked = false;
    bool m_sessionSend = false;  // SendSession is sending
    bool m_receiveHeld = false;  // a receive was refused because the queue was full
};
