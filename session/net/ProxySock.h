// The connection layer of a session: reaches the site directly (IPv4, a host name through the
// resolver thread, or IPv6) or through a telnet, SOCKS4, SOCKS5 or HTTP CONNECT proxy, reads
// the incoming bytes and, once the proxy dialogue is over, passes them through the telnet
// filter. The session socket CVexalSock derives from it virtually; the session view derives
// from CVexalSock, so every view is its session's socket.
#pragma once

#include "session/core/LoginPromptTable.h"
#include "platform/AsyncSocket.h"
#include "platform/Messages.h"
#include "platform/Timers.h"
#include "session/net/Resolver.h"
#include "session/net/TelnetFilter.h"

#include <netinet/in.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CProxySock : public CAsyncSocket {
public:
    // m_state
    static constexpr int kStateClosed = 0;     // closed, or connecting directly
    static constexpr int kStateProxy = 2;      // connected to the proxy, dialogue running
    static constexpr int kStateProxyDone = 4;  // the next received data switches to 5
    static constexpr int kStateSite = 5;       // connected to the site: telnet filter on
    // m_socksStep
    static constexpr int kSocksNone = 0, kSocksMethod = 1, kSocksAuth = 2, kSocksConnect = 4;
    // m_proxyType
    static constexpr int kProxyTelnet = 1, kProxySocks4 = 2, kProxySocks5 = 3, kProxyHttp = 4;
    static constexpr int kDefaultRecvBufLen = 40961;
    // How long a SOCKS or HTTP proxy may take to answer its hand-shake once it has accepted the
    // connection; a telnet proxy's dialogue is shown on the screen and has no limit.
    static constexpr int kHandshakeTimeoutMs = 20000;
    static constexpr std::uint32_t kHandshakeTimerId = 1;
    // String ids of the connection pane's words (the active language's texts).
    static constexpr int kConnectingText = 61242, kResolvingText = 61243, kConnectedText = 61244,
                         kDisconnectedText = 61245;

    CProxySock();
    ~CProxySock() override;

    // ---- connection data (set by the view before connecting) ----
    int m_proxyOn = 0;
    int m_proxyType = 0;
    int m_proxyPort = 0;
    std::string m_proxyHost;      // at most 99 bytes
    std::string m_proxyPassword;  // at most 255 bytes
    std::string m_proxyUser;      // at most 255 bytes; empty: no authentication
    LoginPromptTable m_proxyLogin;
    std::string m_proxyEndMarker;  // at most 99 bytes
    std::string m_targetHost;
    int m_targetPort = 0;
    // Receives WM_RESOLVE_DONE (the session view); without one the answer is acted on here.
    CMsgTarget* m_notifyWnd = nullptr;
    std::uint16_t m_nawsWidth = 80;
    std::uint16_t m_nawsHeight = 24;
    std::string m_termType = "vt100";
    int m_socksVersion = 5;

    // ---- state ----
    int m_state = kStateClosed;
    std::uint8_t m_resolved = 0;
    // Online: set when the session opens (its first data), cleared on close.
    int m_connected = 0;
    // What this connection last wrote to the connection pane, so that the pane can show it
    // again when its window becomes the active one.
    std::string m_connectionStatus;
    std::vector<ResolvedAddress> m_addrInfo;
    sockaddr_in m_resolvedAddr{};
    int m_socksStep = kSocksNone;
    int m_handshakeTimeoutMs = kHandshakeTimeoutMs;

    // ---- the chunk handed on by the last receive ----
    int m_recvLen = 0;
    int m_recvBufSize = kDefaultRecvBufLen;
    std::string m_current;

    // ---- set-up ----
    void SetProxy(int kind, std::string_view proxyHost, int proxyPort, std::string_view targetHost,
                  int targetPort);
    void UseSocks4() { m_socksVersion = 4; }
    void SetProxyAccount(std::string_view user, std::string_view password);
    // The target without a proxy.
    void SetTarget(std::string_view host, int port);

    // ---- connecting ----
    // Every host name is looked up on the resolver's thread; each step below that needs one
    // returns once the look-up has started and goes on when the answer arrives.
    //
    // Connects to the proxy when one is on and nothing is connected yet: an address at once,
    // a name once looked up (each of its addresses in turn). A failure is reported with
    // "连接代理服务器失败".
    bool ConnectProxy();
    // Direct IPv4 connect: a dotted address at once, else a name through the resolver thread.
    bool ConnectHost();
    // Connects to the address the resolver found.
    bool ConnectResolved();
    // The view's WM_RESOLVE_DONE handling: 0 connects to the found address, anything else is
    // the connect error "地址解析失败".
    void HandleResolveDone(WPARAM code);
    // IPv6: makes the socket and starts looking host up (family IPv6). A name that does not
    // resolve is a connect error once the answer is in (the reason also goes to the standard
    // error stream). False only when nothing could start.
    bool CreateSocketForHost(const std::string& host, int port);
    // Connects to the IPv6 site's addresses in turn; while they are being looked up, the
    // connect follows the answer. False (socket error 10022) when there is no address.
    bool ConnectAddrInfo();
    // Ends the connection: offline, socket closed, dialogue state cleared, resolver dropped.
    void CloseConnection();

    // A connection failure: the short report, and why in words when that is known (GBK, may
    // be empty); empty here, the session socket shows it.
    virtual void OnConnectError(int code, const std::string& text, const std::string& reason);
    // A failure whose only reason is its code: the words of a socket error code.
    void OnConnectError(int code, const std::string& text);

    // Dot-separated decimal parts of a text made only of digits and "." (each at most three
    // digits; parsing ends after six parts), each part's value written as a byte into out
    // (room for 6). 0 when another character appears or a part has four or more digits.
    static int ParseDottedNumbers(std::string_view text, std::uint8_t out[6]);

    // A look-up runs and the connection waits for its answer.
    bool ResolverRunning() const { return m_resolver.Running(); }

protected:
    void OnConnect(int error) override;
    void OnReceive(int error) override;

    // ---- hooks for the session socket and the view ----
    // Bytes that the session sends as its own (telnet answers, the HTTP request).
    virtual int SendSession(const char* data, int length);
    // A raw received chunk, before proxy dialogue and telnet filter (the packet log).
    virtual void LogReceived(const char* data, int length) { (void)data, (void)length; }
    // The telnet-proxy prompts of one chunk (the log-in table answers them).
    virtual void OfferProxyPrompts(char* data, int length) { (void)data, (void)length; }
    // The connection pane of the status bar.
    virtual void ShowConnectionStatus(const std::string& text);
    // A modal error report (the view shows a message box).
    virtual void ShowErrorBox(const std::string& text, const std::string& caption);
    // Receive buffer size (the option RecvBufLen).
    virtual int ReceiveBufferSize() const;

    // Runs the telnet filter over a chunk and answers its commands; m_current / m_recvLen
    // then hold what reaches the session.
    void FilterTelnetCommands(const char* data, int length);

private:
    void EnsureReceiveBuffer();
    void HandOn(std::string chunk);
    void OnProxyReply(const char* data, int length);
    void TelnetProxyReply(const char* data, int length);
    void HttpProxyReply(const char* data, int length);
    void HttpProxyFail(int status);
    void StartHandshakeTimer();
    void OnHandshakeTimeout();
    void SocksReply(const char* data, int length);
    bool SocksReplyStep();
    void SocksGreeting();
    void SendSocks5Connect();
    void SendSocks4Connect();
    void SendSocks4Request(const in_addr& target);
    void SendSocks5Auth();
    void SendHttpConnect();
    void SocksFail(int code, int textId, const std::string& reason);
    bool SendRaw(const std::string& bytes);
    // ---- answers of the look-ups ----
    void OnTargetResolved(int error, const std::vector<ResolvedAddress>& found);
    void OnProxyResolved(int error, const std::vector<ResolvedAddress>& found);
    void OnIpv6SiteResolved(const std::string& host, int port, int error,
                            const std::vector<ResolvedAddress>& found);
    void OnSocks4TargetResolved(int error, const std::vector<ResolvedAddress>& found);
    // Connects to the list's addresses in turn, starting at m_tryNext: false (with the socket
    // error set) when none is left that can start.
    bool ConnectNextAddress();
    bool ConnectProxyAddress();

    std::string m_recvBuf;  // m_recvBufSize + 1 bytes
    CTelnetFilter m_telnet;
    CTelnetOptions m_telnetOptions;  // what the host and we agreed on this connection
    std::string m_filterOut;
    std::vector<TelnetCommand> m_commands;
    std::string m_proxyReply;  // proxy answer bytes not yet complete
    std::string m_markerTail;  // end of the last telnet-proxy chunk (a split end marker)
    CResolver m_resolver;
    // What the IPv6 site's look-up goes on with when its answer arrives: the view asks for the
    // connect (to the site or to the proxy) before the answer is in.
    enum class AfterSiteLookUp { Wait, ConnectSite, ConnectProxy };
    bool m_siteLookUpPending = false;
    AfterSiteLookUp m_afterSiteLookUp = AfterSiteLookUp::Wait;
    // The addresses a connect tries in turn (the proxy's or the IPv6 site's) and the next one;
    // a refused address leads to the next, the last one's failure is the report.
    std::vector<ResolvedAddress> m_tryList;
    std::size_t m_tryNext = 0;
    CTimerTable m_handshakeTimer{[this](std::uint32_t) { OnHandshakeTimeout(); }};
};
