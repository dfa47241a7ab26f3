/*
 * Connects to a site directly or through a telnet, SOCKS or HTTP proxy, and keeps SOCKS and HTTP
 * hand-shake bytes out of the session's data. Names are looked up asynchronously, and the
 * callbacks carry the connect on. OnConnect sets the state: kStateSite for a direct connection,
 * kStateProxy when a hand-shake comes first. OnReceive routes each chunk by that state, and what
 * the session may read ends up in m_current and m_recvLen. CloseConnection brings the state back
 * to kStateClosed, which ConnectProxy requires.
 */
#include "session/net/ProxySock.h"

#include "session/net/ConnectReasons.h"
#include "session/core/Charset.h"
#include "session/core/Options.h"
#include "session/core/TextHelpers.h"
#include "session/core/StatusText.h"
#include "session/core/StringIds.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// String-table ids of the proxy's error texts, so a language pack translates them.
constexpr int kResolveFailed = 61270;
constexpr int kProxyConnectFailed = 61271;
constexpr int kHttpAuthFailed = 61272;
constexpr int kHttpProxyError = 61273;
constexpr int kSocksMethodRefused = 61274;
constexpr int kSocksError = 61275;
constexpr int kSocksSilent = 61276;
constexpr int kHttpSilent = 61277;
constexpr int kBadTarget = 61278;

// A proxy answer larger than this is not one: SOCKS replies are at most 262 bytes and an
// HTTP status line is short.
constexpr std::size_t kMaxProxyReply = 1024;
// An HTTP proxy's answer: the status line and its headers up to the blank line.
constexpr std::size_t kMaxHttpReply = 16384;

std::string Cut(std::string_view text, std::size_t max) { return std::string(text.substr(0, max)); }

// The colon test turns away names and dotted IPv4 at once. An address in brackets is not accepted,
// and out is written only on success.
bool IsIpv6Literal(const std::string& host, in6_addr* out = nullptr) {
    in6_addr a{};
    if (host.find(':') == std::string::npos || inet_pton(AF_INET6, host.c_str(), &a) != 1)
        return false;
    if (out) *out = a;
    return true;
}

// High byte first, as the SOCKS requests need it: port 8080 (0x1F90) becomes 0x1F, 0x90.
void AppendPort(std::string& out, int port) {
    out += static_cast<char>((port >> 8) & 0xFF);
    out += static_cast<char>(port & 0xFF);
}

// "HTTP/" digits "." digits " " three digits, then a space or the end of the line: the status,
// or -1 when the text is not a status line.
int ParseHttpStatus(std::string_view text) {
    std::size_t i = 0;
    // Moves i over a run of digits and returns its length, so 0 means there was none.
    auto digits = [&] {
        const std::size_t from = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        return i - from;
    };
    if (text.substr(0, 5) != "HTTP/") return -1;
    i = 5;
    if (digits() == 0 || i >= text.size() || text[i] != '.') return -1;
    ++i;
    if (digits() == 0 || i >= text.size() || text[i] != ' ') return -1;
    ++i;
    const std::size_t start = i;
    // In "HTTP/1.1 200 OK" the status starts at index 9. Requiring a run of exactly three turns
    // away 20 and 2000, and means stoi below cannot throw.
    if (digits() != 3) return -1;
    if (i < text.size() && text[i] != ' ' && text[i] != '\r' && text[i] != '\n') return -1;
    return std::stoi(std::string(text.substr(start, 3)));
}

// Whether what has arrived so far can still become a status line.
bool CanBeHttpStatus(std::string_view text) {
    constexpr std::string_view kHead = "HTTP/";
    // Both sides are cut to the shorter length: "HT" still passes, "SSH" fails at once, and an
    // empty text passes.
    return text.substr(0, kHead.size()) == kHead.substr(0, std::min(text.size(), kHead.size()));
}

// Where the proxy's answer ends: just past the empty line that closes its headers (CR LF or a
// bare LF), or npos while it is incomplete.
std::size_t HttpReplyEnd(std::string_view text) {
    // The search starts behind the first line, which is the status line. In "HTTP/1.0 200
    // OK\r\n\r\n" the line feeds are at 16 and 18, the text between them is a lone CR, and the
    // result is 19.
    std::size_t pos = text.find('\n');
    while (pos != std::string_view::npos) {
        const std::size_t next = text.find('\n', pos + 1);
        if (next == std::string_view::npos) return next;
        const std::string_view line = text.substr(pos + 1, next - pos - 1);
        if (line.empty() || line == "\r") return next + 1;
        pos = next;
    }
    return pos;
}

}  // namespace

CProxySock::CProxySock() = default;

CProxySock::~CProxySock() = default;

// ---- set-up ----

void CProxySock::SetProxy(int kind, std::string_view proxyHost, int proxyPort,
                          std::string_view targetHost, int targetPort) {
    m_proxyType = kind;
    m_proxyOn = 1;
    m_proxyHost = Cut(proxyHost, 99);
    m_proxyPort = proxyPort;
    SetTarget(targetHost, targetPort);
}

void CProxySock::SetProxyAccount(std::string_view user, std::string_view password) {
    // SOCKS5 sends each length in one byte, so SendSocks5Auth relies on neither string being
    // longer than 255.
    m_proxyUser = Cut(user, 255);
    m_proxyPassword = Cut(password, 255);
}

void CProxySock::SetTarget(std::string_view host, int port) {
    m_targetHost = std::string(host);
    m_targetPort = port;
}

int CProxySock::ParseDottedNumbers(std::string_view text, std::uint8_t out[6]) {
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string_view::npos) return 0;
    int parts = 0;
    std::size_t pos = 0;
    while (parts < 6) {
        const std::size_t dot = std::min(text.find('.', pos), text.size());
        const std::string_view part = text.substr(pos, dot - pos);
        if (part.size() > 3) return 0;
        int value = 0;
        for (char c : part) value = value * 10 + (c - '0');
        out[parts++] = static_cast<std::uint8_t>(value);
        if (dot >= text.size()) break;
        pos = dot + 1;
    }
    return parts;
}

// ---- hooks: defaults ----

void CProxySock::OnConnectError(int code, const std::string& text, const std::string& reason) {
    (void)code, (void)text, (void)reason;
}

void CProxySock::OnConnectError(int code, const std::string& text) {
    // Gets the reason from the code, which works for socket errors. The proxy hand-shakes call the
    // three-argument form themselves, because their codes come from the proxy's answers.
    OnConnectError(code, text, SocketErrorReason(code));
}

int CProxySock::SendSession(const char* data, int length) {
    return CAsyncSocket::Send(data, length);
}

void CProxySock::ShowConnectionStatus(const std::string& text) {
    m_connectionStatus = text;
    SetStatusText(kPaneConnection, text);
}

void CProxySock::ShowErrorBox(const std::string& text, const std::string& caption) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

// A zero or negative setting falls back to the default, and the result lies between 2 and 4194304.
int CProxySock::ReceiveBufferSize() const {
    // Room for at least one byte and its terminator; a huge setting would only waste memory.
    return std::clamp(g_options.RecvBufLen > 0 ? g_options.RecvBufLen : kDefaultRecvBufLen, 2,
                      1 << 22);
}

// ---- connecting ----

bool CProxySock::ConnectProxy() {
    if (m_state != kStateClosed || !m_proxyOn) return false;
    if (m_siteLookUpPending) {
        // The look-up begun by CreateSocketForHost is still running, so the wish is only noted,
        // and OnIpv6SiteResolved calls this method again. True means under way, not connected.
        m_afterSiteLookUp = AfterSiteLookUp::ConnectProxy;
        return true;
    }
    return ConnectProxyAddress();
}

bool CProxySock::ConnectProxyAddress() {
    // OnConnect goes on to the next address in this list after a failure. Entries left from an
    // earlier attempt would be tried after a literal address failed.
    m_tryList.clear();
    in_addr v4{};
    bool started;
    if (inet_pton(AF_INET, m_proxyHost.c_str(), &v4) == 1 || IsIpv6Literal(m_proxyHost)) {
        ShowConnectionStatus(LoadLangString(kConnectingText));
        started = Connect(m_proxyHost, m_proxyPort);
    } else {
        ShowConnectionStatus(LoadLangString(kResolvingText));
        started = m_resolver.Start(m_proxyHost, m_proxyPort, AF_UNSPEC,
                                   [this](int error, const std::vector<ResolvedAddress>& found) {
                                       OnProxyResolved(error, found);
                                   });
        // The report below reads GetLastError, so a look-up that did not start has to leave a code
        // there.
        if (!started) SetLastError(sockerr::kHostNotFound);
    }
    // A connect that cannot even start is a failed connect: the session shows it.
    if (!started) OnConnectError(GetLastError(), LoadLangString(kProxyConnectFailed));
    return started;
}

void CProxySock::OnProxyResolved(int error, const std::vector<ResolvedAddress>& found) {
    if (error != 0) {
        OnConnectError(sockerr::kHostNotFound, LoadLangString(kProxyConnectFailed));
        return;
    }
    ShowConnectionStatus(LoadLangString(kConnectingText));
    m_tryList = found;
    m_tryNext = 0;
    if (!ConnectNextAddress()) OnConnectError(GetLastError(), LoadLangString(kProxyConnectFailed));
}

// Starts the next address that can be started. True says only that a connect is under way; its
// result comes to OnConnect. With two addresses, a failure of the first finds m_tryNext at 1,
// closes that socket and starts the second. After that m_tryNext is 2, the list is used up and the
// error is reported.
bool CProxySock::ConnectNextAddress() {
    while (m_tryNext < m_tryList.size()) {
        // The reference points into m_tryList, so the list must stay unchanged until Connect has
        // read the address. CloseConnection in place of Close would empty it.
        const ResolvedAddress& a = m_tryList[m_tryNext];
        // The socket of a failed attempt is not reused: the next one starts afresh.
        if (m_tryNext++ > 0) Close();
        if (Connect(reinterpret_cast<const sockaddr*>(&a.addr), a.length)) return true;
    }
    return false;
}

bool CProxySock::ConnectHost() {
    m_tryList.clear();
    bool started;
    // Three ways to an address: the target is dotted IPv4 already, an earlier look-up left one in
    // m_resolvedAddr, or a look-up starts now. In the last case the connect follows in
    // HandleResolveDone.
    if (IsDottedIpv4(m_targetHost)) {
        ShowConnectionStatus(LoadLangString(kConnectingText));
        started = Connect(m_targetHost, m_targetPort);
    } else if (m_resolved) {
        started = ConnectResolved();
    } else {
        ShowConnectionStatus(LoadLangString(kResolvingText));
        started = m_resolver.Start(m_targetHost, m_targetPort, AF_INET,
                                   [this](int error, const std::vector<ResolvedAddress>& found) {
                                       OnTargetResolved(error, found);
                                   });
        if (!started) {
            // Returns straight after reporting, so the check at the end does not report the same
            // failure again. Code 1 is also what OnTargetResolved passes on for a failed look-up.
            OnConnectError(1, LoadLangString(kResolveFailed));
            return false;
        }
        return true;
    }
    if (!started) OnConnectError(GetLastError(), "");
    return started;
}

void CProxySock::OnTargetResolved(int error, const std::vector<ResolvedAddress>& found) {
    // The list is read only when error is 0, and must then hold at least one address. The length
    // test makes sure a whole sockaddr_in is there to copy.
    const bool ok = error == 0 && found.front().length >= sizeof(sockaddr_in);
    if (ok) {
        std::memcpy(&m_resolvedAddr, &found.front().addr, sizeof m_resolvedAddr);
        m_resolved = 1;
    }
    // The address is stored before this code goes out, because HandleResolveDone connects from
    // m_resolvedAddr on 0. With a window to notify, that step waits for the posted message;
    // without one it runs right here.
    const WPARAM code = ok ? 0 : 1;
    if (m_notifyWnd)
        PostMessage(m_notifyWnd, WM_RESOLVE_DONE, code, 0);
    else
        HandleResolveDone(code);
}

bool CProxySock::ConnectResolved() {
    ShowConnectionStatus(LoadLangString(kConnectingText));
    return Connect(reinterpret_cast<const sockaddr*>(&m_resolvedAddr), sizeof(m_resolvedAddr));
}

void CProxySock::HandleResolveDone(WPARAM code) {
    if (code == 0) {
        if (!ConnectResolved()) OnConnectError(GetLastError(), "");
        return;
    }
    OnConnectError(static_cast<int>(code), LoadLangString(kResolveFailed));
}

// Makes the socket and starts an IPv6 look-up of the site. True means the look-up is running;
// ConnectAddrInfo or ConnectProxy may be called before it ends and will be carried out afterwards.
bool CProxySock::CreateSocketForHost(const std::string& host, int port) {
    m_addrInfo.clear();
    if (!Create()) return false;
    ShowConnectionStatus(LoadLangString(kResolvingText));
    // While this stays at Wait, a finished look-up only fills m_addrInfo and connects nothing.
    m_afterSiteLookUp = AfterSiteLookUp::Wait;
    m_siteLookUpPending =
        m_resolver.Start(host, port, AF_INET6,
                         [this, host, port](int error, const std::vector<ResolvedAddress>& found) {
                             OnIpv6SiteResolved(host, port, error, found);
                         });
    if (!m_siteLookUpPending) SetLastError(sockerr::kHostNotFound);
    return m_siteLookUpPending;
}

void CProxySock::OnIpv6SiteResolved(const std::string& host, int port, int error,
                                    const std::vector<ResolvedAddress>& found) {
    // Must be cleared before the calls below: ConnectAddrInfo and ConnectProxy would otherwise see
    // a pending look-up, note the wish again and never connect.
    m_siteLookUpPending = false;
    // Takes the wish and resets it in one step, so it is carried out once.
    const AfterSiteLookUp next = std::exchange(m_afterSiteLookUp, AfterSiteLookUp::Wait);
    if (error != 0) {
        std::fprintf(stderr, "Cannot resolve address [%s] and port [%s], error %d: %s\n",
                     host.c_str(), std::to_string(port).c_str(), error, gai_strerror(error));
        // As for a socket that cannot be made: the plain connect error.
        OnConnectError(sockerr::kHostNotFound, "");
        return;
    }
    m_addrInfo = found;
    if (next == AfterSiteLookUp::ConnectSite) {
        if (!ConnectAddrInfo()) OnConnectError(GetLastError(), "");
    } else if (next == AfterSiteLookUp::ConnectProxy) {
        ConnectProxy();
    }
}

bool CProxySock::ConnectAddrInfo() {
    if (m_siteLookUpPending) {
        m_afterSiteLookUp = AfterSiteLookUp::ConnectSite;
        return true;
    }
    if (m_addrInfo.empty()) {
        // No look-up has delivered addresses, so there is nothing to try. The code set here is
        // what the caller finds in GetLastError.
        SetLastError(sockerr::kInvalidArgument);
        return false;
    }
    ShowConnectionStatus(LoadLangString(kConnectingText));
    // A copy, because OnConnect empties m_tryList on success while m_addrInfo keeps the addresses
    // until CloseConnection or the next look-up.
    m_tryList = m_addrInfo;
    m_tryNext = 0;
    return ConnectNextAddress();
}

void CProxySock::CloseConnection() {
    if (IsOpen()) {
        m_connected = 0;
        ShutDown();
        Close();
    }
    // The rest runs even without an open socket, since a name look-up can be under way before
    // there is one. m_resolved and its address are not reset here, so a later ConnectHost can skip
    // the look-up.
    m_connected = 0;
    m_state = kStateClosed;
    m_socksStep = kSocksNone;
    m_proxyLogin.Clear();
    m_proxyReply.clear();
    m_markerTail.clear();
    m_telnet.Reset();
    m_telnetOptions.Reset();
    m_addrInfo.clear();
    m_tryList.clear();
    m_tryNext = 0;
    m_siteLookUpPending = false;
    m_afterSiteLookUp = AfterSiteLookUp::Wait;
    m_handshakeTimer.KillAll();
    m_resolver.Cancel();
    ShowConnectionStatus(LoadLangString(kDisconnectedText));
}

void CProxySock::OnConnect(int error) {
    if (error) {
        // The host has another address: try it before reporting.
        if (m_tryNext < m_tryList.size() && ConnectNextAddress()) return;
        // Only reached when no further address could be started. A direct connection passes an
        // empty text and leaves the explanation to the reason.
        OnConnectError(error, m_proxyOn ? LoadLangString(kProxyConnectFailed) : std::string());
        return;
    }
    // The other addresses are no longer needed. The telnet filter and the reply buffers start
    // empty too, so half a command or answer from an earlier connection cannot join the first
    // bytes of this one.
    m_tryList.clear();
    m_telnet.Reset();
    m_telnetOptions.Reset();
    m_proxyReply.clear();
    m_markerTail.clear();
    if (!m_proxyOn) {
        m_state = kStateSite;
        ShowConnectionStatus(LoadLangString(kConnectedText));
        return;
    }
    // Set before anything is sent, because OnReceive uses it to pass the answer to OnProxyReply.
    m_state = kStateProxy;
    switch (m_proxyType) {
    case kProxySocks4:
    case kProxySocks5:
        // The timer has to start before the greeting. For SOCKS4 with a host name the greeting
        // stops it during the look-up, and a start afterwards would undo that.
        StartHandshakeTimer();
        SocksGreeting();
        break;
    case kProxyHttp:
        StartHandshakeTimer();
        SendHttpConnect();
        break;
    default: break;  // a telnet proxy speaks first
    }
}

void CProxySock::StartHandshakeTimer() {
    m_handshakeTimer.SetTimer(kHandshakeTimerId, m_handshakeTimeoutMs);
}

// A proxy that accepted the connection and then says nothing (or too little) would leave the
// session connecting for ever.
void CProxySock::OnHandshakeTimeout() {
    // Stopped first, so one silent hand-shake is reported once.
    m_handshakeTimer.KillAll();
    // The hand-shake may have ended before the timer fired, and then there is nothing to report.
    if (m_state != kStateProxy) return;
    m_proxyReply.clear();
    OnConnectError(sockerr::kTimedOut,
                   LoadLangString(m_proxyType == kProxyHttp ? kHttpSilent : kSocksSilent));
}

// ---- receiving ----

void CProxySock::EnsureReceiveBuffer() {
    // Allocated at the first receive and kept while it is not empty, so a later change of
    // RecvBufLen does not resize it.
    if (m_recvBuf.empty()) {
        m_recvBufSize = ReceiveBufferSize();
        m_recvBuf.assign(static_cast<std::size_t>(m_recvBufSize) + 1, '\0');
    }
}

// Replaces the previous chunk instead of adding to it, and keeps m_recvLen equal to the size of
// m_current.
void CProxySock::HandOn(std::string chunk) {
    m_current = std::move(chunk);
    m_recvLen = static_cast<int>(m_current.size());
}

void CProxySock::OnReceive(int error) {
    // Emptied before any early return, so a failed or empty read, or a pure hand-shake chunk, does
    // not leave the previous data to be read again.
    m_current.clear();
    m_recvLen = 0;
    if (error) return;
    EnsureReceiveBuffer();
    // The buffer size is at least 2, so at least one byte is asked for, and index n for the
    // terminator stays inside the buffer.
    int n = Receive(m_recvBuf.data(), m_recvBufSize - 1);
    if (n <= 0) return;
    m_recvBuf[static_cast<std::size_t>(n)] = '\0';
    LogReceived(m_recvBuf.data(), n);
    switch (m_state) {
    case kStateProxy:
        OnProxyReply(m_recvBuf.data(), n);
        // The answer either completed the hand-shake or led to a close. In both cases the time
        // limit has done its work.
        if (m_state != kStateProxy) m_handshakeTimer.KillAll();
        break;
    case kStateProxyDone:
        // The proxy finished with the end of the last chunk, so this one is the site's first.
        m_state = kStateSite;
        FilterTelnetCommands(m_recvBuf.data(), n);
        break;
    case kStateSite: FilterTelnetCommands(m_recvBuf.data(), n); break;
    default: HandOn(std::string(m_recvBuf.data(), static_cast<std::size_t>(n))); break;
    }
}

void CProxySock::FilterTelnetCommands(const char* data, int length) {
    // Emptied first, so commands from the previous chunk are not answered twice.
    m_commands.clear();
    if (!m_telnet.Filter(data, static_cast<std::size_t>(length), m_filterOut, m_commands))
        HandOn(std::string(data, static_cast<std::size_t>(length)));
    else
        HandOn(m_filterOut);
    if (m_commands.empty()) return;
    const std::string answer =
        m_telnetOptions.Replies(m_commands, m_termType, m_nawsWidth, m_nawsHeight);
    m_commands.clear();
    if (!answer.empty()) SendSession(answer.data(), static_cast<int>(answer.size()));
}

void CProxySock::OnProxyReply(const char* data, int length) {
    switch (m_proxyType) {
    case kProxyTelnet: TelnetProxyReply(data, length); break;
    case kProxyHttp: HttpProxyReply(data, length); break;
    case kProxySocks4:
    case kProxySocks5: SocksReply(data, length); break;
    default: HandOn(std::string(data, static_cast<std::size_t>(length))); break;
    }
}

void CProxySock::TelnetProxyReply(const char* data, int length) {
    // Filtering comes first, so the end marker is sought in m_current, where telnet commands no
    // longer break up the text.
    FilterTelnetCommands(data, length);
    if (m_state != kStateProxy) return;  // an answer failed and closed the connection
    // The end marker may straddle two chunks: look at the end of the previous one too.
    const std::string seen = m_markerTail + m_current;
    if (!m_proxyEndMarker.empty() && FindNoCase(m_proxyEndMarker, seen) != 0) {
        // The chunk with the marker stays in m_current for the session; the change to the site
        // happens at the next receive.
        m_state = kStateProxyDone;
        m_proxyLogin.Clear();
        m_markerTail.clear();
        m_telnetOptions.Reset();  // the site behind the proxy starts its own negotiation
        return;
    }
    // One character less than the marker is the longest piece that can still be waiting for its
    // end. For a marker "ready", the four characters "read" are kept, and a next chunk starting
    // with "y" completes it.
    const std::size_t keep = m_proxyEndMarker.empty() ? 0 : m_proxyEndMarker.size() - 1;
    m_markerTail = seen.substr(seen.size() - std::min(keep, seen.size()));
    if (m_current.empty()) return;
    // The matcher writes a terminator after the text; give it its own copy with room for it.
    std::string text = m_current;
    text.push_back('\0');
    // The length leaves out the added terminator.
    OfferProxyPrompts(text.data(), static_cast<int>(m_current.size()));
}

void CProxySock::HttpProxyReply(const char* data, int length) {
    m_proxyReply.append(data, static_cast<std::size_t>(length));
    // Checked on every chunk, so a server that speaks another protocol fails at its first wrong
    // byte instead of at the time-out.
    if (!CanBeHttpStatus(m_proxyReply)) {
        HttpProxyFail(-1);
        return;
    }
    const std::size_t lineEnd = m_proxyReply.find('\n');
    if (lineEnd != std::string::npos) {
        const int status = ParseHttpStatus(std::string_view(m_proxyReply).substr(0, lineEnd + 1));
        // Judged as soon as the first line is whole, without waiting for the headers. Any 2xx
        // opens the tunnel; the -1 of an unreadable line falls below 200 and is reported as no
        // HTTP answer.
        if (status < 200 || status > 299) {
            HttpProxyFail(status);
            return;
        }
    }
    // The status line and the headers are the proxy's, not the site's: only what follows the
    // blank line reaches the telnet filter and the screen.
    const std::size_t end = lineEnd == std::string::npos ? lineEnd : HttpReplyEnd(m_proxyReply);
    if (end == std::string::npos) {
        if (m_proxyReply.size() > kMaxHttpReply) HttpProxyFail(-1);
        return;  // more is coming; the hand-shake timer bounds the wait
    }
    const std::string rest = m_proxyReply.substr(end);
    m_proxyReply.clear();
    // Nothing from the site has come yet, so kStateProxyDone lets the next chunk switch to the
    // site. Otherwise the site's first bytes came in the same read and are filtered now.
    if (rest.empty()) {
        m_state = kStateProxyDone;
        return;
    }
    m_state = kStateSite;
    FilterTelnetCommands(rest.data(), static_cast<int>(rest.size()));
}

void CProxySock::HttpProxyFail(int status) {
    m_proxyReply.clear();
    // Whether an account was set decides if a 401 or 407 reads as wrong or as missing.
    const std::string reason = HttpStatusReason(status, !m_proxyUser.empty());
    if (status < 0)
        OnConnectError(-1, LoadLangString(kHttpProxyError), reason);
    else
        OnConnectError(status, LoadLangString(status == 407 ? kHttpAuthFailed : kHttpProxyError),
                       reason);
}

// ---- SOCKS ----

bool CProxySock::SendRaw(const std::string& bytes) {
    // Proxy hand-shakes go straight to the socket: they hold the proxy password and are no
    // session data, so they stay out of the packet log and the capture file.
    return CAsyncSocket::Send(bytes.data(), static_cast<int>(bytes.size())) ==
           static_cast<int>(bytes.size());
}

void CProxySock::SocksGreeting() {
    if (m_socksVersion == 4) {
        SendSocks4Connect();
        return;
    }
    // The braces make a string of the single byte 5, the version. With an account the whole
    // greeting is 5, 2, 2, 0: two methods, user name with password (2) and none (0). Without one
    // it is 5, 1, 0.
    std::string greeting{5};
    if (!m_proxyUser.empty())
        greeting += std::string{2, 2, 0};
    else
        greeting += std::string{1, 0};
    // The step tells SocksReplyStep how to read the next bytes, so it is set before the request
    // goes out.
    m_socksStep = kSocksMethod;
    SendRaw(greeting);
}

void CProxySock::SocksFail(int code, int textId, const std::string& reason) {
    // The callers have already built the reason from these bytes. Emptying them before the report
    // leaves no old answer behind, whatever the handler does next.
    m_proxyReply.clear();
    OnConnectError(code, LoadLangString(textId), reason);
}

void CProxySock::SendSocks5Connect() {
    std::string request{5, 1, 0};
    in6_addr v6{};
    std::uint8_t parts[6] = {};
    // Has to come before the length check, which would turn away "::1" for its three characters.
    if (IsIpv6Literal(m_targetHost, &v6)) {
        request += '\x04';
        request.append(reinterpret_cast<const char*>(v6.s6_addr), 16);
    } else if (m_targetHost.size() <= 3) {
        CloseConnection();
        return;
    } else {
        const int count = ParseDottedNumbers(m_targetHost, parts);
        if (count == 4 && IsDottedIpv4(m_targetHost)) {
            request += '\x01';
            request.append(reinterpret_cast<const char*>(parts), 4);
        } else if (count == 0 || count >= 6) {
            // A name (the proxy resolves it); never a made-up six-byte address.
            request += '\x03';
            request += static_cast<char>(std::min<std::size_t>(m_targetHost.size(), 255));
            request.append(m_targetHost, 0, 255);
        } else {
            // Reached by targets that look numeric but are no complete address, such as "10.0.1"
            // with its count of 3.
            CloseConnection();
            ShowErrorBox(LoadLangString(kBadTarget), LoadLangString(kErrorCaptionText));
            return;
        }
    }
    AppendPort(request, m_targetPort);
    m_socksStep = kSocksConnect;
    SendRaw(request);
}

void CProxySock::SendSocks5Auth() {
    // Version 1 of the log-in, then each string behind its length byte: user "bob" with password
    // "key" gives nine bytes, 1, 3, b, o, b, 3, k, e, y.
    std::string request{1};
    request += static_cast<char>(m_proxyUser.size());
    request += m_proxyUser;
    request += static_cast<char>(m_proxyPassword.size());
    request += m_proxyPassword;
    m_socksStep = kSocksAuth;
    SendRaw(request);
}

void CProxySock::SendSocks4Connect() {
    if (m_targetHost.size() <= 3) {
        CloseConnection();
        return;
    }
    std::uint8_t parts[6] = {};
    if (ParseDottedNumbers(m_targetHost, parts) >= 4) {
        in_addr addr{};
        // in_addr holds network byte order, which is the order of the numbers in the text, so the
        // bytes are copied without swapping.
        std::memcpy(&addr, parts, 4);
        SendSocks4Request(addr);
        return;
    }
    // SOCKS4 carries only an IPv4 address: the name is looked up here first. The proxy's time
    // to answer counts from the request, not from the look-up.
    m_handshakeTimer.KillAll();
    const bool started =
        m_resolver.Start(m_targetHost, m_targetPort, AF_INET,
                         [this](int error, const std::vector<ResolvedAddress>& found) {
                             OnSocks4TargetResolved(error, found);
                         });
    if (!started) OnConnectError(-1, LoadLangString(kResolveFailed));
}

void CProxySock::OnSocks4TargetResolved(int error, const std::vector<ResolvedAddress>& found) {
    if (error != 0 || found.front().length < sizeof(sockaddr_in)) {
        // A name we cannot look up cannot be asked for.
        OnConnectError(-1, LoadLangString(kResolveFailed));
        return;
    }
    StartHandshakeTimer();
    SendSocks4Request(reinterpret_cast<const sockaddr_in*>(&found.front().addr)->sin_addr);
}

void CProxySock::SendSocks4Request(const in_addr& target) {
    std::string request{4, 1};
    AppendPort(request, m_targetPort);
    request.append(reinterpret_cast<const char*>(&target), 4);
    request += m_proxyUser;
    // The user name ends with this zero byte, which is sent even when the name is empty.
    request += '\0';
    m_socksStep = kSocksConnect;
    SendRaw(request);
}

void CProxySock::SocksReply(const char* data, int length) {
    m_proxyReply.append(data, static_cast<std::size_t>(length));
    if (m_proxyReply.size() > kMaxProxyReply) {
        SocksFail(-3, kSocksError, SocksGarbledReason());
        return;
    }
    // Several answers may arrive together, or one in pieces: take whole ones as they complete.
    while (m_state == kStateProxy && SocksReplyStep()) {}
    // The bytes are moved out and m_proxyReply emptied before filtering, so they are not taken for
    // a proxy answer again.
    if (m_state == kStateSite && !m_proxyReply.empty()) {
        // What follows the proxy's last answer is the site's first data.
        const std::string rest = std::move(m_proxyReply);
        m_proxyReply.clear();
        FilterTelnetCommands(rest.data(), static_cast<int>(rest.size()));
    }
}

// Takes one whole answer off the front of m_proxyReply. True asks SocksReply for another round, as
// more bytes may be waiting; false means the answer is incomplete, the hand-shake is over or it
// failed.
bool CProxySock::SocksReplyStep() {
    const std::string& r = m_proxyReply;
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(r[i]); };
    if (m_socksVersion == 4) {
        // A SOCKS4 answer has eight bytes, with the result in the second; 90 means granted. The
        // address and port behind it are not used.
        if (r.size() < 8) return false;
        if (byte(1) != 90) {
            SocksFail(-3, kSocksError, SocksReplyReason(4, byte(1)));
            return false;
        }
        m_proxyReply.erase(0, 8);
        m_socksStep = kSocksNone;
        m_state = kStateSite;
        return false;
    }
    switch (m_socksStep) {
    case kSocksMethod: {
        if (r.size() < 2) return false;
        // Copied before the erase, because byte reads m_proxyReply itself and would afterwards see
        // the next answer.
        const std::uint8_t method = byte(1);
        m_proxyReply.erase(0, 2);
        if (method == 0) {
            // This can close the connection when the target is unusable. True is still returned
            // below, and SocksReply's loop then stops on the changed state.
            SendSocks5Connect();
        } else if (method == 2 && !m_proxyUser.empty()) {
            SendSocks5Auth();
        } else {
            SocksFail(-1, kSocksMethodRefused, SocksMethodReason(!m_proxyUser.empty()));
            return false;
        }
        return true;
    }
    case kSocksAuth: {
        if (r.size() < 2) return false;
        const std::uint8_t status = byte(1);
        m_proxyReply.erase(0, 2);
        if (status != 0) {
            SocksFail(-2, kSocksError, SocksAuthReason());
            return false;
        }
        SendSocks5Connect();
        return true;
    }
    case kSocksConnect: {
        // Two bytes are enough to see a refusal, so it is reported even if the proxy sends no
        // address after it.
        if (r.size() >= 2 && byte(1) != 0) {
            SocksFail(-3, kSocksError, SocksReplyReason(5, byte(1)));
            return false;
        }
        // A name's length is in the fifth byte, so the size cannot be worked out with fewer.
        if (r.size() < 5) return false;
        std::size_t size = 0;
        // Four header bytes, the address and two port bytes: 10 for IPv4, 22 for IPv6, and 18 for
        // a name of 11 characters (4 + 1 + 11 + 2).
        switch (byte(3)) {
        case 1: size = 4 + 4 + 2; break;
        case 4: size = 4 + 16 + 2; break;
        case 3: size = 4 + 1 + byte(4) + 2; break;
        default: SocksFail(-3, kSocksError, SocksGarbledReason()); return false;
        }
        if (r.size() < size) return false;
        // Only the answer is removed; bytes behind it are the site's, and SocksReply passes them
        // on once the state below is set.
        m_proxyReply.erase(0, size);
        m_socksStep = kSocksNone;
        m_state = kStateSite;
        return false;
    }
    default: return false;
    }
}

// ---- HTTP CONNECT ----

void CProxySock::SendHttpConnect() {
    // The brackets keep the address's colons apart from the one before the port: "::1" with port
    // 23 becomes "[::1]:23".
    std::string target = IsIpv6Literal(m_targetHost) ? "[" + m_targetHost + "]" : m_targetHost;
    std::string request =
        "CONNECT " + target + ":" + std::to_string(m_targetPort) + " HTTP/1.0\r\n";
    if (!m_proxyUser.empty())
        request += "Proxy-Authorization: Basic " +
                   Base64Encode(m_proxyUser + ":" + m_proxyPassword) + "\r\n";
    // The empty line ends the request. An account has gone out with this first request, so a 407
    // in answer means it was turned down, not that it was still to be sent.
    request += "\r\n";
    m_state = kStateProxy;
    SendSession(request.data(), static_cast<int>(request.size()));
}
