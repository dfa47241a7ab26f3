#include "shell/app/VexalApp.h"

#include "platform/IniFile.h"
#include "platform/TerminationRequest.h"
#include "platform/SafeFile.h"
#include "session/core/Charset.h"
#include "session/core/LinkOpen.h"
#include "session/core/Options.h"
#include "session/core/InstalledFiles.h"
#include "session/core/ProgramPaths.h"
#include "session/core/TextHelpers.h"
#include "settings/LangPack.h"
#include "settings/UserProfile.h"
#include "shell/app/CommandLine.h"
#include "shell/desktop/ControlSock.h"
#include "session/core/HotKey.h"
#include "shell/frame/FirstFrame.h"
#include "shell/frame/ShellDeps.h"
#include "shell/frame/MainFrame.h"
#include "shell/frame/MenuTable.h"
#include "shell/frame/SmallDialogs.h"
#include "session/core/StatusText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

CVexalApp theApp;
IFrameApplication& FrameApplication() { return theApp; }
SiteRecord g_currentSite;
std::uint8_t g_quickConnect = 0;
FindSiteHook g_findSiteHook;
std::function<bool(int id)> g_appCommandHook;

std::function<unsigned()> g_modifierKeys = [] {
    const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
    return (mods & Qt::ShiftModifier ? kModShift : 0u) |
           (mods & Qt::ControlModifier ? kModCtrl : 0u);
};

namespace {

// The help menu's web pages: each command opens the address its option holds.
struct WebPage {
    int id;
    std::string VexalOptions::*address;
};
const WebPage kWebPages[] = {
    {ID_HELP_PAGE, &VexalOptions::HelpUrl},   {ID_TIPS_PAGE, &VexalOptions::TipsUrl},
    {ID_FAQ_PAGE, &VexalOptions::FaqUrl},     {ID_HOME_PAGE, &VexalOptions::WebSiteUrl},
    {ID_FORUM_PAGE, &VexalOptions::ForumUrl}, {ID_CONTACT_PAGE, &VexalOptions::ContactUrl},
};

const WebPage* FindWebPage(int id) {
    for (const WebPage& page : kWebPages)
        if (page.id == id) return &page;
    return nullptr;
}

// Shipped defaults (tips, ".example" files) that the data home lacks are copied from the
// shipped resource folder.
void CopyShippedDefaults() {
    const QString from = QFile::decodeName(QByteArray::fromStdString(ShippedResourceFolder()));
    const QString home = QString::fromStdString(g_programDir);
    struct Item {
        const char* name;
        const char* target;
    };
    const Item items[] = {{"tips.txt", "tips.txt"},
                          {"tips-en.txt", "tips-en.txt"},
                          {"vexal.vsf", "vexal.vsf"},
                          {"mycmds.txt.example", "user/mycmds.txt.example"},
                          {"Address.bok.example", "user/Address.bok.example"},
                          {"addrinfo.ini.example", "user/addrinfo.ini.example"}};
    for (const Item& item : items) {
        const QString src = from + QLatin1Char('/') + QLatin1String(item.name);
        const QString dst = home + QLatin1String(item.target);
        if (QFile::exists(src) && !QFile::exists(dst)) QFile::copy(src, dst);
    }
}

// The temporaries that writes killed in an earlier run (kill -9, a crash, a power cut) left in
// the program's own folders and beside the user's address book. A write going on in another
// running copy holds its own and keeps it.
void ClearLeftTemporaries() {
    const std::string user = g_programDir + "user/";
    for (const std::string& folder : {g_programDir, user, g_programDir + "temp/"})
        RemoveLeftTemporaries(folder);
    if (g_userProfile.m_userDir != user) RemoveLeftTemporaries(g_userProfile.m_userDir);
    const std::string& book = g_userProfile.m_bookPath;
    const std::size_t slash = book.rfind('/');
    if (slash != std::string::npos)
        RemoveLeftTemporaries(book.substr(0, slash + 1), book.substr(slash + 1));
}

std::string TrimSpaces(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && text[begin] == ' ') ++begin;
    while (end > begin && text[end - 1] == ' ') --end;
    return std::string(text.substr(begin, end - begin));
}

}  // namespace

bool IsAcceptableHost(std::string_view host) {
    if (host.empty() || host.front() == '-') return false;
    for (char c : host) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f) return false;
    }
    return true;
}

void ApplyModifierToggles(SiteRecord& site, unsigned modifiers) {
    if (modifiers & kModShift) site.m_autoLoginOn = site.m_autoLoginOn ? 0 : 1;
    if (modifiers & kModCtrl) {
        site.m_ssh = site.m_ssh ? 0 : 1;
        site.m_port = site.m_ssh ? 22 : 23;
    }
}

bool CVexalApp::InitInstance(const QStringList& arguments) {
    InitProgramPaths();
    if (::chdir(g_programDir.c_str()) != 0) {
        constexpr int kNoDataFolder = 61444;  // "无法进入程序数据目录。"
        ShellMessageBox(nullptr, LoadLangUtf8(kNoDataFolder).c_str());
        return false;
    }
    const std::string userDir = g_programDir + "user";
    MakePrivateFolder(userDir);  // a folder its owner made read-only stays so
    SetProfilePath(g_programDir + "user/Vexal.ini");
    g_options.ControlPort = CheckedControlPort(GetProfileInt("Setup", "ControlPort", 47503));
    CopyShippedDefaults();
    if (g_shellHooks.selectLanguage) g_shellHooks.selectLanguage();

    // The one plain argument (switches are the toolkit's or ours).
    m_hasArgument = false;
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments[i].startsWith(QLatin1Char('-'))) continue;
        m_commandLineArgument = QStringToGbk(arguments[i]);
        m_hasArgument = true;
        break;
    }

    if (!EnterInstance()) return false;

    m_maximize = GetProfileInt("WinState", "Maximize", 1);
    g_userProfile.LoadCurrentUser();
    g_userProfile.Load();
    ClearLeftTemporaries();

    StartMark("frame");
    m_mainWnd = new CMainFrame;
    if (!m_mainWnd->Create()) {
        delete m_mainWnd;
        m_mainWnd = nullptr;
        return false;
    }
    // A request that a box of the start answered before there was a frame to close: the start
    // ends here, its settings saved as at any other end, and no window comes up.
    if (g_terminationRequested) {
        m_mainWnd->CloseWithoutQuestions();
        return true;
    }
    g_linkHooks.connectAddress = [this](const std::string& address, int port, int kind) {
        ConnectAddress(address, port, kind);
    };

    g_currentSite.InitFromUrl("", 23, SiteFireBird);
    SetFieldText(g_currentSite.m_host, "");
    g_quickConnect = 0;
    if (g_userProfile.m_quickConnect) {
        g_quickConnect = 1;
        const int port = g_userProfile.m_lastSitePort > 0 ? g_userProfile.m_lastSitePort : 23;
        g_currentSite.InitFromUrl(g_userProfile.m_lastSiteName, static_cast<std::uint32_t>(port),
                                  SiteFireBird);
        if (g_userProfile.m_lastSiteSsh >= 0)
            g_currentSite.m_ssh = static_cast<std::uint32_t>(g_userProfile.m_lastSiteSsh);
    } else {
        SiteRecord found;
        if (g_findSiteHook && !g_userProfile.m_lastSiteName.empty() &&
            g_findSiteHook(g_userProfile.m_userName, g_userProfile.m_bookPath,
                           g_userProfile.m_lastSiteName, found))
            g_currentSite.CopyFrom(found);
        else
            SetFieldText(g_currentSite.m_host, "");
    }
    if (!g_currentSite.Host().empty()) {
        SetFieldText(g_currentSite.m_name, g_userProfile.m_lastSiteName);
        m_mainWnd->setWindowTitle(QStringLiteral("Vexal - [") +
                                  GbkToQString(g_userProfile.m_lastSiteName) + QLatin1Char(']'));
    }

    if (g_shellHooks.buildAccelerators) g_shellHooks.buildAccelerators();
    if (g_shellHooks.loadCustomCommands) g_shellHooks.loadCustomCommands(g_options.KeyTableFile);

    StartMark("show");
    AfterFirstFrame(m_mainWnd, [this] { FinishStart(); });
    if (m_maximize)
        m_mainWnd->showMaximized();
    else
        m_mainWnd->show();
    return true;
}

void CVexalApp::FinishStart() {
    // A termination request came first (its answer may still wait for the event loop).
    if (!m_mainWnd || m_mainWnd->m_closed || g_terminationRequested) return;
    m_mainWnd->CreateAfterFirstFrame();
    // The desktop learns who opens bbs:// links once the window shows: a changed entry costs a
    // child process the first frame need not wait for.
    RegisterBbsProtocol(!g_options.NotRegBBSProto);
    const std::string tips = ActiveTipsFile();
    if (QFile::exists(QString::fromStdString(tips))) {
        CTipDlg tip(tips, m_mainWnd);
        if (tip.m_startup) tip.DoModal();
    }

    if (m_mainWnd->m_closed || g_terminationRequested) return;  // ended while the tip was shown
    // The last site as the profile names it: the command line and the start script may open
    // other sites (each becomes the current site) before the automatic connection.
    SiteRecord lastSite;
    lastSite.CopyFrom(g_currentSite);
    const int opensBefore = m_sessionsRequested;
    if (m_hasArgument) HandleCommandLineUrl(m_commandLineArgument);
    if (g_shellHooks.scriptEvent) g_shellHooks.scriptEvent("OnVexalStart");

    // A site the user asked for at this start (command line, start script) is what opens:
    // the last site is reopened only when nothing else was.
    if (!g_userProfile.m_startSite.empty())
        ConnectByName(g_userProfile.m_startSite);
    else if (g_options.AutoLast && !m_hasArgument && m_sessionsRequested == opensBefore)
        OpenSession(&lastSite, false);

    m_mainWnd->setFocus();
    if (g_options.AutoUpdate && g_shellHooks.startUpdateCheck) g_shellHooks.startUpdateCheck(true);
}

int CVexalApp::ExitInstance() {
    // The update check gets a bounded time to end: a hung request must not keep the
    // program alive after its window closed.
    if (g_shellHooks.stopUpdateCheck) g_shellHooks.stopUpdateCheck(kExitWaitMs);
    g_linkHooks.connectAddress = nullptr;
    delete m_mainWnd;
    m_mainWnd = nullptr;
    LeaveInstance();
    return 0;
}

bool CVexalApp::OpenSession(const SiteRecord* site, bool applyModifierKeys) {
    if (!site || site->Host().empty()) return false;
    auto* copy = new SiteRecord;
    copy->CopyFrom(*site);
    SetFieldText(copy->m_name, TrimSpaces(copy->Name()));
    g_currentSite.CopyFrom(*copy);
    if (applyModifierKeys && g_modifierKeys) ApplyModifierToggles(*copy, g_modifierKeys());
    if (!PostOwnedMessage(g_mainFrame, WM_OPEN_SESSION, reinterpret_cast<WPARAM>(copy), 0,
                          DeleteWParam<SiteRecord>))
        return false;
    ++m_sessionsRequested;
    return true;
}

bool CVexalApp::ConnectByName(const std::string& name) {
    if (name.empty()) return false;
    SiteRecord found;
    if (!g_findSiteHook ||
        !g_findSiteHook(g_userProfile.m_userName, g_userProfile.m_bookPath, name, found)) {
        SetStatusText(kPaneMessage,
                      QString::fromUtf8("地址簿中没有这个站点：") + GbkToQString(name));
        return false;
    }
    g_quickConnect = 0;
    OpenSession(&found, false);
    return true;
}

bool CVexalApp::ConnectAddress(const std::string& address, int defaultPort, int siteKind) {
    if (address.empty() || defaultPort < 1) return false;
    SiteRecord site;
    site.InitFromUrl(address, static_cast<std::uint32_t>(defaultPort), siteKind);
    if (!IsAcceptableHost(site.Host())) {
        SetStatusText(kPaneMessage, QString::fromUtf8("地址无效：") + GbkToQString(address));
        return false;
    }
    g_quickConnect = 1;
    return OpenSession(&site, false);
}

bool CVexalApp::HandleCommandLineUrl(const std::string& argument) {
    const CommandLineAction action = ClassifyCommandLineArgument(argument);
    switch (action.kind) {
    case CommandLineAction::None: return false;
    case CommandLineAction::Address: ConnectAddress(action.text, 23, SiteFireBird); return true;
    case CommandLineAction::SiteName: ConnectByName(action.text); return true;
    case CommandLineAction::Invalid:
        TellAboutHandedAddress("无效的地址：" + GbkToQString(action.text).toStdString());
        return true;
    }
    return false;
}

void CVexalApp::TellCutDatagram(std::size_t size, const std::string& head) {
    std::string text = "交给本程序的消息长 " + std::to_string(size) + " 字节，超过了 " +
                       std::to_string(kControlDatagramMax) + " 字节的上限，收到的不全，没有处理";
    if (!head.empty())
        text += "。其中的地址（截断的）：" + GbkToQString(head).left(80).toStdString() + "…";
    TellAboutHandedAddress(text);
}

void CVexalApp::TellAboutHandedAddress(const std::string& utf8Text) {
    if (m_addressBoxUp) {
        ++m_addressesUnsaid;
        return;
    }
    std::fprintf(stderr, "Vexal: %s\n", utf8Text.c_str());
    std::fflush(stderr);
    m_addressBoxUp = true;
    ShellMessageBox(m_mainWnd, utf8Text.c_str());
    m_addressBoxUp = false;
    if (m_addressesUnsaid > 0)
        std::fprintf(stderr, "Vexal: %d more such messages came while that box was up, not shown\n",
                     std::exchange(m_addressesUnsaid, 0));
}

bool CVexalApp::OnCommandKnown(int id) const {
    switch (id) {
    case ID_RECONNECT:
    case ID_TIP_OF_DAY:
    case ID_TIP_OF_DAY_OLD:
    case ID_APP_ABOUT: return true;
    default:
        if (id >= ID_FAVORITE_FIRST && id <= ID_FAVORITE_LAST) return true;
        return WebPageAddress(id) != nullptr;
    }
}

bool CVexalApp::OnCommand(int id) {
    if (g_appCommandHook && g_appCommandHook(id)) return true;
    switch (id) {
    case ID_RECONNECT: OpenSession(&g_currentSite, true); return true;
    case ID_TIP_OF_DAY:
    case ID_TIP_OF_DAY_OLD: {
        CTipDlg tip(ActiveTipsFile(), m_mainWnd);
        tip.DoModal();
        return true;
    }
    case ID_APP_ABOUT: {
        CAboutDlg about(m_mainWnd);
        about.DoModal();
        return true;
    }
    default: break;
    }
    if (id >= ID_FAVORITE_FIRST && id <= ID_FAVORITE_LAST) {
        const int n = id - ID_FAVORITE_FIRST;
        if (n < g_userProfile.m_favoriteCount) ConnectByName(g_userProfile.Favorite(n));
        return true;
    }
    if (FindWebPage(id)) {
        if (const std::string* address = WebPageAddress(id)) OpenLink(*address);
        return true;
    }
    return false;
}

const std::string* WebPageAddress(int id) {
    const WebPage* page = FindWebPage(id);
    if (!page) return nullptr;
    const std::string& address = g_options.*(page->address);
    return address.empty() ? nullptr : &address;
}

bool CVexalApp::EnterInstance() {
    InstallKeyNameLookup();
    g_sharedInstance.Open(QCoreApplication::applicationFilePath().toStdString());
    const int count = g_sharedInstance.InstanceCount();
    if (count <= 0) g_sharedInstance.SetAllowMulti(GetProfileInt("Setup", "AllowMulti", 0) != 0);
    if (!g_controlSock) g_controlSock = new CControlSock;
    g_controlSock->SetBasePort(g_options.ControlPort);
    g_controlSock->showMessage = [](const std::string& text) {
        ShellMessageBox(nullptr, text.c_str());
    };
    InstallHotKeyTextHooks();
    // An address given to a start that may not run is opened by the running copy: the bbs and
    // telnet links the desktop hands to the program, whatever the letter case of their scheme.
    const bool isAddress = m_hasArgument && IsProgramAddress(m_commandLineArgument);
    if (!g_controlSock->CheckSingleInstance(g_sharedInstance.AllowMulti(), count,
                                            isAddress ? m_commandLineArgument : std::string())) {
        m_handedOver = g_controlSock->WokeRunningCopy();
        return false;
    }
    m_registration = std::make_unique<InstanceRegistration>(g_sharedInstance);
    m_registration->Count();
    return true;
}

void CVexalApp::LeaveInstance() {
    m_registration.reset();
    delete g_controlSock;
    g_controlSock = nullptr;
    g_sharedInstance.Close();
}
