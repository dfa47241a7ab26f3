// Opening a session, reconnecting, per-site settings, the connecting screen, capture replay
// and the capture command.
#include "session/term/VexalSession.h"

#include "platform/RegularFile.h"
#include "session/core/Charset.h"
#include "session/core/DbcsPairs.h"
#include "session/core/LangStrings.h"
#include "session/core/Options.h"
#include "session/core/StringIds.h"
#include "session/core/TextHelpers.h"

#include <QFile>

#include <algorithm>
#include <cerrno>

namespace {

constexpr std::size_t kReplayLimit = 64000;

// The connecting screen's texts, from the string table so that a language pack translates them.
constexpr int kConnectingText = 61334, kPleaseWaitText = 61335, kCancelText = 61336,
              kNoMappingText = 61901;

// A text of the string table in exactly this many cells (in GBK a byte is a cell): cut at a
// whole character or padded, so that the box drawn round it stays closed. Control bytes, and the
// quote and ">" that would end a button's markup, are dropped.
std::string CellsOf(int stringId, std::size_t cells) {
    std::string text = LoadLangString(stringId);
    std::erase_if(
        text, [](char c) { return c == '"' || c == '>' || static_cast<unsigned char>(c) < 0x20; });
    std::size_t end = 0;
    while (end < text.size()) {
        const std::size_t step =
            IsGbkLeadByte(static_cast<std::uint8_t>(text[end])) && end + 1 < text.size() ? 2 : 1;
        if (end + step > cells) break;
        end += step;
    }
    text.resize(end);
    text.append(cells - end, ' ');
    return text;
}

// The screen shown while the connection is being made; its button "取消" disconnects.
std::string ConnectingScreen() {
    const auto g = [](const char* utf8) { return Utf8ToGbk(utf8); };
    const std::string lines[] = {
        "\x1b[2J\x1b[J\x1b[1m" + g("╭─────────────╮"),
        g("│ ") + CellsOf(kConnectingText, 25) + g("│"),
        g("│                          │"),
        g("│ ") + CellsOf(kPleaseWaitText, 11) + g("╭───╮    │"),
        g("│            │ ") + "\x1b[U<command=\"disconnect\" text=\"" + CellsOf(kCancelText, 4) +
            "\" color=14>" + g(" │    │ "),
        "\x1b[1m" + g("│            ╰───╯    │"),
        g("╰─────────────╯"),
    };
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

PageStateOptions PageStateOptionsNow() {
    PageStateOptions o;
    o.siteStatus = g_options.SiteStatus;
    o.readflag = g_options.Readflag;
    o.enablePython = g_options.EnablePython;
    o.pythonStatus = g_options.PythonStatus;
    o.popEditDlgWhenEdit = g_options.PopEditDlgWhenEdit;
    o.httpUploadDlg = g_options.HttpUploadDlg;
    return o;
}

}  // namespace

void CVexalSession::ApplySiteToEmulator() {
    EmulatorSettings s;
    s.termWidth = m_termWidth;
    s.termHeight = m_termHeight;
    s.siteType = m_site.m_siteType;
    s.displayConversion = DisplayConversionInForce(m_site.m_display.m_displayConversion);
    s.maxHistLine = m_maxHistLine;
    s.sshBbs = m_sshBbs != 0;
    s.forceHiLight = g_options.ForceHiLight;
    s.enableM = g_options.EnableM;
    s.beepWhenMsg = g_options.BeepWhenMsg;
    s.vxtDraw = g_options.VxtDraw;
    s.selectStay = g_options.SelectStay;
    s.showIpAuto = g_options.ShowIPAuto;
    s.bakAutoIp = g_options.BakAutoIP;
    s.siteStatus = g_options.SiteStatus;
    m_emu.SetSettings(s);
}

void CVexalSession::LoadSiteOptions(bool full) {
    const SiteIniSettings ini = ReadSiteIniSettings(m_site);
    if (full) {
        m_termWidth = static_cast<std::int16_t>(ini.termWidth);
        m_termHeight = static_cast<std::int16_t>(ini.termHeight);
        m_termType = ini.termType.empty() ? "vt100" : ini.termType.substr(0, 19);
        m_isIpv6 = ini.isIPv6 ? 1 : 0;
        m_maxHistLine = std::max(ini.maxHistLine, static_cast<int>(m_termHeight));
        m_escChar = ini.escChar >= 0 && ini.escChar <= 2 ? ini.escChar : 0;
        m_escText = EscTextFor(m_escChar);
    }
    m_bsIsDel = ini.bsIsDel ? 1 : 0;
    m_httpUpload = ini.httpUpload ? 1 : 0;
    m_sshBbs = ini.sshBbs ? 1 : 0;

    m_siteKind = m_site.m_siteType;
    m_enterKey[0] = m_site.m_display.m_enterSendsCr ? '\r' : '\n';
    m_site.m_autoLogin.m_owner = &m_site;
    m_site.m_autoLogin.ForgetAnswers();
    m_loginCount = m_site.m_autoLogin.m_count;
    emit siteOptionsLoaded();
    ApplySiteToEmulator();
    // A conversion turned on for an open session is told at once when it cannot start; a new
    // connection tells it as it prepares.
    if (!full) TellWhenMappingIsMissing();
}

void CVexalSession::AttachPageState() {
    m_status.m_options = PageStateOptionsNow();
    m_status.Attach(&m_emu, this);
}

void CVexalSession::ApplyProgramOptions() {
    ApplySiteToEmulator();
    m_status.m_options = PageStateOptionsNow();
    m_popEditDlg = g_options.PopEditDlgWhenEdit ? 1 : 0;
}

void CVexalSession::ShowConnectingScreen() {
    emit layoutWanted();
    m_emu.Feed(ConnectingScreen());
}

// Steps shared by the first connection and a reconnection: socket, connecting screen, start.
void CVexalSession::StartConnection() {
    const std::string host(m_site.Host());
    const int port = static_cast<int>(m_site.m_port);
    const bool created = m_isIpv6 ? CreateSocketForHost(host, port) : Create();
    if (!created) {
        OnConnectError(GetLastError(), "");
        return;
    }
    ShowConnectingScreen();
    if (m_proxyOn)
        ConnectProxy();
    else if (m_isIpv6)
        ConnectAddrInfo();
    else
        ConnectHost();
}

// A site shown through the simplified/traditional mapping, without OpenCC's tables, shows its
// characters as they come: the user hears of it once a run.
void CVexalSession::TellWhenMappingIsMissing() {
    static bool told = false;
    const int conversion = m_site.m_display.m_displayConversion;
    if (told || (conversion != DisplayBig5ToGb && conversion != DisplayGbToBig5)) return;
    std::string why;
    if (ChineseMappingAvailable(&why)) return;
    told = true;
    emit userTold(LoadLangQString(kNoMappingText) + QString::fromLocal8Bit(why.c_str()));
}

// What a telnet connection and an SSH start share: the per-site keys, a clean emulator with
// its page recogniser, the proxy and the window size the socket part reports.
void CVexalSession::PrepareSession() {
    LoadSiteOptions(true);
    TellWhenMappingIsMissing();
    m_emu.Reset();
    AttachPageState();
    SetupProxy(m_site);
    m_nawsWidth = static_cast<std::uint16_t>(m_termWidth);
    m_nawsHeight = static_cast<std::uint16_t>(m_termHeight);
}

void CVexalSession::Connect() {
    if (m_site.m_ssh) {
        StartSsh();
        return;
    }
    PrepareSession();
    if (!m_proxyOn) SetTarget(m_site.Host(), static_cast<int>(m_site.m_port));
    m_started = 1;
    StartConnection();
    m_emu.SetLevel(m_site.m_display.m_termMode);
    emit titleChanged(GbkToQString(m_site.Name()));
}

void CVexalSession::Reconnect(bool shift, bool ctrl) {
    if (shift) m_site.m_autoLoginOn = m_site.m_autoLoginOn ? 0 : 1;
    if (ctrl) {
        m_site.m_ssh = m_site.m_ssh ? 0 : 1;
        m_site.m_port = m_site.m_ssh ? 22 : 23;
    }
    if (!m_site.m_ssh && (IsOpen() || ResolverRunning()))
        return;  // a live or starting connection stays
    // The log-in table switched itself off ("%E") on the last connection: it acts again, and
    // before the start reads it (an SSH start takes its count at once).
    m_site.m_autoLogin.m_count = m_loginCount;
    m_site.m_autoLogin.ForgetAnswers();
    if (m_site.m_ssh) {
        StartSsh();  // stops a running plink first
        return;
    }
    m_emu.Reset();
    AttachPageState();
    StartConnection();
    m_emu.SetLevel(m_site.m_display.m_termMode);
}

void CVexalSession::OpenCaptureFile(const std::string& path) {
    // Only a regular file, and only its head: a FIFO or a device chosen here would hold the
    // program. A missing file leaves the window empty; what is there and cannot be read is said
    // on the window's screen.
    std::string data;
    if (!ReadRegularFileHead(path, data, kReplayLimit)) {
        const int why = errno;
        if (why == ENOENT || why == ENOTDIR) return;
        data = LoadLangString(kCannotOpenFileText) + " " +
               QStringToGbk(QFile::decodeName(QByteArray::fromStdString(path))) +
               Utf8ToGbk("：" + RegularFileError(why)) + "\r\n";
        std::erase_if(data, [](char c) {
            return static_cast<unsigned char>(c) < 0x20 && c != '\r' && c != '\n';
        });
    }
    m_replayMode = 2;
    m_site = SiteRecord();
    m_site.InitFromUrl("", 23, SiteFireBird);
    SetFieldText(m_site.m_name, "_");
    LoadSiteOptions(true);
    m_emu.Reset();
    AttachPageState();
    m_started = 1;
    emit layoutWanted();
    m_emu.Feed(data.data(), static_cast<int>(data.size()), true);
    m_replayMode = 1;
    emit layoutWanted();
    emit titleChanged(QString::fromLocal8Bit(path.c_str()));
}

void CVexalSession::CaptureToFile(bool on, const std::string& path) {
    if (m_replayMode != 0) return;
    SetCaptureFile(on, on ? path : std::string());
}

void CVexalSession::StopCapture() {
    CaptureToFile(false, "");
    if (g_captureSession == this) {
        g_captureSession = nullptr;
        g_captureOn = 0;
    }
}

int ToggleCapture(CVexalSession* activeSession, const std::string& path) {
    if (g_captureOn) {
        // The capture belongs to the session that started it, whichever window is active now.
        if (g_captureSession) g_captureSession->StopCapture();
        g_captureOn = 0;
        g_captureSession = nullptr;
        return 0;
    }
    if (!activeSession || activeSession->m_replayMode != 0 || path.empty()) return 0;
    g_captureOn = 1;
    activeSession->CaptureToFile(true, path);
    g_captureSession = activeSession;
    return 1;
}
