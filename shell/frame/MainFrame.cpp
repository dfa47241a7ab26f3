/*
 * Builds the main window around the session area and routes commands, keys, timers and posted
 * messages between the user, the sessions and the frame's helper objects. Create must run once
 * after construction and builds in a fixed order: options, strings, menus, bars, status bar, saved
 * layout, then the hooks that reach back into the frame. Menu items and tool-bar buttons with the
 * same command id share one action from m_actions, whose enabled and checked state
 * UpdateCommandStates copies from QueryCommand. Visible texts are looked up by string id, so that
 * the relabelling methods can replace them after a language switch. Closing goes through ShutDown,
 * which may ask the user, closes the sessions, saves the settings and only then stops the helpers.
 */
#include "shell/frame/MainFrame.h"

#include "bbs/message/ChatDlg.h"
#include "bbs/write/BoardCommands.h"
#include "bbs/download/DownloadDialogs.h"
#include "platform/IniFile.h"
#include "session/core/Charset.h"
#include "session/core/LangStrings.h"
#include "session/core/Options.h"
#include "session/core/ProgramPaths.h"
#include "session/core/TextHelpers.h"
#include "session/view/VexalView.h"
#include "settings/AddressBook.h"
#include "settings/LangPack.h"
#include "settings/LangPackUi.h"
#include "settings/UserProfile.h"
#include "shell/frame/FirstFrame.h"
#include "shell/frame/ShellDeps.h"
#include "shell/desktop/BitmapWnd.h"
#include "shell/desktop/LockKeys.h"
#include "shell/frame/AccelBindings.h"
#include "shell/frame/ChildFrame.h"
#include "shell/frame/MenuTable.h"
#include "shell/frame/OwnIcons.h"
#include "shell/frame/SmallDialogs.h"
#include "shell/frame/StatusBar.h"
#include "session/core/StatusText.h"
#include "shell/frame/SwitchBar.h"
#include "shell/frame/FrameApplication.h"
#include "session/core/CommandIds.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QShortcutEvent>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <span>
#include <vector>

// Null until Create has built the bars, and null again once that frame is destroyed. It does not
// own the frame.
CMainFrame* g_mainFrame = nullptr;

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// One button of a bar, or a separator when id is 0. The text is only the built-in one that
// RegisterFrameStrings puts under the id; the bar itself shows what the string table returns. The
// icon is used on the main bar alone.
struct BarButton {
    int id;
    const char* text;
    QStyle::StandardPixmap icon;
};

// The main tool bar: the everyday commands, each with a picture and its text beside it.
const BarButton kMainButtons[] = {
    {ID_ADDRESS_BOOK, "地址簿", QStyle::SP_DirHomeIcon},
    {ID_QUICK_CONNECT, "快速连接", QStyle::SP_DriveNetIcon},
    {ID_RECONNECT, "重新连接", QStyle::SP_BrowserReload},
    {ID_FILE_CLOSE, "关闭", QStyle::SP_DialogCloseButton},
    {0, nullptr, QStyle::SP_CustomBase},
    {ID_EDIT_COPY, "复制", QStyle::SP_FileDialogDetailedView},
    {ID_EDIT_PASTE, "粘贴", QStyle::SP_FileDialogContentsView},
    {0, nullptr, QStyle::SP_CustomBase},
    {ID_OPEN_TERMINAL_FILE, "终端文件", QStyle::SP_DialogOpenButton},
    {ID_SYSTEM_OPTIONS, "系统选项", QStyle::SP_FileDialogInfoView},
    {ID_APP_ABOUT, "关于", QStyle::SP_MessageBoxInformation},
};

// The BBS control bar: text buttons only.
const BarButton kBbsButtons[] = {
    {kCmdEnterDigest, "精华", QStyle::SP_CustomBase},
    {kCmdSelectRead, "^g选读", QStyle::SP_CustomBase},
    {kCmdTopTen, "H十大", QStyle::SP_CustomBase},
    {kCmdSameTopic, "同主题", QStyle::SP_CustomBase},
    {0, nullptr, QStyle::SP_CustomBase},
    {kCmdMarkAllRead, "F2已读", QStyle::SP_CustomBase},
    {ID_BOARD_SEARCH, "F3搜索", QStyle::SP_CustomBase},
    {kCmdDownloadArticle, "F4全文", QStyle::SP_CustomBase},
    {ID_POST_ARTICLE, "F5发文", QStyle::SP_CustomBase},
    {kCmdQuickPaste, "F8快贴", QStyle::SP_CustomBase},
};

// The status panes in order, with the string ids of their tooltips (0: none).
struct PaneDef {
    int id;
    int tooltipStringId;
};
// The status bar gets its panes in this order, and DumpSessionScreens reads this table by pane
// position, so the two have to stay in step.
const PaneDef kPanes[] = {
    {kPaneMessage, 0},   {kPaneScript, 137}, {kPaneConnection, 148},
    {kPanePicture, 150}, {kPaneMouse, 149},  {kPaneCursor, 151},
    {kPaneCapsLock, 0},  {kPaneNumLock, 0},  {kPaneVersion, 152},
};

// The framework's own strings the status bar shows (the idle message and the lock indicators),
// and the address box's caption and button on the main bar.
constexpr int kIdleMessageString = 57345;
// The lock panes use one number both as pane id and as string id, which is why the pane constants
// stand here among the string ids.
const struct {
    int id;
    const char* text;
} kFrameStrings[] = {{kIdleMessageString, "就绪"},
                     {kPaneCapsLock, "CAP"},
                     {kPaneNumLock, "NUM"},
                     {ID_ADDRESS_BOX, "地址"},
                     {ID_ADDRESS_GO, "转到"}};

// The bars' names (the string table holds them, so a language pack names them too).
constexpr int kMainBarName = 61250, kAsciiBarName = 61251, kBbsBarName = 61252;

QString LangText(int stringId) { return GbkToQString(LoadLangString(stringId)); }

// A tool-bar button's text is the string of its command id, so that a language pack
// translates it in its "String" section.
QString ToolBarText(int id) { return LangText(id); }

// A bar's button in the new language; a command that is in no menu also has the bar's text as
// its own (its tool tip), which the menus' translation does not reach.
void Relabel(QAction* action, const QString& barText) {
    // Compared before the icon text is overwritten. An action whose two texts agree, as a bar-only
    // "精华" does, changes both; one whose menu text differs from its bar text keeps the menu text.
    if (action->text() == action->iconText()) action->setText(barText);
    action->setIconText(barText);
}

// A text already registered under the id wins, so registering again changes nothing.
void AddStringOnce(int id, const char* utf8) {
    if (BuiltinString(id).empty()) AddBuiltinString(id, utf8);
}

// The result is ignored: a folder that exists already is the normal case. Missing parent folders
// are not made.
void MakeFolder(const std::string& path) { ::mkdir(path.c_str(), 0755); }

}  // namespace

// Has to run before the first LangText of these ids; Create calls it right after loading the
// options, ahead of all bars.
void RegisterFrameStrings() {
    for (const BarButton& button : kMainButtons)
        if (button.id) AddStringOnce(button.id, button.text);
    for (const BarButton& button : kBbsButtons)
        if (button.id) AddStringOnce(button.id, button.text);
    for (const auto& string : kFrameStrings) AddStringOnce(string.id, string.text);
}

QIcon ProgramIcon() {
    // The application's icon once it has one: its pictures are read once, not again per window.
    const QIcon shared = QApplication::windowIcon();
    return shared.isNull() ? PngIcon(QStringLiteral(":/vexal/icons/vexal-%1.png"), {16, 32, 48, 64})
                           : shared;
}

void ApplyTransparency(QWidget* window) {
    if (!window) return;
    // Only the low byte of Alpha counts: 255 gives an opacity of 1.0 and 204 gives 0.8. The other
    // branch is needed because the option can be switched off while the window is already
    // see-through.
    if (g_options.Transparent)
        window->setWindowOpacity((g_options.Alpha & 0xFF) / 255.0);
    else
        window->setWindowOpacity(1.0);
}

// Sets up only what needs no options; the menus, bars and sessions area wait for Create, which can
// report failure.
CMainFrame::CMainFrame() : m_timers([this](std::uint32_t id) { OnTimer(id); }) {
    setObjectName(QStringLiteral("mainFrame"));
    setWindowTitle(QStringLiteral("Vexal"));
    setWindowIcon(ProgramIcon());
    // A maximised session window never draws a caption of its own: its title goes into the
    // frame's and its buttons into the menu bar, or, while the menu bar is hidden or the frame
    // is full screen, into the caption buttons. Left to the toolkit, a window maximised while
    // the menu bar is hidden keeps a caption (and its smaller view) for good.
    setAttribute(Qt::WA_CanHostQMdiSubWindowTitleBar);
}

// Cuts the ties that lead back into the frame: timers, status sink, mail handling and the
// active-view test. After a normal ShutDown the timers and the desktop part are released a second
// time here, so both calls have to bear repetition.
CMainFrame::~CMainFrame() {
    m_timers.KillAll();
    m_desktop.ReleaseDesktop();
    // The sink holds a lambda with this frame's pointer; left in place, the next status text would
    // be sent to a destroyed window.
    SetStatusTextSink({});
    RemoveMailHandling();
    // Only the registered frame clears the globals; one that never got that far in Create leaves
    // them alone.
    if (g_mainFrame == this) {
        g_mainFrame = nullptr;
        CVexalView::s_isActiveView = nullptr;
    }
}

// Returns false when the bars or the custom bar cannot be made; g_mainFrame is then still unset.
// The order matters throughout, since later steps use the options, strings, actions and bars made
// by earlier ones.
bool CMainFrame::Create() {
    LoadOptions();
    RegisterFrameStrings();
    m_place.PlaceFromWindowState();
    if (g_options.Transparent) ApplyTransparency(this);

    auto* background = new CBitmapWnd(this);
    background->onTopEdgeHover = [this] { OnTopEdgeHover(); };
    m_mdiClient = background;
    m_mdiClient->setObjectName(QStringLiteral("mdiClient"));
    m_mdiClient->setViewMode(QMdiArea::SubWindowView);
    m_mdiClient->setActivationOrder(QMdiArea::CreationOrder);
    setCentralWidget(m_mdiClient);
    connect(m_mdiClient, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* window) {
        // Qt also signals a null window when none is active any more; the cast then gives null and
        // the change is passed over.
        if (auto* child = qobject_cast<CChildFrame*>(window)) OnChildActivated(child);
    });

    StartMark("options");
    BuildMenus();
    StartMark("menus");
    // The hook sees the menu bar as the table built it: the favourites and the user's own pop-up
    // are added further down.
    if (g_shellHooks.menusBuilt) g_shellHooks.menusBuilt(menuBar());
    if (!CreateBars()) return false;
    StartMark("tool-bars");
    m_address.CreateAddressBox();
    StartMark("address-box");
    // Needs the menus, because it finds the pop-up to fill by looking for the one that holds the
    // exit command.
    BuildFavoriteMenu();
    if (m_custom.CreateCustomBar() != 0) return false;
    m_custom.BuildCustomMenu();
    CreateStatusBar();
    // Only after the tool bars exist: Qt matches saved places by object name and cannot place a
    // bar that has not been created.
    RestoreBarLayout();
    StartMark("bars");

    // Set before the active-view test below is installed, since that test reads it.
    g_mainFrame = this;
    InstallMailHandling();
    // Blinking, the caret and the cursor pane run in the active session's view only.
    CVexalView::s_isActiveView = [](const CVexalView* view) {
        return g_mainFrame && view == g_mainFrame->ActiveView();
    };
    SetStatusTextSink([this](int paneId, const QString& text) { SetPaneText(paneId, text); });
    ApplyMenuVisible();
    m_vbsHost.StartVbsHost();

    // Lock keys change with any key press, in any of the program's windows.
    qApp->installEventFilter(this);
    // The event filter only reacts to later events, so the present state of the lock keys is asked
    // for once here.
    UpdateLockPanes();

    CreateFolders();
    InstallMessageHandling();
    // The option is in seconds and the timer in milliseconds: 5 becomes 5000. Zero or less means
    // no idle timer.
    if (g_options.Timer > 0) m_timers.SetTimer(ID_TIMER_IDLE, g_options.Timer * 1000);
    m_desktop.InitDesktop();
    WatchDisplays();
    ScheduleCommandUpdate();
    return true;
}

void CMainFrame::CreateAfterFirstFrame() {
    // Windows the first frame does not show: nothing can ask for them before it, since the
    // sessions open after it.
    if (g_shellHooks.mainFrameCreated) g_shellHooks.mainFrameCreated(this);
    if (g_shellHooks.initPythonHost) g_shellHooks.initPythonHost();
    StartMark("python");
}

// Makes the files and folders a run expects. CreateFromExample's results are not looked at, so a
// folder that cannot be written does not stop the start.
void CMainFrame::CreateFolders() {
    CreateFromExample(g_options.KeyTableFile);
    // The book and the per-site file hold passwords: created private.
    if (!g_userProfile.m_bookPath.empty()) CreateFromExample(g_userProfile.m_bookPath);
    if (!g_userProfile.m_userDir.empty())
        CreateFromExample(g_userProfile.m_userDir + "addrinfo.ini");
    TempFolder();  // private: logs and traces there can hold passwords
    const std::string cache = g_programDir + "PicCache";
    MakeFolder(cache);
    if (g_options.EmptyPicCache) {
        QDir dir(QString::fromStdString(cache));
        // The list is complete before the first removal, so deleting does not disturb the walk.
        // Hidden files go too; subfolders stay.
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            const QString path = dir.filePath(name);
            // A read-only picture is made writable first. One that still cannot be removed simply
            // stays.
            QFile::setPermissions(path, QFile::permissions(path) | QFile::WriteOwner);
            QFile::remove(path);
        }
    }
}

// Reads a flat table by level: level 2 and deeper goes into the latest submenu, the rest into the
// root. Id 0 without text is a separator, and id 0 with text opens a submenu. The caller deletes
// the menu; the command actions belong to the frame and outlive it.
QMenu* CMainFrame::BuildPopup(const MenuItemDef* items, int count, QWidget* parent) {
    auto* root = new QMenu(parent);
    QMenu* nested = nullptr;
    for (int i = 0; i < count; ++i) {
        const MenuItemDef& item = items[i];
        QMenu* into = item.level >= 2 && nested ? nested : root;
        if (item.id == 0 && !item.text) {
            into->addSeparator();
            continue;
        }
        if (item.id == 0) {
            nested = root->addMenu(U(item.text));
            continue;
        }
        into->addAction(CommandAction(item.id, U(item.text)));
    }
    connect(root, &QMenu::aboutToShow, this, [this] { UpdateCommandStates(); });
    return root;
}

// Level 0 opens a pop-up on the menu bar and the other rows follow the rules of BuildPopup.
void CMainFrame::BuildMenus() {
    QMenuBar* bar = menuBar();
    QMenu* popup = nullptr;
    QMenu* nested = nullptr;
    for (int i = 0; i < kMainMenuCount; ++i) {
        const MenuItemDef& item = kMainMenu[i];
        if (item.level == 0) {
            popup = bar->addMenu(U(item.text));
            connect(popup, &QMenu::aboutToShow, this, [this] { UpdateCommandStates(); });
            // Without this reset, a level-2 row of the new pop-up could land in a submenu of the
            // previous one.
            nested = nullptr;
            continue;
        }
        if (!popup) continue;
        QMenu* into = item.level >= 2 && nested ? nested : popup;
        if (item.id == 0 && !item.text) {
            into->addSeparator();
            continue;
        }
        if (item.id == 0) {
            nested = popup->addMenu(U(item.text));
            continue;
        }
        into->addAction(CommandAction(item.id, U(item.text)));
    }
    // Keys that switch windows; bound on the frame so they work from any session window.
    struct Key {
        int id;
        QKeySequence key;
    };
    // With Shift held, Qt reports the Tab key as Backtab, so the backward binding has to name that
    // key.
    const Key keys[] = {{ID_NEXT_WINDOW_KEY, QKeySequence(Qt::CTRL | Qt::Key_Tab)},
                        {ID_PREV_WINDOW, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab)},
                        {ID_FULL_SCREEN, QKeySequence(Qt::ALT | Qt::Key_Return)}};
    for (const Key& key : keys) {
        QAction* action = CommandAction(key.id, QString());
        action->setShortcut(key.key);
        action->setShortcutContext(Qt::WindowShortcut);
        // Adding the action to the frame itself keeps its key working when no visible menu
        // contains it, as when the menu bar is hidden.
        addAction(action);
    }
    // The BBS keys stay bound on every page (a greyed action would hand the key to the host):
    // the command's own rule decides, at the press, whether it runs.
    const Key bbsKeys[] = {{ID_BOARD_SEARCH, QKeySequence(Qt::Key_F3)},
                           {kCmdDownloadArticle, QKeySequence(Qt::Key_F4)},
                           {ID_POST_ARTICLE, QKeySequence(Qt::Key_F5)},
                           {kCmdQuickPaste, QKeySequence(Qt::Key_F8)}};
    for (const Key& key : bbsKeys) {
        // An action of its own, kept out of m_actions, so UpdateCommandStates never disables it.
        // The rule is asked in the handler instead.
        auto* action = new QAction(this);
        action->setShortcut(key.key);
        action->setShortcutContext(Qt::WindowShortcut);
        const int id = key.id;
        connect(action, &QAction::triggered, this, [this, id] {
            if (QueryCommand(id).enabled) OnCommand(id);
        });
        addAction(action);
    }
    // Relies on nine consecutive ids from ID_WINDOW_1: n = 0 is Ctrl+1 and n = 8 is Ctrl+9.
    for (int n = 0; n < 9; ++n) {
        QAction* action = CommandAction(ID_WINDOW_1 + n, QString());
        action->setShortcut(QKeySequence(Qt::CTRL | (Qt::Key_1 + n)));
        addAction(action);
    }
}

// Returns the one action of the id, making it on first use. The first non-empty text stays: a bar
// that asks for a command the menus already made does not replace the menu's wording. Callers that
// want a new text must set it themselves.
QAction* CMainFrame::CommandAction(int id, const QString& text) {
    if (QAction* action = FindAction(id)) {
        if (action->text().isEmpty() && !text.isEmpty()) action->setText(text);
        return action;
    }
    auto* action = new QAction(text, this);
    // The id travels with the action so that code holding only the action, such as the button
    // dump, can still tell the command.
    action->setData(id);
    connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    m_actions[id] = action;
    return action;
}

QAction* CMainFrame::FindAction(int id) const {
    auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

// Can be called again at any time: the old items and their separator are taken out first, then the
// present favourites are put in front of the exit command.
void CMainFrame::BuildFavoriteMenu() {
    QMenuBar* bar = menuBar();
    QAction* exit = FindAction(ID_APP_EXIT);
    QMenu* file = nullptr;
    for (QAction* popup : bar->actions())
        if (popup->menu() && exit && popup->menu()->actions().contains(exit)) file = popup->menu();
    // All ten possible items are detached, not just the present count, because the list may have
    // become shorter since the last call.
    for (int id = ID_FAVORITE_FIRST; id < ID_FAVORITE_FIRST + 10; ++id)
        if (QAction* item = FindAction(id)) {
            bar->removeAction(item);
            if (file) file->removeAction(item);
        }
    if (file && m_favoriteSeparator) {
        file->removeAction(m_favoriteSeparator);
        // Removing a separator from the menu does not delete it, so each rebuild would otherwise
        // leave one behind.
        delete m_favoriteSeparator;
        m_favoriteSeparator = nullptr;
    }
    if (!file) return;
    const int count = std::min(g_userProfile.m_favoriteCount, 10);
    for (int i = 0; i < count; ++i) {
        std::string name = g_userProfile.Favorite(i);
        // Only the part after the first dash is shown: "3-abc" gives "abc", and "a-b-c" gives
        // "b-c". A name without a dash is shown whole.
        if (const std::size_t dash = name.find('-'); dash != std::string::npos)
            name = name.substr(dash + 1);
        QAction* item = CommandAction(ID_FAVORITE_FIRST + i, QString());
        item->setText(QStringLiteral("%1(&%2)").arg(GbkToQString(name)).arg(i + 1));
        // With "MenuFavTop" the same action also stands directly on the menu bar.
        if (g_options.MenuFavTop) bar->addAction(item);
        // Each item goes directly before the exit command and thus behind the one inserted before
        // it, which keeps the favourites in order.
        file->insertAction(exit, item);
    }
    if (count > 0) m_favoriteSeparator = file->insertSeparator(exit);
}

// Gathers requests: however many arrive before the event loop runs again, the states are worked
// out once.
void CMainFrame::ScheduleCommandUpdate() {
    if (m_commandUpdatePending) return;
    m_commandUpdatePending = true;
    QTimer::singleShot(0, this, [this] { UpdateCommandStates(); });
}

void CMainFrame::UpdateCommandStates() {
    // Cleared first, so that a request made during the update is scheduled afresh rather than
    // lost.
    m_commandUpdatePending = false;
    for (auto& [id, action] : m_actions) {
        const CommandState state = QueryCommand(id);
        action->setEnabled(state.enabled);
        // Checkable comes before checked, because an action that is not checkable cannot show a
        // mark.
        action->setCheckable(state.checkable);
        if (state.checkable) action->setChecked(state.checked);
    }
    UpdateCaptionButtons();
}

// Makes the main, control-key, switch and BBS bars. Each gets an object name from its number,
// which saveState and restoreState need to recognise it.
bool CMainFrame::CreateBars() {
    // A button is the command's own action, so the enable and check rules that the menu
    // follows reach the button too; the button shows its short bar text.
    auto addButtons = [this](QToolBar* bar, const BarButton* buttons, int count, bool icons) {
        for (int i = 0; i < count; ++i) {
            if (buttons[i].id == 0) {
                bar->addSeparator();
                continue;
            }
            QAction* action = CommandAction(buttons[i].id, ToolBarText(buttons[i].id));
            action->setIconText(ToolBarText(buttons[i].id));
            if (icons) action->setIcon(style()->standardIcon(buttons[i].icon));
            bar->addAction(action);
        }
    };
    m_toolBar = new QToolBar(LangText(kMainBarName), this);
    m_toolBar->setObjectName(QStringLiteral("bar%1").arg(kBarMain));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toolBar->setIconSize(QSize(16, 16));
    addButtons(m_toolBar, kMainButtons, static_cast<int>(std::size(kMainButtons)), true);
    addToolBar(Qt::TopToolBarArea, m_toolBar);

    m_asciiBar = new QToolBar(LangText(kAsciiBarName), this);
    m_asciiBar->setObjectName(QStringLiteral("bar%1").arg(kBarAscii));
    // One button per control key a BBS asks for; each sends its byte to the active session.
    struct ControlKey {
        const char* text;
        char byte;
    };
    // Each byte is the letter's code less 64: 'A' is 65 and gives 0x01, 'Z' is 90 and gives 0x1a.
    const ControlKey keys[] = {{"Esc", 0x1b}, {"^A", 0x01}, {"^E", 0x05}, {"^G", 0x07},
                               {"^L", 0x0c},  {"^P", 0x10}, {"^Q", 0x11}, {"^R", 0x12},
                               {"^S", 0x13},  {"^T", 0x14}, {"^U", 0x15}, {"^W", 0x17},
                               {"^X", 0x18},  {"^Z", 0x1a}};
    for (const ControlKey& key : keys) {
        QAction* button = m_asciiBar->addAction(QString::fromLatin1(key.text));
        const char byte = key.byte;
        connect(button, &QAction::triggered, this, [this, byte] {
            CVexalView* view = ActiveView();
            // Nothing is sent without a view, during a replay or while disconnected.
            if (!view || view->Session().m_replayMode != 0 || !view->Session().m_connected) return;
            view->Session().m_awaitingData = 1;
            view->Session().Send(&byte, 1);
            // The click may have taken the focus; giving it back lets the user go on typing in the
            // session.
            view->setFocus();
        });
    }
    addToolBar(Qt::TopToolBarArea, m_asciiBar);
    // Hidden by default; a saved layout can show it again when RestoreBarLayout runs.
    m_asciiBar->hide();

    // Starts a new row, so that the session tabs do not share one with the tool bars.
    addToolBarBreak(Qt::TopToolBarArea);
    m_switchBar = new CSwitchBar(this);
    m_switchBar->setObjectName(QStringLiteral("bar%1").arg(kBarSwitch));
    m_switchBar->SetMinTabWidth(g_options.TabWidMin);
    addToolBar(Qt::TopToolBarArea, m_switchBar);
    CSwitchTabCtrl* tabs = m_switchBar->GetTabCtrl();
    tabs->m_sendCommand = [this](int id) { OnCommand(id); };
    tabs->m_hasSessions = [this] { return m_sessions.m_count > 0; };
    tabs->m_onMiddleClick = [this](int index) {
        // The tab is activated first, so that ActiveView below is the view of the tab that was
        // clicked.
        ActivateWindowAt(index);
        if (CVexalView* view = ActiveView()) {
            view->QuickAway();
            view->setFocus();
        }
    };
    tabs->m_onTabMenu = [this](int index, QPoint pos) { ShowTabMenu(index, pos); };
    tabs->m_onMoveKey = [this](bool right) { MoveActiveTab(right); };
    connect(tabs, &QTabBar::currentChanged, this, [this](int index) {
        // While m_selectingTab is set, a change of the current tab does not activate a window in
        // turn. An index of -1 means no tab is left.
        if (!m_selectingTab && index >= 0) ActivateWindowAt(index);
    });
    connect(tabs, &QTabBar::tabBarClicked, this, [this](int index) {
        if (index < 0) return;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // A double click is recognised by hand: two clicks on the same index less than 500 ms
        // apart. Clicks at 1000 and 1300 ms count, at 1000 and 1500 do not. The time is renewed at
        // every click, so a quick third click counts again.
        if (g_userProfile.m_dblClkTabToFaraway && index == m_lastTabClicked &&
            now - m_lastTabClickMs < 500) {
            if (index < m_sessions.m_count && m_sessions.m_windows[index])
                if (CVexalView* view = m_sessions.m_windows[index]->m_view) view->QuickAway();
        }
        m_lastTabClicked = index;
        m_lastTabClickMs = now;
        // Needed beside currentChanged, which Qt does not send when the tab clicked is already the
        // current one.
        if (!m_selectingTab) ActivateWindowAt(index);
    });
    m_switchBar->m_onContextMenu = [this](QPoint pos) { ShowBarsMenu(pos); };

    m_bbsBar = new QToolBar(LangText(kBbsBarName), this);
    m_bbsBar->setObjectName(QStringLiteral("bar%1").arg(kBarBbs));
    m_bbsBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    addButtons(m_bbsBar, kBbsButtons, static_cast<int>(std::size(kBbsButtons)), false);
    addToolBar(Qt::BottomToolBarArea, m_bbsBar);

    for (QToolBar* bar : {m_toolBar, m_asciiBar, m_bbsBar}) {
        bar->setContextMenuPolicy(Qt::CustomContextMenu);
        // The position comes in the bar's own coordinates, while the menu is opened at a place on
        // the screen.
        connect(bar, &QWidget::customContextMenuRequested, this,
                [this, bar](const QPoint& pos) { ShowBarsMenu(bar->mapToGlobal(pos)); });
    }
    return true;
}

void CMainFrame::CreateStatusBar() {
    std::vector<QByteArray> tooltips;
    std::vector<MMStatusBar::PaneInfo> panes;
    // The pane records point into these byte arrays, so the list is reserved at full size and kept
    // alive until SetIndicators has run.
    tooltips.reserve(std::size(kPanes));
    for (const PaneDef& pane : kPanes) {
        tooltips.push_back(pane.tooltipStringId ? LangText(pane.tooltipStringId).toUtf8()
                                                : QByteArray());
        panes.push_back({pane.id, pane.tooltipStringId ? tooltips.back().constData() : nullptr});
    }
    m_statusBar = new MMStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("bar%1").arg(kBarStatus));
    m_statusBar->SetIndicators(panes);
    m_statusBar->m_onPaneCommand = [this](int id) { OnCommand(id); };
    setStatusBar(m_statusBar);
    // Both lock panes start off; UpdateLockPanes turns them on later in Create if the keys are
    // locked.
    m_statusBar->SetPaneEnabled(kPaneCapsLock, false);
    m_statusBar->SetPaneEnabled(kPaneNumLock, false);
    LabelStatusPanes();
    m_statusBar->SetPaneText(kPaneVersion, ProgramVersionText());
}

// Sets the standard tips and texts, but only where a pane still shows what this method gave it
// last. A pane showing "就绪" thus changes language, while one that has been told something else in
// the meantime keeps it.
void CMainFrame::LabelStatusPanes() {
    for (const PaneDef& pane : kPanes) {
        if (!pane.tooltipStringId) continue;
        const QString tip = LangText(pane.tooltipStringId);
        auto given = m_givenPaneTips.find(pane.id);
        if (given == m_givenPaneTips.end() || m_statusBar->PaneToolTip(pane.id) == given->second)
            m_statusBar->SetPaneToolTip(pane.id, tip);
        // Remembered even when the pane was left alone, so the next call compares with the latest
        // standard tip.
        m_givenPaneTips[pane.id] = tip;
    }
    const std::pair<int, int> texts[] = {{kPaneCapsLock, kPaneCapsLock},
                                         {kPaneNumLock, kPaneNumLock},
                                         {kPaneMessage, kIdleMessageString}};
    for (const auto& [paneId, stringId] : texts) {
        const QString text = LangText(stringId);
        auto given = m_givenPaneTexts.find(paneId);
        if (given == m_givenPaneTexts.end() || m_statusBar->PaneText(paneId) == given->second)
            m_statusBar->SetPaneText(paneId, text);
        m_givenPaneTexts[paneId] = text;
    }
}

// Gives the bars their names and button texts in the current language. Actions are only looked up,
// never made, and a bar that does not exist is passed over.
void CMainFrame::RelabelBars() {
    for (const auto& [bar, buttons] :
         {std::pair{m_toolBar, std::span<const BarButton>(kMainButtons)},
          std::pair{m_bbsBar, std::span<const BarButton>(kBbsButtons)}}) {
        if (!bar) continue;
        for (const BarButton& button : buttons)
            if (QAction* action = button.id ? FindAction(button.id) : nullptr)
                Relabel(action, ToolBarText(button.id));
    }
    if (m_toolBar) m_toolBar->setWindowTitle(LangText(kMainBarName));
    if (m_asciiBar) m_asciiBar->setWindowTitle(LangText(kAsciiBarName));
    if (m_bbsBar) m_bbsBar->setWindowTitle(LangText(kBbsBarName));
    if (m_switchBar) m_switchBar->Relabel();
    for (int id : {ID_ADDRESS_BOX, ID_ADDRESS_GO})
        if (QAction* action = FindAction(id)) Relabel(action, LangText(id));
    if (m_statusBar) LabelStatusPanes();
}

// Has to be called while the old language is still active, because it recognises a pane's text by
// comparing it with that language's strings. The result goes to RelabelPaneTexts after the switch.
std::map<int, int> CMainFrame::PaneStringIds() const {
    std::map<int, int> shown;
    if (!m_statusBar) return shown;
    // A pane is told a text, not where it came from ("python已初始化" stays up for the whole
    // run): a pane showing a string of the language being left shows that string.
    std::map<QString, int> stringOfText;
    // emplace keeps the first entry, so when two strings read the same, the id that comes first is
    // taken.
    for (int id : BuiltinStringIds()) stringOfText.emplace(LoadLangQString(id), id);
    for (const PaneDef& pane : kPanes) {
        const QString text = m_statusBar->PaneText(pane.id);
        const auto found = text.isEmpty() ? stringOfText.end() : stringOfText.find(text);
        if (found != stringOfText.end()) shown[pane.id] = found->second;
    }
    return shown;
}

void CMainFrame::RelabelPaneTexts(const std::map<int, int>& paneStrings) {
    if (!m_statusBar) return;
    for (const auto& [paneId, stringId] : paneStrings)
        m_statusBar->SetPaneText(paneId, LoadLangQString(stringId));
}

void CMainFrame::UpdateLockPanes() {
    KeyboardLocks locks;
    // If the lock state cannot be read, the panes keep showing what they did.
    if (!m_statusBar || !QueryKeyboardLocks(&locks)) return;
    m_statusBar->SetPaneEnabled(kPaneCapsLock, locks.capsLock);
    m_statusBar->SetPaneEnabled(kPaneNumLock, locks.numLock);
}

// Installed on the application, so it sees the events of other windows and widgets too, not only
// the frame's. Returning true swallows an event; the lock-key cases only look and let it pass.
bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && IsKeyTarget(watched) &&
        PreTranslateKey(static_cast<QKeyEvent*>(event)))
        return true;
    // Qt sends this event before it searches its shortcuts, so the command bound to the key can be
    // brought up to date before the match.
    if (event->type() == QEvent::ShortcutOverride && IsKeyTarget(watched))
        RefreshBoundCommand(static_cast<QKeyEvent*>(event));
    if (event->type() == QEvent::Shortcut &&
        TranslateAccelerator(static_cast<QShortcutEvent*>(event)))
        return true;
    if (watched == m_toolBar && m_address.HandleToolBarDrop(event)) return true;
    switch (event->type()) {
    case QEvent::KeyRelease:
    // The lock keys may have been pressed in another program meanwhile, so coming back to this one
    // asks again.
    case QEvent::WindowActivate:
    case QEvent::ApplicationStateChange: UpdateLockPanes(); break;
    default: break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::SetPaneText(int paneId, const QString& text) {
    if (m_statusBar) m_statusBar->SetPaneText(paneId, text, true);
}

// Puts the bars back where the last run left them. With no saved state the built-in arrangement
// stays.
void CMainFrame::RestoreBarLayout() {
    // A missing version entry reads as the current one; a different version means the saved layout
    // is ignored.
    const std::string version = GetProfileString("setup", "BarVer", kBarLayoutVersion, 0);
    if (version != kBarLayoutVersion) return;
    // The 3259 passed to restoreState must equal the number given to saveState in
    // SaveSettingsAtExit, or Qt rejects the layout.
    const std::string state = GetProfileString("Bars\\Vexal", "State", "", 0);
    if (!state.empty())
        restoreState(QByteArray::fromBase64(QByteArray::fromStdString(state)), 3259);
}

void CMainFrame::ShowMenuBar(bool shown) {
    menuBar()->setVisible(shown);
    // The caption buttons stand in for the menu bar's corner while it is hidden, so they have to
    // follow every change.
    UpdateCaptionButtons();
}

void CMainFrame::ApplyMenuVisible() { ShowMenuBar(g_options.MenuVisible); }

void CMainFrame::ToggleBar(QWidget* bar) {
    if (bar) bar->setVisible(!bar->isVisible());
}

// A freshly built pop-up (menus 207 and 294) takes the active pack's texts; its built-in texts
// go to the default pack first, so that switching back restores them.
void CMainFrame::TranslatePopup(QMenu* menu) {
    if (g_languageCommandId == kLanguageBuiltinCommand) return;
    ExportMenuStrings(menu);
    TranslateMenu(menu);
}

// Built anew for each showing. exec returns only when the menu has closed, so it can be deleted
// straight after.
void CMainFrame::ShowBarsMenu(QPoint globalPos) {
    QMenu* menu = BuildPopup(kBarsMenu, kBarsMenuCount, this);
    TranslatePopup(menu);
    UpdateCommandStates();
    menu->exec(globalPos);
    delete menu;
}

void CMainFrame::ShowTabMenu(int index, QPoint globalPos) {
    if (index < 0 || index >= m_sessions.m_count) return;
    // Activated before the menu opens, so that its commands and their states refer to the tab
    // under the pointer, not the one active before.
    ActivateWindowAt(index);
    QMenu* menu = BuildPopup(kTabMenu, kTabMenuCount, this);
    TranslatePopup(menu);
    UpdateCommandStates();
    menu->exec(globalPos);
    delete menu;
}

void CMainFrame::OnTimer(std::uint32_t id) {
    if (id == ID_TIMER_IDLE)
        m_desktop.OnIdleTick();
    else if (id == ID_TIMER_FLASH)
        m_desktop.OnFlashTick();
}

void CMainFrame::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // The frame has the user's attention again, so the flashing ends.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        m_timers.KillTimer(ID_TIMER_FLASH);
    if (event->type() == QEvent::WindowStateChange) {
        m_desktop.OnWindowStateChanged();
        const Qt::WindowStates zoomed = Qt::WindowMaximized | Qt::WindowFullScreen;
        const Qt::WindowStates before = static_cast<QWindowStateChangeEvent*>(event)->oldState();
        // True only when the window returns to its normal size: maximised to normal fits the
        // frame, while maximised to minimised, or full screen to maximised, does not.
        if ((before & zoomed) && !(windowState() & (zoomed | Qt::WindowMinimized)))
            m_place.ScheduleFit(false);
    }
}

// Brings the open sessions and the frame in line with g_options. The frame's part is also done
// with no session open, except the tab width and the tabs.
void CMainFrame::ApplyOptionsToSessions() {
    for (int i = 0; i < m_sessions.m_count; ++i) {
        CChildFrame* window = m_sessions.m_windows[i];
        if (!window || !window->m_view) continue;
        CVexalView* view = window->m_view;
        view->ApplyProgramOptions();
        view->RefreshLayout();
        // With the mouse option off, a selection made earlier is not left standing.
        if (!g_options.UseMouse) view->ClearSelection();
    }
    if (m_sessions.m_count > 0) {
        m_switchBar->SetMinTabWidth(g_options.TabWidMin);
        RefreshTabs();
    }
    ApplyMenuVisible();
    m_custom.ApplyShowUserMenu();
    BuildFavoriteMenu();  // "MenuFavTop"
    ApplyTransparency(this);
    ScheduleSnap();  // "AutoSize" may just have been switched on
    ScheduleCommandUpdate();
}

LRESULT CMainFrame::OnOptionsApplied() {
    if (g_shellHooks.optionsApplied) g_shellHooks.optionsApplied();
    if (g_options.EnablePython) {
        // One hook that restarts the script host is preferred; without it, shutting down and
        // starting again does the same in two steps. With Python switched off, the host is not
        // touched here.
        if (g_shellHooks.reinitPythonHost) {
            g_shellHooks.reinitPythonHost();
        } else {
            if (g_shellHooks.shutdownPythonHost) g_shellHooks.shutdownPythonHost();
            if (g_shellHooks.initPythonHost) g_shellHooks.initPythonHost();
        }
    }
    ApplyOptionsToSessions();
    // Each BBS draws its screen again (form feed) in the new look.
    for (int i = 0; i < m_sessions.m_count; ++i) {
        CChildFrame* window = m_sessions.m_windows[i];
        if (!window || !window->m_view) continue;
        window->m_view->Session().m_awaitingData = 1;
        const char formFeed = 0x0C;
        window->m_view->Session().Send(&formFeed, 1);
    }
    return 1;
}

// The entry for messages addressed to the frame. The value returned is the handler's own, and 0
// for a message that is not handled.
LRESULT CMainFrame::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_OPEN_SESSION: return OnOpenSessionWindow(wParam, lParam);
    case WM_DUPLICATE_SESSION: return OnDuplicateSession(wParam, lParam);
    case WM_CHILD_CLOSED: return OnChildClosed(wParam != 0);
    case WM_SESSION_CLOSED: return OnSessionClosed(wParam);
    case WM_OPTIONS_APPLIED: return OnOptionsApplied();
    case WM_BBS_MESSAGE: return OnBbsMessage(wParam);
    case WM_CHAT_TEXT: return OnChatText(wParam, lParam);
    case WM_NEW_MAIL: return OnNewMail(wParam, lParam);
    case WM_TOP_EDGE_HOVER: OnTopEdgeHover(); return 1;
    // Only the low 16 bits carry the command id: 0x00018003 runs command 0x8003.
    case WM_COMMAND: OnCommand(static_cast<int>(wParam & 0xFFFF)); return 1;
    case WM_SCRIPT_INFO: {
        // An installed hook takes over the message with its argument; the text is then neither
        // read nor freed here.
        if (g_shellHooks.scriptInfo) return g_shellHooks.scriptInfo(wParam);
        // A heap copy of a status text that this handler owns.
        char* text = reinterpret_cast<char*>(wParam);
        if (text) {
            SetStatusText(kPaneScript, std::string(text));
            // The sender must have allocated the text with new[] and must not use it after handing
            // it over.
            delete[] text;
        }
        return 1;
    }
    default: return 0;
    }
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // Once ShutDown has finished, a further close passes straight through, so the sessions and
    // settings are not handled twice. If the user declines, the window stays open.
    if (m_closed || ShutDown()) {
        event->accept();
        return;
    }
    event->ignore();
}

// Also ends a question that is already open: ShutDown looks at this flag again after its box
// returns.
void CMainFrame::CloseWithoutQuestions() {
    m_noQuestions = true;
    close();
}

namespace {

// "window", serial, maximised, the view's place and size in the window area, the area's size,
// and the view's cell width (two columns) and line height.
void DumpWindowLayout(std::FILE* out, int serial, const CChildFrame& window, const QWidget& area) {
    const CVexalView* view = window.m_view;
    if (!view) return;
    // Both points are taken relative to their top-level window and subtracted: a view at (210,
    // 130) and an area at (10, 100) give (200, 30).
    const QPoint at =
        view->mapTo(window.window(), QPoint(0, 0)) - area.mapTo(area.window(), QPoint(0, 0));
    std::fprintf(out, "window\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\n", serial,
                 window.isMaximized() ? 1 : 0, at.x(), at.y(), view->width(), view->height(),
                 area.width(), area.height(), view->Metrics().cellWidth,
                 view->Metrics().lineHeight);
}

// What could not be written at exit (a read-only data folder, a full disk), a line each: what,
// where and why; empty when everything was written.
std::string UnwrittenAtExit(bool optionsSaved, int optionsError) {
    std::string lines;
    const auto add = [&lines](const char* what, const std::string& path, int error) {
        lines += std::string(what) + "：" + path + "（" + std::strerror(error) + "）\n";
    };
    // The error number is passed in because errno may have changed since the options were written.
    if (!optionsSaved) add("设置未能保存", OptionsFilePath(), optionsError);
    // Bindings the user confirmed that could not be written then get one more try.
    CAcceleratorManager& keys = AppAccelManager();
    if (keys.m_unsaved && !keys.m_path.empty() && !keys.WriteUserBindings())
        add("快捷键未能保存", keys.m_path, errno);
    return lines;
}

// The chat helper's texts: shown, title, its two buttons and its first action.
void DumpChatHelper(std::FILE* out, const CChatDlg& chat) {
    std::string line = std::string("chat\t") + (chat.isVisible() ? "1" : "0") + "\t" +
                       QStringToGbk(chat.windowTitle());
    for (const QPushButton* button : chat.findChildren<QPushButton*>())
        line += "\t" + QStringToGbk(button->text());
    line += "\t" + (chat.Actions()->count() ? QStringToGbk(chat.Actions()->item(0)->text())
                                            : std::string());
    std::fprintf(out, "%s\n", line.c_str());
}

}  // namespace

// Writes tab-separated lines, each opened by its serial or a keyword. Returns false when the file
// cannot be opened or closing it fails.
bool CMainFrame::DumpSessionScreens(const std::string& path) const {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    for (int i = 0; i < m_sessions.m_count; ++i) {
        const CVexalView* view =
            m_sessions.m_windows[i] ? m_sessions.m_windows[i]->m_view : nullptr;
        if (!view) continue;
        for (int row = 0; row < view->Session().m_termHeight; ++row)
            std::fprintf(out, "%d\t%s\n", m_sessions.m_serials[i],
                         view->Session().m_emu.GetRowText(row).c_str());
    }
    // How each session window lies in the frame's window area (maximised, the view's place and
    // the size of its cells), whether the frame shows its menu bar, and its title.
    for (int i = 0; i < m_sessions.m_count; ++i)
        if (const CChildFrame* window = m_sessions.m_windows[i])
            DumpWindowLayout(out, m_sessions.m_serials[i], *window, *m_mdiClient->viewport());
    std::fprintf(out, "frame\t%d\t%s\n", menuBar()->isVisible() ? 1 : 0,
                 QStringToGbk(windowTitle()).c_str());
    for (const QAction* action : menuBar()->actions())
        if (action->menu()) std::fprintf(out, "menu\t%s\n", QStringToGbk(action->text()).c_str());
    // What the user sees around the sessions: the status panes, every command's menu state,
    // the tool-bar buttons.
    for (int i = 0; m_statusBar && i < m_statusBar->PaneCount(); ++i) {
        const int id = kPanes[i].id;
        std::fprintf(out, "pane\t%d\t%d\t%s\t%s\n", id, m_statusBar->PaneEnabled(id) ? 1 : 0,
                     QStringToGbk(m_statusBar->PaneText(id)).c_str(),
                     QStringToGbk(m_statusBar->PaneToolTip(id)).c_str());
    }
    for (const auto& [id, action] : m_actions)
        std::fprintf(out, "action\t%d\t%d\t%s\n", id, action->isEnabled() ? 1 : 0,
                     QStringToGbk(action->text()).c_str());
    for (const QToolBar* bar : {m_toolBar, m_bbsBar})
        for (const QAction* action : bar->actions())
            if (!action->isSeparator())
                std::fprintf(out, "button\t%s\t%d\t%d\t%s\n", qPrintable(bar->objectName()),
                             action->data().toInt(), action->isEnabled() ? 1 : 0,
                             QStringToGbk(action->iconText()).c_str());
    if (g_chatDlg) DumpChatHelper(out, *g_chatDlg);
    // Buffered output may reach the disk only at this point, so a full disk can first show itself
    // here.
    return std::fclose(out) == 0;
}

void CMainFrame::TellUnwrittenAtExit(const std::string& lines) {
    // The text is built by UnwrittenAtExit, which leaves it empty when everything was saved.
    if (lines.empty()) return;
    // Always in the log; on a display the user is told in a box as well, unless the program
    // is ending on a termination request, which must not wait for anyone.
    std::fprintf(stderr, "Vexal: %s", lines.c_str());
    std::fflush(stderr);
    const QString platform = QGuiApplication::platformName();
    if (m_noQuestions || platform == QLatin1String("offscreen") ||
        platform == QLatin1String("minimal"))
        return;
    ShellErrorBox(this, ("以下改动未能写入磁盘，已经丢失：\n" + lines).c_str(), "Vexal");
}

// Gathers the layout and window state and has SaveOptions write them with the options. Called from
// ShutDown and from SaveAtSuddenEnd, whichever comes first.
void CMainFrame::SaveSettingsAtExit() {
    // Both values are taken before the save and copied into the hook, so what is written does not
    // depend on later changes to the window.
    const CWindowPlace::WindowState windowState = m_place.CurrentWindowState();
    const std::string barState = saveState(3259).toBase64().toStdString();
    // The bar layout, the window state and the user's identity go into the same single
    // rewrite of the settings file as the options.
    g_optionHooks.saveExtraSections = [windowState, barState](IniFile& file) {
        file.SetString("Bars\\Vexal", "State", barState);
        CWindowPlace::WriteWindowState(windowState, file);
        file.SetInt("User", "Guest", g_userProfile.m_guest ? 1 : 0);
        file.SetInt("User", "AutoLogin", g_userProfile.m_autoLogin ? 1 : 0);
        // Name and password are written only for a user who is not a guest and has chosen
        // automatic login.
        if (!g_userProfile.m_guest && g_userProfile.m_autoLogin) {
            file.SetString("User", "AutoLoginUserName", g_userProfile.m_userName);
            file.SetString("User", "AutoLoginPassword",
                           ScrambleLoginPassword(g_userProfile.m_password));
        }
    };
    const bool optionsSaved = SaveOptions();
    // Read directly after the save, before another call can change it.
    const int optionsError = errno;
    EndProfileWriteHold();
    // Cleared, so that a later SaveOptions does not write this snapshot again.
    g_optionHooks.saveExtraSections = nullptr;
    // Counted whether or not the save succeeded; SaveAtSuddenEnd then does not start a second one.
    ++m_optionsSaved;
    TellUnwrittenAtExit(UnwrittenAtExit(optionsSaved, optionsError));
}

// For an end that leaves no time to close windows: only the settings are saved, and not if a
// shut-down has already done so.
void CMainFrame::SaveAtSuddenEnd() {
    if (m_closed || m_optionsSaved > 0) return;
    m_noQuestions = true;  // nobody is there to be asked or shown anything any more
    SaveSettingsAtExit();
}

// The orderly end of the program. Only a declined question returns false, and that comes before
// any window is closed or setting saved, so the program can go on running.
bool CMainFrame::ShutDown() {
    if (g_shellHooks.scriptEvent) g_shellHooks.scriptEvent("OnVexalClose");
    // Before the windows are closed, because the dump reads the screens of the open sessions.
    if (const char* dump = std::getenv("VEXAL_SCREEN_DUMP"); dump && *dump)
        DumpSessionScreens(dump);
    if (!g_options.NoAskClose && !m_noQuestions) {
        for (int i = 0; i < m_sessions.m_count; ++i) {
            CChildFrame* window = m_sessions.m_windows[i];
            if (window && window->m_view && window->m_view->Session().m_connected &&
                window->m_view->Session().m_replayMode == 0) {
                // "还有窗口连线中.\n真的退出吗?", "关闭程序"
                constexpr int kStillOnline = 61439, kCloseCaption = 61440;
                // A termination request while the question shows answers it.
                if (ShellMessageBox(this, LoadLangUtf8(kStillOnline).c_str(),
                                    LoadLangUtf8(kCloseCaption).c_str(), true) != IDYES &&
                    !m_noQuestions)
                    return false;
                // One connected session is enough; the question covers them all and is put only
                // once.
                break;
            }
        }
    }
    // Closing a window removes it from the list at once, so walk a copy.
    std::vector<CChildFrame*> windows(m_sessions.m_windows,
                                      m_sessions.m_windows + m_sessions.m_count);
    // The option is switched on only to keep the windows from asking, and put back before the
    // settings are saved, so the user's own choice is what reaches the file.
    const bool askedBefore = g_options.NoAskWhenClose;
    if (m_noQuestions) g_options.NoAskWhenClose = true;
    for (CChildFrame* window : windows)
        if (m_sessions.IndexOf(window) >= 0) window->close();
    if (m_noQuestions) g_options.NoAskWhenClose = askedBefore;
    // Before the save for two reasons: the frame is back at its ordinary place, and leaving full
    // screen stores in g_options.FullScreenBar whether the floating bar was kept.
    if (m_full.IsFullScreenMode()) m_full.SetFullScreen(false);
    SaveSettingsAtExit();
    // Stopping the downloads and scripts comes after the save, so the settings are already written
    // if either takes long.
    if (g_shellHooks.stopAllPicDownloads) g_shellHooks.stopAllPicDownloads(kExitWaitMs);
    if (g_shellHooks.shutdownPythonHost) g_shellHooks.shutdownPythonHost();
    m_timers.KillAll();
    m_desktop.ReleaseDesktop();
    // Lets closeEvent accept from now on and makes SaveAtSuddenEnd do nothing.
    m_closed = true;
    return true;
}
