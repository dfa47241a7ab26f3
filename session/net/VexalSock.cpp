#include "session/net/VexalSock.h"

#include "session/emu/AnsiEmulator.h"
#include "session/core/Charset.h"
#include "session/core/Options.h"
#include "session/core/PageStates.h"
#include "session/core/ProgramPaths.h"
#include "session/core/SiteRecord.h"
#include "session/core/TextHelpers.h"
#include "session/core/StatusText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

int g_idleSeconds = 0;

namespace {

const QDateTime kNever(QDate(1978, 8, 16), QTime(0, 0));

// Log and capture files may hold what the user typed: only the user may read them.

int OpenPrivate(const std::string& path, int flags) { return OpenPrivateFile(path, flags); }

void WriteAll(int fd, const char* data, std::size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n <= 0) return;  // disk full or the like: the log is skipped, never the session
        data += n;
        length -= static_cast<std::size_t>(n);
    }
}

// The packet log, its folder made when missing (SSH sessions start without a socket connect).
int OpenPacketLog(int flags) {
    TempFolder();
    return OpenPrivate(CVexalSock::PacketLogPath(), flags);
}

std::string Gbk(const char* utf8) { return Utf8ToGbk(utf8); }

// String-table ids of the session window's own texts, so a language pack translates them.
constexpr int kCannotConnectText = 61253, kReasonText = 61254, kCloseWindowText = 61255,
              kDisconnectText = 61256, kClosedText = 61257, kStayText = 61258, kHoursText = 61259,
              kMinutesText = 61260, kSentText = 61261, kReceivedText = 61262,
              kPressEnterText = 61263, kReconnectText = 61264, kAnyKeyText = 61265,
              kCannotCreateText = 61266;

// A text for the session screen without control bytes but its line breaks: what a language
// pack or a proxy puts there can start no control sequence.
std::string Plain(std::string text) {
    std::erase_if(text, [](char c) {
        return (static_cast<unsigned char>(c) < 0x20 && c != '\r' && c != '\n') || c == 0x7f;
    });
    return text;
}

std::string Lang(int id) { return Plain(LoadLangString(id)); }

// A button of the session screen; nothing in its text can end the markup.
std::string Button(const char* command, std::string text, int color = -1) {
    std::erase_if(
        text, [](char c) { return c == '"' || c == '>' || static_cast<unsigned char>(c) < 0x20; });
    std::string b = "\x1b[U<command=\"";
    b += command;
    b += "\" text=\"" + text + "\"";
    if (color >= 0) b += " color=" + std::to_string(color);
    b += ">";
    return b;
}

std::string Format(const char* format, int a, int b = 0) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, format, a, b);
    return buffer;
}

// A byte count in a field of ten, as the close report shows it.
std::string CountField(std::int64_t bytes) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%10lld", static_cast<long long>(bytes));
    return buffer;
}

// Cells a line of the report takes: every GBK byte is one cell, and a button takes the cells
// of its text, not those of its markup.
std::size_t CellsOf(const std::string& line) {
    static const std::string kStart = "\x1b[U<", kText = "text=\"";
    std::size_t cells = 0, at = 0;
    while (at < line.size()) {
        const std::size_t markup = line.find(kStart, at);
        if (markup == std::string::npos) return cells + line.size() - at;
        cells += markup - at;
        const std::size_t end = line.find('>', markup);
        if (end == std::string::npos) return cells;
        const std::size_t text = line.find(kText, markup);
        if (text != std::string::npos && text < end) {
            const std::size_t from = text + kText.size();
            cells += std::min(line.find('"', from), end) - from;
        }
        at = end + 1;
    }
    return cells;
}

std::string PadCells(std::string text, std::size_t cells) {
    const std::size_t taken = CellsOf(text);
    if (taken < cells) text.append(cells - taken, ' ');
    return text;
}

}  // namespace

CVexalSock::CVexalSock() : m_connectTime(kNever) {}

CVexalSock::~CVexalSock() = default;

// ---- options ----

bool CVexalSock::PacketLogOn() const { return g_options.AnsiLog; }

bool CVexalSock::SiteReportOn() const { return g_options.SiteReport; }

std::string CVexalSock::PacketLogPath() { return g_programDir + kPacketLogPath; }

// ---- set-up ----

void CVexalSock::SetupProxy(const SiteRecord& site) {
    if (site.m_proxyType == ProxyNone) {
        m_proxyOn = 0;
        return;
    }
    SetProxy(site.m_proxyType, FieldText(site.m_proxyHost), static_cast<int>(site.m_proxyPort),
             site.Host(), static_cast<int>(site.m_port));
    switch (site.m_proxyType) {
    case ProxyTelnet:
        m_proxyLogin = site.m_proxyLogin;
        m_proxyEndMarker = std::string(FieldText(site.m_proxyEndMarker));
        break;
    case ProxySocks4: UseSocks4(); [[fallthrough]];
    case ProxySocks5:
    case ProxyHttp:
        SetProxyAccount(FieldText(site.m_proxyUser), FieldText(site.m_proxyPassword));
        break;
    default: break;
    }
}

void CVexalSock::MatchLoginTable(LoginPromptTable& table, char* data, int length, bool allowAll) {
    table.MatchReceived(data, length, this, allowAll);
}

void CVexalSock::OfferProxyPrompts(char* data, int length) {
    MatchLoginTable(m_proxyLogin, data, length, true);
}

// ---- connection events ----

void CVexalSock::OnConnect(int error) {
    m_closePending = false;
    m_typedSecrets.StartLogin();
    StartPacketLog();
    CProxySock::OnConnect(error);
}

void CVexalSock::StartPacketLog() {
    if (!PacketLogOn() || ReplayMode() != 0) return;
    const int fd = OpenPacketLog(O_TRUNC);
    if (fd < 0)
        ReportCaptureError(PacketLogPath());
    else
        ::close(fd);
}

bool CVexalSock::ReceiveQueueFull() const {
    std::size_t queued = 0;
    for (const ReceiveChunk& chunk : m_recvQueue) queued += chunk.data.size();
    return queued >= kMaxQueuedBytes;
}

bool CVexalSock::HoldWhenFull() {
    if (!ReceiveQueueFull()) return false;
    m_receiveHeld = true;
    return true;
}

void CVexalSock::ReleaseReceiveHold() {
    if (!m_receiveHeld || ReceiveQueueFull()) return;
    m_receiveHeld = false;
    OnReceiveRoom();
}

void CVexalSock::OnReceive(int error) {
    // A paused screen must not let the host fill memory: leave the bytes with the system
    // until the emulator catches up. What is left when the host closes is bounded (the socket's
    // own buffer) and is always read, so the close sees the whole stream.
    if (!error && !PeerClosed() && HoldWhenFull()) return;
    CProxySock::OnReceive(error);
    if (m_recvLen > 0 && m_state == kStateSite) {
        if (!m_connected) {
            OnSessionOpen();
            if (!IsOpen()) return;
        }
        if (HasView()) {
            // The chunk itself is offered: a string always has room for its terminator, and
            // the matcher works on a copy of its own.
            if (SiteRecord* site = Site())
                MatchLoginTable(site->m_autoLogin, m_current.data(), m_recvLen,
                                site->m_autoLoginOn != 0);
            WatchLoginEnd(m_current.data(), m_recvLen);
        }
    }
    if (m_recvLen > 0) {
        ReceiveChunk chunk;
        chunk.data = std::move(m_current);
        m_current.clear();
        m_recvLen = 0;
        m_recvQueue.push_back(std::move(chunk));
    }
    if (ViewReady()) PostDataReady();
}

void CVexalSock::ReceiveSshChunk(const char* data, int length) {
    if (length <= 0) return;
    if (PacketLogOn() && ReplayMode() == 0) WritePacketLog("RECV", data, length);
    if (!m_connected) OnSessionOpen();
    ReceiveChunk chunk;
    chunk.data.assign(data, static_cast<std::size_t>(length));
    m_recvQueue.push_back(std::move(chunk));
    if (ViewReady()) PostDataReady();
}

void CVexalSock::OnSessionOpen() {
    if (!HasView()) {
        CloseConnection();
        return;
    }
    m_connected = 1;
    m_passwordAsked = false;
    // A telnet proxy's own log-in came first: the site's starts now.
    if (m_proxyOn && !SshRunning()) m_typedSecrets.StartLogin();
    m_closeReason.clear();
    FireScriptEvent("OnSessionOpen");
    ReportSessionOpened();
    FeedCopy("\x1b[2J");
    if (SiteRecord* site = Site()) {
        site->m_proxyLogin.Clear();
        site->m_proxyEndMarker[0] = '\0';
    }
    m_connectTime = QDateTime::currentDateTime();
    RefreshLayout();
}

void CVexalSock::OnDataCome() {
    if (!HasView() || !ViewReady()) return;
    CAnsiEmulator* emu = Emulator();
    while (!m_recvQueue.empty() && (!emu || emu->IsReady())) {
        ReceiveChunk chunk = std::move(m_recvQueue.front());
        m_recvQueue.pop_front();
        if (chunk.local) {
            if (emu) {
                emu->UseFullLevel();
                emu->Feed(chunk.data.data(), chunk.length(), true);
            }
            continue;
        }
        // Chunks move from the socket through the queue to here without copies; m_data keeps
        // the one being fed alive until the next is taken.
        m_data = std::move(chunk.data);
        m_len = static_cast<int>(m_data.size());
        if (m_len == 0) continue;
        if (m_capturing && ReplayMode() == 0) AppendCapture(m_data.data(), m_data.size());
        m_bytesReceived += m_len;
        ForwardReceivedText(m_data.data(), m_len);
        m_awaitingData = 0;
        m_replyPending = 0;
        if (m_extraPrompts) MatchLoginTable(*m_extraPrompts, m_data.data(), m_len, true);
        if (emu) {
            emu->UseFullLevel();
            // The emulator parses a copy of its own; m_data stays valid until the next chunk.
            emu->Feed(m_data.data(), m_len, false);
        }
        FireScriptEvent("OnDataCome");
        OnChunkFed();
    }
    ReleaseReceiveHold();
    TryFinishClose();
}

void CVexalSock::OnEmulatorChunkDone() {
    if (!m_recvQueue.empty())
        PostDataReady();
    else
        TryFinishClose();
}

void CVexalSock::OnClose(int error) {
    (void)error;
    StopSsh();
    // Everything the emulator can take now; a paused emulator keeps the rest queued and the
    // report waits for it (a loop here would never end while the pause lasts).
    OnDataCome();
    m_connected = 0;
    CloseConnection();
    ReportSessionClosed();
    m_closePending = true;
    TryFinishClose();
}

void CVexalSock::TryFinishClose() {
    if (!m_closePending || !m_recvQueue.empty()) return;
    CAnsiEmulator* emu = Emulator();
    if (emu && !emu->IsReady()) return;
    m_closePending = false;
    FinishClose();
}

void CVexalSock::FinishClose() {
    if (!SiteReportOn() || !HasView()) {
        CloseWindow();
        return;
    }
    if (CAnsiEmulator* emu = Emulator()) emu->UseFullLevel();
    ShowCloseReport();
    SetPageState(PagePrompt);
}

void CVexalSock::FeedCopy(const std::string& text) {
    CAnsiEmulator* emu = Emulator();
    if (!emu) return;
    if (emu->IsReady() && m_recvQueue.empty()) {
        emu->Feed(text.data(), static_cast<int>(text.size()), true);
        return;
    }
    // The emulator is busy (a pause) or received text waits: this text comes after it, and
    // is not lost as the emulator refuses a feed while busy.
    ReceiveChunk chunk;
    chunk.data = text;
    chunk.local = true;
    m_recvQueue.push_back(std::move(chunk));
}

void CVexalSock::ShowCloseReport() {
    if (SimpleCloseReport()) {
        char head[32];
        std::snprintf(head, sizeof head, "\x1b[%d;%dH", TermHeight(), TermWidth() - 6);
        FeedCopy(std::string(head) + "\x1b[0;1;32mClosed!\x1b[m");
        return;
    }
    int hours = 0, minutes = 0;
    if (m_connectTime != kNever) {
        const qint64 seconds =
            std::max<qint64>(0, m_connectTime.secsTo(QDateTime::currentDateTime()));
        hours = static_cast<int>(seconds / 3600);
        minutes = static_cast<int>((seconds % 3600) / 60);
    }
    const SiteRecord* site = Site();
    const bool english =
        site && DisplayConversionInForce(site->m_display.m_displayConversion) > DisplayBig5ToGb;
    const std::string indent(10, ' ');
    const std::string style = "\x1b[1;37;42m";
    const std::string end = "\x1b[0m\x1b[K\r\n";
    std::vector<std::string> lines;
    std::string frameTop, frameBottom, side;
    if (english) {
        frameTop = frameBottom = std::string(60, '=');
        lines = {"Connection to host is shutdown.",
                 Format("Connection time: %5d hour(s) %2d minute(s)", hours, minutes),
                 "Uploaded  : " + CountField(m_bytesSent) + " Bytes",
                 "Downloaded: " + CountField(m_bytesReceived) + " Bytes",
                 "Press Enter to " + Button("reconnect", "Reconnect"),
                 "other keys to " + Button("close", "Close")};
    } else {
        std::string bar;
        for (int i = 0; i < 28; ++i) bar += Gbk("═");
        frameTop = Gbk("╔") + bar + Gbk("╗");
        frameBottom = Gbk("╚") + bar + Gbk("╝");
        side = Gbk("║");
        lines = {Lang(kClosedText),
                 Lang(kStayText) + Format("%10d ", hours) + Lang(kHoursText) +
                     Format("%2d", minutes) + Lang(kMinutesText),
                 Lang(kSentText) + CountField(m_bytesSent) + " Bytes",
                 Lang(kReceivedText) + CountField(m_bytesReceived) + " Bytes",
                 Lang(kPressEnterText) + Button("reconnect", Lang(kReconnectText)) +
                     Lang(kAnyKeyText) + Button("close", Lang(kCloseWindowText)) + "]"};
    }
    if (!m_closeReason.empty())
        lines.insert(lines.begin() + 1, (english ? std::string("Reason: ") : Lang(kReasonText)) +
                                            Plain(m_closeReason));
    std::string report = "\x1b[21;0H";
    report += indent + style + frameTop + end;
    // Every row is as wide as the frame, so the box's colour and its right border run down
    // in one straight edge, button rows too.
    for (const auto& line : lines)
        report += indent + style + side + PadCells(line, english ? 60 : 56) + side + end;
    report += indent + style + frameBottom + end;
    FeedCopy(report);
}

// ---- errors and disconnect ----

void CVexalSock::OnConnectError(int code, const std::string& text, const std::string& reason) {
    CloseConnection();
    if (!HasView()) return;
    if (CAnsiEmulator* emu = Emulator()) emu->UseFullLevel();
    RefreshLayout();
    std::string screen = "\x1b[2J";
    screen += text.empty() ? Lang(kCannotConnectText) : Plain(text);
    if (!reason.empty()) screen += "\r\n" + Lang(kReasonText) + Plain(reason);
    screen += "\r\n\r\n[" + Button("close", Lang(kCloseWindowText), 14) + "]";
    FeedCopy(screen);
    SetPageState(PagePrompt);
    std::string status =
        code != 0 ? "connect error: " + std::to_string(code) : LoadLangString(kDisconnectedText);
    if (code != 0 && !reason.empty()) status += " (" + reason + ")";
    ShowConnectionStatus(status);
}

void CVexalSock::Disconnect() {
    // A session closed from this side has closed all the same: scripts hear of it as of a
    // host's close.
    const bool wasOnline = m_connected != 0;
    CloseConnection();
    if (wasOnline) ReportSessionClosed();
    OnConnectError(0, Lang(kDisconnectText));
}

// ---- sending ----

int CVexalSock::Send(const char* data, int length, int flags) {
    if (length <= 0 || !HasView()) return 0;
    int result;
    if (SshRunning()) {
        WriteToPlink(data, length);
        result = -1;
    } else {
        result = CAsyncSocket::Send(data, length, flags);
    }
    RecordSend(data, length);
    return result;
}

void CVexalSock::RecordSend(const char* data, int length) {
    if (length <= 0) return;
    m_bytesSent += length;
    g_idleSeconds = 0;
    OnUserSend();
    const std::string recorded = RecordedBytes(data, length);
    if (ReplayMode() == 0) {
        if (PacketLogOn()) WritePacketLog("SEND", recorded.data(), length);
        if (m_capturing) AppendReplayMarker(recorded.data(), length);
    }
}

void CVexalSock::NotePasswordPrompt(PasswordPrompt news) {
    if (news != PasswordPrompt::NoNews) m_passwordAsked = news == PasswordPrompt::Asked;
}

// ---- packet log and capture ----

std::string CVexalSock::MaskSecrets(const char* data, std::size_t length) {
    std::string out(data, length);
    std::vector<std::string> secrets;
    if (const SiteRecord* site = const_cast<CVexalSock*>(this)->Site())
        secrets.emplace_back(site->Password());
    secrets.push_back(m_proxyPassword);
    if (!m_proxyUser.empty()) secrets.push_back(Base64Encode(m_proxyUser + ":" + m_proxyPassword));
    for (const auto& secret : secrets) {
        if (secret.empty()) continue;
        for (std::size_t at = out.find(secret); at != std::string::npos;
             at = out.find(secret, at + secret.size()))
            out.replace(at, secret.size(), secret.size(), '*');
    }
    return out;
}

std::string CVexalSock::RecordedBytes(const char* data, int length) {
    std::string typed(data, static_cast<std::size_t>(length));
    for (char& c : typed) {
        if (!m_passwordAsked) break;
        if (c == '\r' || c == '\n')
            m_passwordAsked = false;
        else
            c = '*';
    }
    if (!m_sessionSend) m_typedSecrets.Hide(typed);
    return MaskSecrets(typed.data(), typed.size());
}

int CVexalSock::SendSession(const char* data, int length) {
    m_sessionSend = true;
    const int result = Send(data, length, 0);
    m_sessionSend = false;
    return result;
}

void CVexalSock::WatchLoginEnd(const char* data, int length) {
    const SiteRecord* site = Site();
    if (!site || !m_typedSecrets.Watching() || length <= 0) return;
    const std::string& marker =
        site->m_siteType != SiteTelnet ? g_options.LoginFlag : g_options.LoginFlag1;
    if (marker.empty()) return;
    std::string text(data, static_cast<std::size_t>(length));
    ApplyDisplayConversion(text, site->m_display.m_displayConversion);
    if (FindNoCase(marker, text) != 0) m_typedSecrets.LoginOver();
}

void CVexalSock::LogReceived(const char* data, int length) {
    if (PacketLogOn()) WritePacketLog("RECV", data, length);
}

void CVexalSock::WritePacketLog(const char* tag, const char* data, int length) {
    const int fd = OpenPacketLog(O_APPEND);
    if (fd < 0) return;
    char head[32];
    const int n = std::snprintf(head, sizeof head, "\n%s%010d\n", tag, length);
    const std::string body = MaskSecrets(data, static_cast<std::size_t>(length));
    WriteAll(fd, head, static_cast<std::size_t>(n));
    WriteAll(fd, body.data(), body.size());
    ::close(fd);
}

bool CVexalSock::SetCaptureFile(bool on, const std::string& path) {
    m_captureFile.clear();
    m_capturing = 0;
    if (!on) return true;
    const int fd = path.empty() ? -1 : OpenPrivate(path, O_TRUNC);
    if (fd < 0) {
        ReportCaptureError(path);
        return false;
    }
    ::close(fd);
    m_captureFile = path;
    m_capturing = 1;
    return true;
}

void CVexalSock::ReportCaptureError(const std::string& path) {
    SetStatusText(kPaneMessage, Lang(kCannotCreateText) + path);
}

void CVexalSock::AppendCapture(const char* data, std::size_t length) {
    if (m_captureFile.empty()) return;
    const int fd = OpenPrivate(m_captureFile, O_APPEND);
    if (fd < 0) return;
    WriteAll(fd, data, length);
    ::close(fd);
}

void CVexalSock::AppendReplayMarker(const char* data, int length) {
    const int n = std::min(length, kMarkerMaxBody);
    std::string marker = EscText() + "[" + std::to_string(n) + "k<";
    // The bytes come masked whole (RecordedBytes), so a password that straddles the cut is
    // hidden too.
    marker.append(data, static_cast<std::size_t>(n));
    marker += ">";
    AppendCapture(marker.data(), marker.size());
}
