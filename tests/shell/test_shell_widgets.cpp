// The main frame, its session windows, tabs, status panes and the small dialogs, as real
// widgets under the offscreen platform.
#include "bbs/message/ChatDlg.h"
#include "bbs/message/MessageLog.h"
#include "platform/IniFile.h"
#include "session/core/LinkOpen.h"
#include "session/core/Charset.h"
#include "session/core/Options.h"
#include "session/core/ProgramPaths.h"
#include "session/view/VexalView.h"
#include "settings/LangPack.h"
#include "settings/LangPackUi.h"
#include "settings/UserProfile.h"
#include "shell/frame/ChildFrame.h"
#include "shell/frame/MainFrame.h"
#include "shell/frame/MenuTable.h"
#include "shell/frame/ShellDeps.h"
#include "shell/desktop/Sound.h"
#include "shell/frame/SmallDialogs.h"
#include "shell/frame/StatusBar.h"
#include "session/core/StatusText.h"
#include "shell/frame/SwitchBar.h"
#include "shell/app/VexalApp.h"
#include "tests/lib/TempHome.h"
#include "tests/lib/TestApp.h"
#include "tests/shell/EventWait.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QWheelEvent>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QMdiArea>
#include <QMenu>
#include <QPushButton>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>
#include <QTcpSocket>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

namespace fs = std::filesystem;

namespace {

// A site on a loopback port where nothing listens (the session shows its connect error).
SiteRecord* NewSite(const char* name, std::uint16_t port = 9) {
    // Allocated raw because the pointer travels to the frame inside a WPARAM. None of the tests
    // that send it deletes it afterwards: ownership goes with the message.
    auto* site = new SiteRecord;
    site->InitFromUrl("127.0.0.1", port, SiteFireBird);
    SetFieldText(site->m_name, name);
    return site;
}

// Fixture for the tests that need a real main frame. Each test gets its own home folder and
// profile, a fresh serial counter and a frame shown at 900 by 600. Message boxes are answered from
// the member `answer`, so no test waits for a user, and the text of the last box can be read from
// g_lastMessageBoxText.
class ShellWidgets : public ::testing::Test {
protected:
    // The order matters: the application object must exist before any widget, and the profile path
    // must be set before the profile and the frame are loaded. The option overrides come after
    // Create, because building a frame takes options from the profile;
    // IdleTimerFollowsTheTimerOption relies on that.
    void SetUp() override {
        App<QApplication>();
        home = m_tempHome.Home();
        m_tempHome.MakeUserFolder();
        SetProfilePath(g_programDir + "user/Vexal.ini");
        g_userProfile = UserProfile();
        g_userProfile.LoadCurrentUser();
        g_userProfile.Load();
        // The counter is process-wide. Starting it again at 1 lets a test expect session ids 1, 2
        // and so on, whichever tests ran before it.
        g_sessionSerial = 1;
        answer = IDYES;
        // The hook holds the address of the member, not its value, so a test changes the reply to
        // later boxes by assigning to `answer`. TearDown must clear the pointer before the fixture
        // object goes away.
        g_messageBoxAnswer = &answer;
        g_lastMessageBoxText.clear();
        frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame->Create());
        // With NoAskWhenClose off the close questions are active, so a test that sees no question
        // has shown that the session's state spared it, not the option.
        g_options.NoAskWhenClose = false;
        g_options.ChildDefaultMax = true;
        frame->resize(900, 600);
        frame->show();
    }
    // The close question is turned off before the frame is destroyed, so a session still online
    // cannot bring up a modal dialog that nobody would answer. The answer pointer is cleared only
    // after the frame has gone, so a box raised during destruction would still get its reply.
    void TearDown() override {
        g_options.NoAskWhenClose = true;
        frame.reset();
        g_messageBoxAnswer = nullptr;
        g_userProfile.m_loaded = false;
    }

    // Opens a session window through the frame's own message handler, called directly, so the
    // window is in the list when the call returns. New windows are appended, so the last entry is
    // the new one. If the count did not grow, the open was refused and the result is null.
    CChildFrame* Open(const char* name, std::uint16_t port = 9) {
        const int before = frame->m_sessions.m_count;
        frame->OnOpenSessionWindow(reinterpret_cast<WPARAM>(NewSite(name, port)), 0);
        return frame->m_sessions.m_count > before
                   ? frame->m_sessions.m_windows[frame->m_sessions.m_count - 1]
                   : nullptr;
    }
    // The tab texts in their on-screen order, so that one comparison checks both the titles and
    // the order of the windows.
    QStringList Tabs() const {
        QStringList out;
        CSwitchTabCtrl* tabs = frame->SwitchBar()->GetTabCtrl();
        for (int i = 0; i < tabs->count(); ++i) out << tabs->tabText(i);
        return out;
    }

    // Declared before `frame`, so it is destroyed after it: members go in reverse order, and the
    // folder outlives whatever the frame still writes as it ends.
    TempHome m_tempHome;
    fs::path home;
    int answer = IDYES;
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(ShellWidgets, SessionWindowsGetSerialsAndTabs) {
    EXPECT_FALSE(frame->SwitchBar()->TabsShown());
    CChildFrame* a = Open("Alpha");
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(frame->SwitchBar()->TabsShown());
    EXPECT_EQ(a->m_view->Session().m_sessionId, 1);
    EXPECT_EQ(frame->FindViewBySerial(1), a->m_view);
    EXPECT_EQ(a->windowTitle(), QStringLiteral("Alpha"));
    EXPECT_TRUE(a->isMaximized());  // the first window opens maximised

    // The closed window leaves the list through the event loop, so the test has to wait for the
    // count and cannot read it straight after close(). The frame's title follows by a separate
    // message and needs a wait of its own.
    a->close();
    Spin([&] { return frame->m_sessions.m_count == 0; });
    EXPECT_EQ(frame->m_sessions.m_count, 0);
    EXPECT_FALSE(frame->SwitchBar()->TabsShown());
    Spin([&] { return frame->windowTitle() == QStringLiteral("Vexal"); });  // WM_CHILD_CLOSED
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Vexal")) << "no window is left to name a site";

    CChildFrame* b = Open("Beta");
    ASSERT_NE(b, nullptr);
    Spin([&] { return frame->windowTitle() == QStringLiteral("Vexal - [Beta]"); });
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Vexal - [Beta]"));
    // Serials are not reused: Alpha had 1 and is closed, so Beta gets 2, and looking up 1 must now
    // give null and not the new window. A serial not handed out yet (3) and zero find nothing
    // either.
    EXPECT_EQ(b->m_view->Session().m_sessionId, 2);
    EXPECT_EQ(frame->FindViewBySerial(1), nullptr);
    EXPECT_EQ(frame->FindViewBySerial(2), b->m_view);
    EXPECT_EQ(frame->FindViewBySerial(3), nullptr);
    EXPECT_EQ(frame->FindViewBySerial(0), nullptr);
    EXPECT_EQ(Tabs(), QStringList{QStringLiteral("Beta")});
}

// The list of windows, the tabs and the serials have to move together. If one of them were left
// behind, a tab would activate another session than the one it names.
TEST_F(ShellWidgets, MovingTabsRotatesAtTheEnds) {
    Open("A");
    Open("B");
    Open("C");
    frame->ActivateWindowAt(0);
    Spin([&] { return frame->m_sessions.m_active == 0; });
    ASSERT_EQ(frame->m_sessions.m_active, 0);
    // Moving left from index 0 does not stop at the edge or swap A with C: the whole row shifts,
    // and A, B, C becomes B, C, A. The moved window stays the active one, so the current index
    // goes from 0 to 2.
    frame->OnCommand(ID_TAB_LEFT);
    EXPECT_EQ(Tabs(), (QStringList{"B", "C", "A"}));
    EXPECT_EQ(frame->SwitchBar()->GetTabCtrl()->currentIndex(), 2);
    EXPECT_EQ(frame->m_sessions.m_active, 2);
    frame->OnCommand(ID_TAB_RIGHT);  // from the last place back to the first
    EXPECT_EQ(Tabs(), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(frame->SwitchBar()->GetTabCtrl()->currentIndex(), 0);
    // Serials follow their windows.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(frame->m_sessions.m_serials[i],
                  frame->m_sessions.m_windows[i]->m_view->Session().m_sessionId);
    // Next and previous window wrap around.
    frame->OnCommand(ID_PREV_WINDOW);
    // Previous from index 0 goes to the last window, 2, and next from 2 comes back to 0.
    EXPECT_EQ(frame->m_sessions.m_active, 2);
    frame->OnCommand(ID_NEXT_WINDOW);
    EXPECT_EQ(frame->m_sessions.m_active, 0);
}

TEST_F(ShellWidgets, WheelOnTheTabsSwitchesWindows) {
    Open("A");
    Open("B");
    frame->ActivateWindowAt(0);
    CSwitchTabCtrl* tabs = frame->SwitchBar()->GetTabCtrl();
    // The angle delta of 120 in y is one notch of an ordinary wheel in Qt's units, and it moves
    // from window 0 to window 1. The event is sent straight to the tab control, so no pointer
    // position is involved.
    QWheelEvent forward(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(tabs, &forward);
    EXPECT_EQ(frame->m_sessions.m_active, 1);
    // Wheel events with no vertical turn do occur. A handler that looked only at "greater than
    // zero or else" would take this one for a backward turn, so the active window must stay 1.
    QWheelEvent none(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 0), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(tabs, &none);
    EXPECT_EQ(frame->m_sessions.m_active, 1);
}

TEST_F(ShellWidgets, TheTwoHundredAndFirstWindowIsRefusedWithAMessage) {
    // Fill the list with stand-in entries: the refusal must not touch them.
    for (int i = 0; i < SessionWindowList::kMaxWindows; ++i)
        frame->m_sessions.m_windows[i] =
            reinterpret_cast<CChildFrame*>(static_cast<std::uintptr_t>(0x1000 + i * 16));
    // The entries are distinct non-null addresses with no objects behind them. Any code on the
    // refusal path that followed one of them, for example to compare or activate windows, would
    // crash here.
    frame->m_sessions.m_count = SessionWindowList::kMaxWindows;
    const int serial = g_sessionSerial;
    // A refused open returns 0, leaves the count at 200 and does not use up a serial. The message
    // names the limit, which is why the text is searched for "200".
    EXPECT_EQ(frame->OnOpenSessionWindow(reinterpret_cast<WPARAM>(NewSite("Extra")), 0), 0);
    EXPECT_EQ(frame->m_sessions.m_count, 200);
    EXPECT_EQ(g_sessionSerial, serial);
    EXPECT_NE(g_lastMessageBoxText.find("200"), std::string::npos);
    EXPECT_TRUE(frame->MdiArea()->subWindowList().isEmpty());
    // The list has to be emptied before TearDown, since destroying the frame with these entries in
    // place could follow the invalid addresses.
    frame->m_sessions = SessionWindowList();
}

// The message's LPARAM can replace the number of login steps of the copied site. The record starts
// with 4 steps: 3 and 9 are taken over, while 0 and 10 fall outside the accepted values and leave
// the 4 as it was.
TEST_F(ShellWidgets, DuplicateKeepsOrSetsTheLoginStepCount) {
    struct Case {
        LPARAM steps;
        int expected;
    };
    const Case cases[] = {{0, 4}, {10, 4}, {3, 3}, {9, 9}};
    for (const Case& c : cases) {
        SiteRecord* site = NewSite("Dup");  // the message hands the copy to the frame
        site->m_autoLogin.m_count = 4;
        const int before = frame->m_sessions.m_count;
        // PostMessage only queues the message, so the window appears once the event loop runs. The
        // windows of earlier cases stay open, and the new one is therefore found at index
        // `before`, not at 0.
        PostMessage(frame.get(), WM_DUPLICATE_SESSION, reinterpret_cast<WPARAM>(site), c.steps);
        Spin([&] { return frame->m_sessions.m_count > before; });
        ASSERT_EQ(frame->m_sessions.m_count, before + 1);
        CChildFrame* copy = frame->m_sessions.m_windows[before];
        EXPECT_EQ(copy->m_view->Session().m_site.m_autoLogin.m_count, c.expected) << c.steps;
        EXPECT_EQ(copy->m_title, QStringLiteral("Dup"));
    }
}

TEST_F(ShellWidgets, ReplaysATerminalFileInItsOwnWindow) {
    const std::string path = (home / "saved.vxt").string();
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the command below opens it.
    std::ofstream(path, std::ios::binary) << "\x1b[1;33mReplayed screen\x1b[m\r\n";
    // This local string hides the fixture's integer of the same name. The dialog hook keeps a
    // pointer to it, so the hook is reset right after each command and never outlives the string.
    std::string answer = path;
    CFileDialogEx::s_scriptedAnswer = &answer;
    frame->OnCommand(ID_OPEN_TERMINAL_FILE);
    CFileDialogEx::s_scriptedAnswer = nullptr;
    ASSERT_EQ(frame->m_sessions.m_count, 1);
    CChildFrame* window = frame->m_sessions.m_windows[0];
    EXPECT_EQ(window->m_title, QStringLiteral("saved.vxt"));
    // The frame's own title in the active language, the window's added by the workspace.
    EXPECT_TRUE(frame->windowTitle().startsWith(QString::fromUtf8("终端文件")))
        << frame->windowTitle().toStdString();
    // The replay feeds the emulator from the event loop, so the text reaches row 0 some time after
    // the window has been opened.
    Spin([&] {
        return window->m_view->Session().m_emu.GetRowText(0).find("Replayed") != std::string::npos;
    });
    EXPECT_NE(window->m_view->Session().m_emu.GetRowText(0).find("Replayed screen"),
              std::string::npos);
    EXPECT_NE(window->m_view->Session().m_replayMode, 0);
    EXPECT_FALSE(window->IsOnline());
    // A cancelled dialog opens nothing.
    answer.clear();
    // An empty scripted answer stands for Cancel. The count must stay 1, the window from the first
    // replay.
    CFileDialogEx::s_scriptedAnswer = &answer;
    frame->OnCommand(ID_OPEN_TERMINAL_FILE);
    CFileDialogEx::s_scriptedAnswer = nullptr;
    EXPECT_EQ(frame->m_sessions.m_count, 1);

    // A FIFO holds nothing up: its window says why it shows nothing.
    const std::string fifo = (home / "pipe.vxt").string();
    // Opening a FIFO for reading normally blocks until somebody opens it for writing. Nobody does
    // here, so a plain blocking open would hang the command below and the whole test with it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    answer = fifo;
    CFileDialogEx::s_scriptedAnswer = &answer;
    frame->OnCommand(ID_OPEN_TERMINAL_FILE);
    CFileDialogEx::s_scriptedAnswer = nullptr;
    ASSERT_EQ(frame->m_sessions.m_count, 2);
    CVexalView* view = frame->m_sessions.m_windows[1]->m_view;
    // Emulator rows hold GBK bytes, so the expected text is converted before the search; the UTF-8
    // form from this source would not match.
    const std::string said = Utf8ToGbk("无法打开文件");
    Spin([&] { return view->Session().m_emu.GetRowText(0).find(said) != std::string::npos; });
    EXPECT_NE(view->Session().m_emu.GetRowText(0).find(said), std::string::npos);
    EXPECT_NE(view->Session().m_emu.GetRowText(0).find("pipe.vxt"), std::string::npos);
}

TEST_F(ShellWidgets, MessageCommandsAndAnnouncements) {
    // The attachment paste waits for the BBS editor; the chat helper for a session.
    EXPECT_FALSE(frame->QueryCommand(ID_PASTE_ATTACHMENT).enabled);
    EXPECT_FALSE(frame->QueryCommand(ID_CHAT_HELPER).enabled);
    EXPECT_TRUE(frame->QueryCommand(ID_MESSAGE_HISTORY).enabled);
    // A log outside the user's folder is refused before it is read.
    std::string other = (home / "other.msg").string();
    // The file exists and has content, so a failed open cannot be what stops the command.
    std::ofstream(other, std::ios::binary) << std::string(200, '\0');
    CFileDialogEx::s_scriptedAnswer = &other;
    frame->OnCommand(ID_MESSAGE_HISTORY);
    CFileDialogEx::s_scriptedAnswer = nullptr;
    EXPECT_EQ(g_lastMessageBoxText, "不能打开别人的纪录!");

    CChildFrame* window = Open("chat-site");
    ASSERT_NE(window, nullptr);
    ASSERT_NE(g_chatDlg, nullptr);
    EXPECT_FALSE(g_chatDlg->isVisible());  // created hidden with the frame
    frame->OnCommand(ID_CHAT_HELPER);
    EXPECT_TRUE(g_chatDlg->isVisible());
    EXPECT_EQ(g_chatDlg->View(), window->m_view);
    g_chatDlg->hide();

    // A temporary automatic reply keeps the message quiet; otherwise an inactive frame flashes.
    const VexalOptions saved = g_options;
    // With the sound and the pop-up switched off, the flash timer is the one reaction left to
    // observe.
    g_options.MsgPlayWave = false;
    g_options.PopupOnMsg = false;
    SetAutoReply(std::string("busy"));
    frame->OnMessage(WM_BBS_MESSAGE, reinterpret_cast<WPARAM>(window->m_view), 0);
    EXPECT_FALSE(frame->m_timers.IsSet(ID_TIMER_FLASH));
    // std::nullopt removes the temporary reply. The same message sent again now goes down the
    // normal path.
    SetAutoReply(std::nullopt);
    frame->OnMessage(WM_BBS_MESSAGE, reinterpret_cast<WPARAM>(window->m_view), 0);
    // Whether the frame is active depends on the platform plug-in, so the expectation is tied to
    // isActiveWindow(): the flash timer runs exactly when the frame is not active.
    EXPECT_EQ(frame->m_timers.IsSet(ID_TIMER_FLASH), !frame->isActiveWindow());
    // g_options is shared by the whole process, so the saved copy goes back for the tests that
    // follow.
    g_options = saved;
}

// A tab title is built from two options. Without the full name, only the part after the dash is
// kept, "Home-Shuimu" giving "Shuimu"; with the user name, ":guest1" is appended.
TEST_F(ShellWidgets, TabTitlesFollowTheOptions) {
    auto* site = NewSite("Home-Shuimu");
    site->m_autoLoginOn = 1;
    SetFieldText(site->m_user, "guest1");
    frame->OnOpenSessionWindow(reinterpret_cast<WPARAM>(site), 0);
    CChildFrame* window = frame->m_sessions.m_windows[0];
    struct Case {
        bool fullName, userName;
        const char* tab;
    };
    const Case cases[] = {{true, true, "Home-Shuimu:guest1"},
                          {false, true, "Shuimu:guest1"},
                          {false, false, "Shuimu"},
                          {true, false, "Home-Shuimu"}};
    for (const Case& c : cases) {
        g_options.TabFullName = c.fullName;
        g_options.TabUserName = c.userName;
        EXPECT_EQ(window->GetTabTitle(), QString::fromUtf8(c.tab));
    }
    g_options.TabFullName = false;
    // A title without a dash has nothing to cut and is shown whole even when the short form is
    // asked for. The last case left the user name off, so no suffix is expected.
    window->m_title = QStringLiteral("NoDash");
    EXPECT_EQ(window->GetTabTitle(), QStringLiteral("NoDash"));
    // Options applied rewrite the tabs.
    g_options.TabUserName = true;
    // SendMessage runs the handler before it returns, so the tabs can be read at once, without a
    // wait.
    SendMessage(frame.get(), WM_OPTIONS_APPLIED);
    EXPECT_EQ(Tabs(), QStringList{QStringLiteral("NoDash:guest1")});
    g_options.TabFullName = g_options.TabUserName = true;
}

// Whatever the window's width, each pane shows its whole text, or an elided one whose tool tip
// is the whole; and no text of theirs makes the window wider than a small screen.
TEST_F(ShellWidgets, StatusPanesShowTheirWholeTextOrElideItWithATip) {
    const struct {
        int pane;
        const char* text;
    } texts[] = {
        {kPaneMessage, "配置已更新"},
        {kPaneScript, "python已初始化"},
        {kPaneConnection, "Connected to bbs.example.org:23 through the SOCKS5 proxy"},
        {kPaneCursor, " Row: 5, Col: 8, 24 rows"},
    };
    for (const auto& t : texts) frame->StatusBar()->SetPaneText(t.pane, QString::fromUtf8(t.text));
    for (int width : {640, 900, 1600}) {
        frame->resize(width, 600);
        Spin([&] { return frame->width() == width; });
        QApplication::processEvents();
        // The layout's minimum width must not follow the panes' texts, otherwise a long connection
        // text would stop the user from narrowing the window.
        EXPECT_LE(frame->minimumSizeHint().width(), 640) << "at " << width;
        for (const auto& t : texts) {
            const QString whole = QString::fromUtf8(t.text);
            auto* label =
                frame->StatusBar()->findChild<QLabel*>(QStringLiteral("pane%1").arg(t.pane));
            ASSERT_NE(label, nullptr);
            // If the label has at least as much room as the text needs, the text is shown whole
            // and no tool tip is required. Only the panes too narrow for their text go on to the
            // tip check.
            if (label->contentsRect().width() >= label->fontMetrics().horizontalAdvance(whole))
                continue;
            EXPECT_LT(width, 1600) << t.text << " is cut in a wide window";
            // QToolTip::text() is global. Without hiding the previous tip, a pane that shows none
            // could pass with the text of the pane before it.
            QToolTip::hideText();
            // The tool-tip event is built by hand and sent to the label, which spares the test the
            // hover delay and a real pointer.
            QHelpEvent ask(QEvent::ToolTip, label->rect().center(),
                           label->mapToGlobal(label->rect().center()));
            QApplication::sendEvent(label, &ask);
            EXPECT_EQ(QToolTip::text(), whole)
                << t.text << " is cut at " << width << " with no tip";
        }
    }
    QToolTip::hideText();
}

// Panes are addressed by id, and PaneIndex turns an id into its place on the bar. The array fixes
// that order from left to right, so inserting or moving a pane has to be reflected here.
TEST_F(ShellWidgets, StatusPanesByIdWithTooltips) {
    MMStatusBar* bar = frame->StatusBar();
    ASSERT_EQ(bar->PaneCount(), 9);
    const int order[] = {0, 118, 125, 119, 126, 117, 59137, 59138, 59140};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(bar->PaneIndex(order[i]), i);
    EXPECT_EQ(bar->PaneText(kPaneVersion), ProgramVersionText());
    EXPECT_EQ(bar->PaneToolTip(kPaneConnection), QString::fromUtf8("连接信息"));

    // The connection pane's tool tip has a default until a text is set and then repeats that text,
    // so a shortened text can still be read in full. The message pane, checked below, does not get
    // such a tip.
    SetStatusText(kPaneConnection, "connected");
    EXPECT_EQ(bar->PaneText(kPaneConnection), QStringLiteral("connected"));
    EXPECT_EQ(bar->PaneToolTip(kPaneConnection), QStringLiteral("connected"));
    // Text given as bytes is read as GBK: c4 e3 is 你 and ba c3 is 好. The pane itself holds
    // Unicode.
    SetStatusText(kPaneMessage, std::string("\xc4\xe3\xba\xc3"));  // GBK
    EXPECT_EQ(bar->PaneText(kPaneMessage), QString::fromUtf8("你好"));
    EXPECT_TRUE(bar->PaneToolTip(kPaneMessage).isEmpty());

    // A nested update (through a tooltip) is refused.
    g_statusPaneBusy = true;
    // While the busy flag is set, SetPaneText returns false and leaves the pane as it was. The
    // flag is global, so it has to be cleared again or later updates would be refused too.
    EXPECT_FALSE(bar->SetPaneText(kPaneScript, QStringLiteral("nested")));
    g_statusPaneBusy = false;
    EXPECT_NE(bar->PaneText(kPaneScript), QStringLiteral("nested"));

    // Without a main frame nothing happens.
    frame.reset();
    // SetStatusText can be called at moments when no frame exists, such as during shutdown. It has
    // to return without touching the bar that was just destroyed.
    SetStatusText(kPaneMessage, "nobody listens");
    frame = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame->Create());
}

TEST_F(ShellWidgets, OfflineWindowClosesWithoutAsking) {
    CChildFrame* a = Open("A");
    // The site's port has no listener, so the session never comes online. The question is enabled
    // by SetUp and no timer is set to answer it: if a dialog did appear, close() would block here.
    ASSERT_FALSE(a->IsOnline());
    a->close();
    Spin([&] { return frame->m_sessions.m_count == 0; });
    EXPECT_EQ(frame->m_sessions.m_count, 0);
}

TEST_F(ShellWidgets, CloseDialogStoresDontAskAgain) {
    QTcpServer server;
    // Port 0 lets the system choose a free port, so tests running side by side do not collide. The
    // chosen number is then passed to Open.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    std::vector<QTcpSocket*> peers;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* peer = server.nextPendingConnection()) {
            peers.push_back(peer);
            peer->write("Welcome\r\n");
        }
    });
    CChildFrame* a = Open("Live", server.serverPort());
    // Server and session share this thread's event loop, so the connection is made only while Spin
    // runs it.
    Spin([&] { return a->IsOnline(); });
    ASSERT_TRUE(a->IsOnline());

    // Cancel with the box cleared: the window stays and the option is stored off.
    QTimer::singleShot(200, [] {
        // close() blocks inside the modal dialog, which runs an event loop of its own. The timer
        // set beforehand fires in that loop and is the only way to operate the dialog from the
        // same thread.
        auto* dialog = qobject_cast<CCloseDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QCheckBox*>(QStringLiteral("ctl1201"))->setChecked(false);
        dialog->findChild<QPushButton*>(QStringLiteral("ctl2"))->click();
    });
    a->close();
    // Cancel returns from close() with the window still in the list. The check box is stored all
    // the same, so the option is off because the box was cleared, not because the dialog was
    // dismissed.
    EXPECT_EQ(frame->m_sessions.m_count, 1);
    EXPECT_FALSE(g_options.NoAskWhenClose);

    // "直接关闭" with the box left checked closes and turns the question off.
    QTimer::singleShot(200, [] {
        auto* dialog = qobject_cast<CCloseDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QCheckBox*>(QStringLiteral("ctl1201"))->setChecked(true);
        dialog->findChild<QPushButton*>(QStringLiteral("ctl1011"))->click();
    });
    // This time the button closes the window, and the checked box turns NoAskWhenClose on, so the
    // next live window would close without a question.
    a->close();
    Spin([&] { return frame->m_sessions.m_count == 0; });
    EXPECT_EQ(frame->m_sessions.m_count, 0);
    EXPECT_TRUE(g_options.NoAskWhenClose);
}

// The window menu the toolkit gives a session window keeps no keys of its own (its Ctrl+W
// would cut the host's "save" key), and its close asks as the close command does.
TEST_F(ShellWidgets, WindowMenuTakesNoKeysAndItsCloseAsks) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* peer = server.nextPendingConnection()) peer->write("Welcome\r\n");
    });
    CChildFrame* a = Open("Live", server.serverPort());
    Spin([&] { return a->IsOnline(); });
    ASSERT_TRUE(a->IsOnline());
    ASSERT_NE(a->systemMenu(), nullptr);
    QAction* close = nullptr;
    for (QAction* action : a->systemMenu()->actions()) {
        EXPECT_TRUE(action->shortcuts().isEmpty()) << action->text().toStdString();
        // Each item that is not a separator overwrites the last one, so after the loop `close` is
        // the final real entry of the menu, which is the close item.
        if (!action->isSeparator()) close = action;
    }
    ASSERT_NE(close, nullptr);
    bool asked = false;
    // The timer fires inside the dialog's own loop once trigger() has opened it. Had no dialog
    // come up, `asked` would stay false and the check below would fail.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<CCloseDlg*>(QApplication::activeModalWidget());
        asked = dialog != nullptr;
        if (dialog) dialog->findChild<QPushButton*>(QStringLiteral("ctl2"))->click();
    });
    close->trigger();
    EXPECT_TRUE(asked);
    EXPECT_EQ(frame->m_sessions.m_count, 1);
}

TEST_F(ShellWidgets, ClosingTheFrameClosesEveryWindowAndSavesOnce) {
    Open("A");
    Open("B");
    Open("C");
    // All three windows are offline, so the frame closes them within this one call. The options
    // are saved once for the frame, not once per window, which m_optionsSaved counts.
    frame->close();
    EXPECT_TRUE(g_lastMessageBoxText.empty());  // offline sessions: no question
    EXPECT_EQ(frame->m_sessions.m_count, 0);
    EXPECT_EQ(frame->m_optionsSaved, 1);
    // The profile is read back from disk through a separate IniFile object, so the values have
    // really been written and are not merely held in memory.
    IniFile file(g_programDir + "user/Vexal.ini");
    ASSERT_TRUE(file.Load());
    EXPECT_EQ(file.GetString("Setup", "BarVer"), "3.259");
    EXPECT_TRUE(file.HasKey("Bars\\Vexal", "State"));
    EXPECT_TRUE(file.HasKey("WinState", "Width"));
}

TEST_F(ShellWidgets, OpenSessionCopiesTrimsAndAppliesModifierKeys) {
    SiteRecord site;
    site.InitFromUrl("127.0.0.1", 2323, SiteFireBird);
    SetFieldText(site.m_name, "  Spaced  ");
    // The lambda below captures `held` by reference, and the global hook keeps the lambda. It has
    // to be replaced before this function returns, which happens at the end of the test.
    unsigned held = kModCtrl | kModShift;
    g_modifierKeys = [&] { return held; };
    // Ctrl makes it an SSH site without an account: the user cancels the account dialog.
    CVexalSession::s_askUserPassHook = [](std::string&, std::string&, int&) { return 1; };
    ASSERT_TRUE(theApp.OpenSession(&site, true));
    Spin([&] { return frame->m_sessions.m_count == 1; });
    ASSERT_EQ(frame->m_sessions.m_count, 1);
    // The port changes from 2323 to 22 together with the switch to SSH, and auto-login goes from
    // off to on. The name has lost the spaces on both sides.
    const SiteRecord& opened = frame->m_sessions.m_windows[0]->m_view->Session().m_site;
    EXPECT_EQ(opened.Name(), "Spaced");
    EXPECT_EQ(opened.m_ssh, 1u);  // Ctrl: SSH on port 22
    EXPECT_EQ(opened.m_port, 22u);
    EXPECT_EQ(opened.m_autoLoginOn, 1);  // Shift: auto-login inverted
    // The current site never carries the toggles.
    EXPECT_EQ(g_currentSite.Name(), "Spaced");
    EXPECT_EQ(g_currentSite.m_ssh, 0u);
    EXPECT_EQ(g_currentSite.m_port, 2323u);
    // Ends the connection attempt while the account hook is still installed; the hook is removed
    // only a few lines later.
    frame->m_sessions.m_windows[0]->m_view->Session().CloseConnection();

    SiteRecord empty;
    // A site without a host is refused at once, and OpenSession reports it with false.
    SetFieldText(empty.m_host, "");
    EXPECT_FALSE(theApp.OpenSession(&empty, false));
    g_modifierKeys = [] { return 0u; };
    CVexalSession::s_askUserPassHook = nullptr;
}

// An address is refused if its host begins with a dash, which a program started with it could take
// for an option, or if its port is not wholly a number, as in "9x". A bare name is looked up in
// the address book instead.
TEST_F(ShellWidgets, CommandLineAddressesAreCheckedBeforeTheyConnect) {
    struct Case {
        const char* argument;
        bool opens;
    };
    const Case cases[] = {
        {"bbs://127.0.0.1:9/", true},
        {"telnet://127.0.0.1:9", true},
        {"bbs://-oProxyCommand=evil.sh", false},
        {"bbs://127.0.0.1:9x", false},
        {"bbs://NoSuchSite", false},  // a name: the address book knows none here
    };
    for (const Case& c : cases) {
        const int before = frame->m_sessions.m_count;
        g_lastMessageBoxText.clear();
        // The result says whether the argument was dealt with, not whether a window opened: it is
        // true for the refused addresses too. Only the empty argument, tested after the loop,
        // gives false.
        EXPECT_TRUE(theApp.HandleCommandLineUrl(c.argument));
        if (c.opens)
            Spin([&] { return frame->m_sessions.m_count == before + 1; });
        else
            SettleWithoutExpecting(50);
        EXPECT_EQ(frame->m_sessions.m_count, before + (c.opens ? 1 : 0)) << c.argument;
    }
    EXPECT_FALSE(theApp.HandleCommandLineUrl(""));
    // Links from a host's screen reach ConnectAddress directly: the same rule holds there.
    EXPECT_FALSE(theApp.ConnectAddress("-e.sh", 23, SiteFireBird));
    // Port 0 and an empty host are refused as well. These calls pass the parts separately, so no
    // address parser has checked them beforehand.
    EXPECT_FALSE(theApp.ConnectAddress("127.0.0.1", 0, SiteFireBird));
    EXPECT_FALSE(theApp.ConnectAddress("", 23, SiteFireBird));
}

TEST_F(ShellWidgets, BarLayoutIsRestoredOnlyForItsVersion) {
    // Save a layout with the BBS bar hidden.
    frame->OnCommand(ID_VIEW_BBS_BAR);
    ASSERT_TRUE(frame->QueryCommand(ID_VIEW_BBS_BAR).checkable);
    ASSERT_FALSE(frame->QueryCommand(ID_VIEW_BBS_BAR).checked);
    // Closing the frame writes the bar layout and its version to the profile, which the frames
    // built in the loop below then read.
    frame->close();
    struct Case {
        const char* barVer;
        bool bbsBarShown;
    };
    // The same version restores the saved layout, so the bar stays hidden. Another version
    // discards it and the bar shows by default. A profile with no version key at all is treated
    // like the current version.
    const Case cases[] = {{"3.259", false}, {"3.258", true}, {nullptr, false}};
    for (const Case& c : cases) {
        if (c.barVer)
            WriteProfileString("Setup", "BarVer", c.barVer);
        else
            DeletePrivateProfileKey("Setup", "BarVer", ProfilePath());
        CMainFrame other;
        ASSERT_TRUE(other.Create());
        other.show();
        EXPECT_EQ(other.QueryCommand(ID_VIEW_BBS_BAR).checked, c.bbsBarShown)
            << (c.barVer ? c.barVer : "missing");
        other.m_closed = true;
    }
    // The fixture's frame was closed above, so a new one takes its place for TearDown.
    frame = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame->Create());
}

TEST_F(ShellWidgets, ClosingWithALiveSessionAsksOnce) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* peer = server.nextPendingConnection()) peer->write("Hi\r\n");
    });
    CChildFrame* live = Open("Live", server.serverPort());
    Open("Offline");
    Spin([&] { return live->IsOnline(); });
    ASSERT_TRUE(live->IsOnline());
    // With the answer No, the close is abandoned as a whole: no window goes, not even the offline
    // one, and nothing is saved. The question therefore has to come before the first window is
    // closed.
    answer = IDNO;
    frame->close();
    EXPECT_EQ(g_lastMessageBoxText, "还有窗口连线中.\n真的退出吗?");
    EXPECT_FALSE(frame->m_closed);
    EXPECT_EQ(frame->m_sessions.m_count, 2);
    EXPECT_EQ(frame->m_optionsSaved, 0);
    answer = IDYES;
    // With the option on, the second close asks nothing, although the live session is still
    // connected. Everything goes and the options are saved once.
    g_options.NoAskWhenClose = true;
    frame->close();
    EXPECT_TRUE(frame->m_closed);
    EXPECT_EQ(frame->m_sessions.m_count, 0);
    EXPECT_EQ(frame->m_optionsSaved, 1);
}

// The commands that open a file the program names, and the help menu's web pages: what each
// hands to the desktop, and whether it is enabled.
TEST_F(ShellWidgets, LocalFilesAndWebPagesGoToTheirOpeners) {
    std::vector<std::vector<std::string>> started;
    g_linkHooks.startProgram = [&](const std::string& program,
                                   const std::vector<std::string>& args) {
        // Program and arguments are joined in one vector, so a single comparison checks which
        // opener was started and that it received exactly one argument.
        std::vector<std::string> call{program};
        call.insert(call.end(), args.begin(), args.end());
        started.push_back(call);
        return true;
    };
    g_options.HelpUrl = "https://help.example.org/help.htm";
    g_options.TipsUrl.clear();
    struct Case {
        int id;
        bool enabled;
        std::string opened;  // empty: nothing is started
    } cases[] = {
        {ID_SCRIPT_PANE, true, g_programDir + "temp/pyerr.log"},
        {32795, true, "https://help.example.org/help.htm"},
        {32978, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        started.clear();
        EXPECT_EQ(frame->QueryCommand(c.id).enabled, c.enabled);
        // The command is sent even when it is disabled. Greying the item is not enough: the
        // handler itself must start nothing when there is no address to open.
        frame->OnCommand(c.id);
        if (c.opened.empty()) {
            EXPECT_TRUE(started.empty());
        } else {
            ASSERT_EQ(started.size(), 1u);
            EXPECT_EQ(started[0], (std::vector<std::string>{"xdg-open", c.opened}));
        }
    }
    // The hook captures the local `started` by reference, so it must be removed before the
    // function ends.
    g_linkHooks.startProgram = nullptr;
    g_options.HelpUrl.clear();
}

// The record of posts is made by the first post: before it the menu item says so, where the
// desktop's opener would fail without a word.
TEST_F(ShellWidgets, RecordOfPostsOpensOrSaysThereIsNoneYet) {
    std::vector<std::string> opened;
    g_linkHooks.startProgram = [&](const std::string&, const std::vector<std::string>& args) {
        opened.insert(opened.end(), args.begin(), args.end());
        return true;
    };
    QAction* item = frame->FindAction(34211);
    ASSERT_NE(item, nullptr);
    // The item stays enabled although no record exists, since choosing it is how the user gets the
    // explanation.
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    EXPECT_TRUE(opened.empty());
    // rfind with position 0 is a prefix test, so the box may say more after the expected words.
    EXPECT_EQ(g_lastMessageBoxText.rfind("还没有发文记录", 0), 0u) << g_lastMessageBoxText;

    g_lastMessageBoxText.clear();
    std::ofstream(g_programDir + "user/mypost.txt", std::ios::binary)
        << "\r\n2026-12-16 08:00:00  @bbs\r\nhello\r\n";
    // The file is looked for at each click and not once when the menu is built, so the same action
    // now opens it and shows no box.
    item->trigger();
    EXPECT_EQ(opened, std::vector<std::string>{g_programDir + "user/mypost.txt"});
    EXPECT_TRUE(g_lastMessageBoxText.empty());
    g_linkHooks.startProgram = nullptr;
}

// A tool-bar button is its command's action: the rules that grey the menu item grey the
// button, and they are brought up to date without any menu being opened.
TEST_F(ShellWidgets, ToolBarButtonsFollowTheirCommandsRules) {
    // The tool bar is found by its object name, "bar" followed by the bar's number.
    auto* bar = frame->findChild<QToolBar*>(QStringLiteral("bar%1").arg(kBarMain));
    ASSERT_NE(bar, nullptr);
    int buttons = 0;
    for (QAction* action : bar->actions()) {
        if (action->isSeparator()) continue;
        ++buttons;
        // The action's data holds its command id. Comparing pointers, not texts, shows that menu
        // and bar share one object, so its enabled state cannot differ between the two.
        EXPECT_EQ(frame->FindAction(action->data().toInt()), action);
    }
    // Guards the loop above: on an empty tool bar it would pass without checking anything.
    EXPECT_GT(buttons, 5);
    QAction* close = frame->FindAction(57602);
    // The close command is disabled with no window open and enabled with one. Both changes arrive
    // from the event loop, hence the waits.
    Spin([&] { return !close->isEnabled(); });
    EXPECT_FALSE(close->isEnabled());
    Open("A");
    Spin([&] { return close->isEnabled(); }, 1000);
    EXPECT_TRUE(close->isEnabled());
    EXPECT_FALSE(frame->FindAction(ID_SYSTEM_OPTIONS)->isEnabled());  // its sheet is not built in
}

// Options loaded again reach the emulator of a running session, and the options sheet's
// notice also asks the host to draw its screen again.
TEST_F(ShellWidgets, ChangedOptionsReachOpenSessions) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QByteArray received;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* peer = server.nextPendingConnection()) {
            peer->write("Hi\r\n");
            QObject::connect(peer, &QTcpSocket::readyRead,
                             [&received, peer] { received += peer->readAll(); });
        }
    });
    CChildFrame* live = Open("Live", server.serverPort());
    Spin([&] { return live->IsOnline(); });
    ASSERT_TRUE(live->IsOnline());
    const EmulatorSettings& settings = live->m_view->Session().m_emu.Settings();
    ASSERT_FALSE(settings.forceHiLight);
    ASSERT_TRUE(settings.enableM);
    // Both values are the opposite of the state asserted just above, so the checks after the
    // reload can pass only if the new profile values have reached the emulator.
    WriteProfileInt("Setup", "ForceHiLight", 1);
    WriteProfileInt("Setup", "EnableM", 0);
    frame->OnCommand(ID_OPTIONS_RELOAD);
    EXPECT_TRUE(live->m_view->Session().m_emu.Settings().forceHiLight);
    EXPECT_FALSE(live->m_view->Session().m_emu.Settings().enableM);

    // Bytes sent while connecting are dropped first, so that the form feed (Ctrl+L, the usual
    // redraw key) can only come from the notice below.
    received.clear();
    frame->OnOptionsApplied();
    Spin([&] { return received.contains('\x0c'); });
    EXPECT_TRUE(received.contains('\x0c'));
    // The profile is put back and loaded again because the options are global and would carry over
    // into the next test.
    WriteProfileInt("Setup", "ForceHiLight", 0);
    WriteProfileInt("Setup", "EnableM", 1);
    LoadOptions();
}

// After a window closes, the status bar shows the session that is active now, not the
// closed one's last state.
TEST_F(ShellWidgets, PanesFollowTheActiveSession) {
    CChildFrame* a = Open("A");
    CChildFrame* b = Open("B");
    auto failed = [](CChildFrame* w) {
        return w->m_view->Session().m_connectionStatus.rfind("connect error", 0) == 0;
    };
    // Both connection attempts have to be finished first. A failure arriving later would overwrite
    // the text planted in session A.
    Spin([&] { return failed(a) && failed(b); });
    ASSERT_TRUE(failed(a) && failed(b));
    a->m_view->Session().m_connectionStatus = "state of A";
    // B was opened last and is the active window. Closing it makes A active, and the pane must
    // then take over A's text without any new event from A's session.
    b->close();
    Spin([&] { return frame->m_sessions.m_count == 1; });
    Spin([&] {
        return frame->StatusBar()->PaneText(kPaneConnection) == QStringLiteral("state of A");
    });
    EXPECT_EQ(frame->StatusBar()->PaneText(kPaneConnection), QStringLiteral("state of A"));
    // With no session left the pane must be empty; keeping "state of A" would describe a window
    // that no longer exists.
    a->close();
    Spin([&] { return frame->StatusBar()->PaneText(kPaneConnection).isEmpty(); });
    EXPECT_EQ(frame->StatusBar()->PaneText(kPaneConnection), QString());
}

// A pack translates the frame's bars and panes, dialog controls (a line break included), and
// chooses Qt's own translation; the built-in language brings Qt's Chinese texts.
TEST_F(ShellWidgets, LanguagePackReachesBarsDialogsAndQt) {
    fs::create_directories(home / "Language");
    {
        // The inner block ends the stream's life, so the pack is complete on disk before the
        // language code reads it.
        std::ofstream pack(home / "Language" / "Test.ini", std::ios::binary);
        // A dialog key joins the dialog's number and the control's: IDD151_1313 is control 1313 of
        // dialog 151. The doubled backslash writes a backslash and an "n" into the file, which the
        // reader turns into a real line break.
        pack << "[Setting]\r\nLanguage=Testing\r\nLocale=en\r\n"
                "[Dialog]\r\nIDD151_1313=Line one\\nLine two\r\nIDD151_Title=Close Window\r\n"
                "[String]\r\n57602=Close it\r\n148=Connection\r\n"
                "[Menu]\r\n34201=&Menu bar\r\nSUB_P=Mode\r\n34208=&Small\r\n";
    }
    InitLanguagePaths();
    ASSERT_EQ(SelectLanguagePack("Testing"), "Testing");
    RefreshLanguageChoices();  // as the frame's language menu does before the bars are built
    ASSERT_NE(g_languageCommandId, kLanguageBuiltinCommand);
    // The bars take their texts when the frame is built, so the frame made in SetUp would still
    // show the built-in language.
    frame = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame->Create());

    EXPECT_EQ(frame->FindAction(57602)->iconText(), QStringLiteral("Close it"));
    EXPECT_EQ(frame->StatusBar()->PaneToolTip(kPaneConnection), QStringLiteral("Connection"));
    CCloseDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Close Window"));
    auto* text = dialog.findChild<QLabel*>(QStringLiteral("ctl1313"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("Line one\nLine two"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Yes"));

    // The bars' context menu (294) is translated when it is shown, its pop-up too.
    QStringList shown;
    // Showing the context menu blocks until it is closed. The timer runs meanwhile, collects the
    // texts of the menu and of its pop-ups one level down, and closes it so that the call below
    // can return.
    QTimer::singleShot(100, [&] {
        if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* action : popup->actions()) {
                shown << action->text();
                if (action->menu())
                    for (QAction* inner : action->menu()->actions()) shown << inner->text();
            }
            popup->close();
        }
    });
    frame->SwitchBar()->m_onContextMenu(frame->mapToGlobal(QPoint(20, 20)));
    EXPECT_TRUE(shown.contains(QStringLiteral("&Menu bar")))
        << shown.join(QLatin1Char('|')).toStdString();
    // A pop-up's key carries its letter, SUB_P, and the pack gives only the word. The letter is
    // appended as "(&P)", so the shortcut stays the same in a translated menu.
    EXPECT_TRUE(shown.contains(QStringLiteral("Mode(&P)")));
    EXPECT_TRUE(shown.contains(QStringLiteral("&Small")));

    // The cursor pane fills its numbers into the pack's text; a text with anything but three
    // "%d" is never used as a format (the built-in text is shown instead).
    struct CursorCase {
        const char* value;
        const char* shown;
    } cursorCases[] = {{" Row:%2d, Col:%d, %2d rows", "Row: "}, {"%s%n%x %d", "行:"}};
    for (const CursorCase& c : cursorCases) {
        SCOPED_TRACE(c.value);
        // The first text has three "%d", one of them padded: "%2d" gives row 1 as " 1", hence
        // "Row: " with a space. The second has a single "%d" beside other conversions, which would
        // read arguments that were never passed, so the built-in text with "行:" appears instead.
        WritePrivateProfileString("String", "120", c.value, g_languageFile);
        // The pane is emptied so that the wait below ends with the text of this case and not with
        // the one left by the previous case.
        frame->StatusBar()->SetPaneText(kPaneCursor, QString());
        const int sessionsBefore = frame->m_sessions.m_count;
        CChildFrame* window = Open("Cursor");
        ASSERT_NE(window, nullptr);
        Spin([&] { return !frame->StatusBar()->PaneText(kPaneCursor).isEmpty(); });
        EXPECT_TRUE(frame->StatusBar()->PaneText(kPaneCursor).contains(QString::fromUtf8(c.shown)))
            << frame->StatusBar()->PaneText(kPaneCursor).toStdString();
        window->close();
        Spin([&] { return frame->m_sessions.m_count == sessionsBefore; });
    }

    SelectLanguagePack(kDefaultLanguageName);
    g_languageCommandId = kLanguageBuiltinCommand;
    // Qt's translation files may not be installed, so the Chinese text is checked only when
    // loading them succeeded.
    if (LoadQtTranslations()) {
        EXPECT_NE(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Yes"));
    }
    fs::remove(home / "langsetting.ini");
}

TEST_F(ShellWidgets, IdleTimerFollowsTheTimerOption) {
    EXPECT_TRUE(frame->m_timers.IsSet(ID_TIMER_IDLE));
    // The option counts seconds and the timer milliseconds.
    EXPECT_EQ(frame->m_timers.Interval(ID_TIMER_IDLE), g_options.Timer * 1000);
    // Zero means no idle timer at all, not one that fires without pause. The value is read as the
    // next frame is built, so the frame that already exists keeps its timer.
    WriteProfileInt("Setup", "Timer", 0);
    CMainFrame other;
    ASSERT_TRUE(other.Create());
    EXPECT_FALSE(other.m_timers.IsSet(ID_TIMER_IDLE));
    other.m_closed = true;
    // Nothing opens once the program is ending.
    EXPECT_EQ(other.OnOpenSessionWindow(reinterpret_cast<WPARAM>(NewSite("Late")), 0), 0);
    WriteProfileInt("Setup", "Timer", 1);
    frame = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame->Create());
}

// Snapping takes the frame's extra size off, divides by the columns to get a cell width, and
// builds the size again from whole cells. Here the extra is 10 by 30 and the ratio 2, so a cell 8
// wide is 16 high and the window 80*8+10 = 650 by 24*16+30 = 414.
TEST(CellSnapping, WholeUnitsAndTheMinimum) {
    CellSnapInput in;
    in.cols = 80;
    in.rows = 24;
    in.charHWRatio = 2;
    in.dx = 10;
    in.dy = 30;
    in.curW = 80 * 8 + 10;
    in.curH = 24 * 16 + 30;
    struct Case {
        int newW, newH, w, h;
    };
    // In the first case 655 leaves 645 for 80 columns, about 8.06 each, so the size stays 650 by
    // 414. In the second, 730 gives 9 per column, and the height follows the ratio to 24*18+30 =
    // 462. In the last, 100 gives barely 1 per column and is raised to 2, so 170 by 126.
    const Case cases[] = {
        {80 * 8 + 10 + 5, 24 * 16 + 30, 80 * 8 + 10,
         24 * 16 + 30},  // grows by less than a unit per cell
        {80 * 9 + 10, 24 * 16 + 30, 80 * 9 + 10,
         24 * 18 + 30},  // growing rounds up to the next unit
        {80 * 9 + 10, 24 * 18 + 30, 80 * 9 + 10, 24 * 18 + 30},      // a whole unit more
        {80 * 7 + 10 + 3, 24 * 16 + 30, 80 * 7 + 10, 24 * 14 + 30},  // shrinking
        {100, 24 * 16 + 30, 2 * 80 + 10, 2 * 24 * 2 + 30},  // below 2 px per column: the minimum
    };
    for (const Case& c : cases) {
        in.newW = c.newW;
        in.newH = c.newH;
        int w = 0, h = 0;
        SnapToCells(in, &w, &h);
        EXPECT_EQ(w, c.w) << c.newW << "x" << c.newH;
        EXPECT_EQ(h, c.h) << c.newW << "x" << c.newH;
    }
    // A move without decorations, or a proportional font without a ratio, is left alone.
    in.dx = 0;
    // The result variables start at 0, so 333 shows that the requested width is written through
    // unchanged; the function does not simply return without setting them.
    in.newW = 333;
    int w = 0, h = 0;
    SnapToCells(in, &w, &h);
    EXPECT_EQ(w, 333);
    // A fixed font with automatic size takes the fixed glyph size.
    in.dx = 10;
    // The requested 333 is now ignored. The glyph is 16 wide but a column takes half of it, 8, so
    // the width is 80*8+10; a row takes the full 16.
    in.fixedFont = true;
    in.autoSize = true;
    in.fixedCellWidth = 16;
    in.fixedCellHeight = 16;
    SnapToCells(in, &w, &h);
    EXPECT_EQ(w, 80 * 8 + 10);
    EXPECT_EQ(h, 24 * 16 + 30);
}

// The letter of an item: the character after its "&", upper-cased; none without one.
QChar MenuLetter(const QString& text) {
    // A lone "&" at the very end has no character after it, and the second test keeps at() within
    // the string. "Mode(&P)" gives P.
    const int at = text.indexOf(QLatin1Char('&'));
    return at >= 0 && at + 1 < text.size() ? text.at(at + 1).toUpper() : QChar();
}

// Every item of the menu and of its pop-ups has a letter no other item of its menu has: with
// two alike the key reaches only the first.
void ExpectOwnLetters(const QList<QAction*>& items, const QString& where) {
    // The map belongs to one menu level. Each pop-up is checked by a call of its own, so a letter
    // may appear again in another menu without a clash.
    std::map<QChar, QString> taken;
    for (const QAction* item : items) {
        // Separators and hidden items cannot be reached by a key, so they do not take up a letter.
        if (item->isSeparator() || !item->isVisible()) continue;
        const QChar letter = MenuLetter(item->text());
        if (!letter.isNull()) {
            // emplace does not replace an existing entry, so on a clash taken[letter] still holds
            // the earlier item and the message can name both.
            EXPECT_TRUE(taken.emplace(letter, item->text()).second)
                << where.toStdString() << ": " << taken[letter].toStdString() << " and "
                << item->text().toStdString();
        }
        if (item->menu())
            ExpectOwnLetters(item->menu()->actions(), where + QLatin1Char('/') + item->text());
    }
}

TEST_F(ShellWidgets, EveryMenuGivesEachItemItsOwnLetter) {
    ExpectOwnLetters(frame->menuBar()->actions(), QStringLiteral("menu bar"));
    // Open sessions can add entries to the menus, so the check is made once without windows and
    // once with two.
    ASSERT_NE(Open("first"), nullptr);
    ASSERT_NE(Open("second"), nullptr);
    ExpectOwnLetters(frame->menuBar()->actions(), QStringLiteral("menu bar with sessions"));
    // The tab menu, as a right click on a tab opens it.
    QList<QAction*> tabMenu;
    // Watches until the menu is up (however long the click takes), reads it and closes it.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            // The actions are examined while the popup is up, because they may be destroyed with
            // it. After the click only the emptiness of this list is looked at, and no pointer in
            // it is followed.
            tabMenu = popup->actions();
            ExpectOwnLetters(tabMenu, QStringLiteral("tab menu"));
            popup->close();
            watch.stop();
        }
    });
    // Started before the click, because the click may not return until the menu has been closed,
    // and closing it is this timer's job.
    watch.start(50);
    CSwitchTabCtrl* tabs = frame->SwitchBar()->GetTabCtrl();
    tabs->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tabs->window()));
    // Through the window, as the window system delivers it: the menu comes with the context-menu
    // event that follows the click.
    QTest::mouseClick(tabs->window()->windowHandle(), Qt::RightButton, Qt::NoModifier,
                      tabs->mapTo(tabs->window(), tabs->tabRect(0).center()));
    // Without this check the test would pass if no menu had ever opened, since the comparison of
    // letters runs only inside the timer.
    EXPECT_FALSE(tabMenu.isEmpty());
}

// The about box names one version, the build's, whatever the language.
TEST_F(ShellWidgets, AboutBoxShowsTheBuildsVersion) {
    const QString version = QStringLiteral("%1.%2.%3")
                                .arg(g_programVersion[0])
                                .arg(g_programVersion[1])
                                .arg(g_programVersion[2]);
    // Builds a new dialog on each call, so its texts are made under the language active at that
    // moment. The argument only labels a failure; it does not select the language.
    const auto expectVersionOnly = [&](const char* language) {
        SCOPED_TRACE(language);
        CAboutDlg about(frame.get());
        about.show();
        auto* title = about.findChild<QLabel*>(QStringLiteral("ctl1280"));
        auto* number = about.findChild<QLabel*>(QStringLiteral("ctl1281"));
        ASSERT_TRUE(title && number);
        EXPECT_EQ(title->text(), QStringLiteral("Vexal V") + version);
        EXPECT_TRUE(number->text().startsWith(version)) << number->text().toStdString();
        // Matches two or more number groups joined by dots, such as 1.2 or 1.2.3. Every match in
        // every label must equal the build's version, so a number typed into a translated text
        // would be caught.
        const QRegularExpression anyVersion(QStringLiteral("\\d+\\.\\d+(\\.\\d+)*"));
        for (const QLabel* label : about.findChildren<QLabel*>())
            for (auto match = anyVersion.globalMatch(label->text()); match.hasNext();)
                EXPECT_EQ(match.next().captured(), version) << label->text().toStdString();
        about.reject();
    };
    expectVersionOnly("built-in");
    fs::create_directories(home / "Language");
    fs::copy_file(fs::path(VEXAL_TEST_DATA) / "../../res/Language/English.ini",
                  home / "Language" / "English.ini");
    InitLanguagePaths();
    ASSERT_EQ(SelectLanguagePack("English"), "English");
    RefreshLanguageChoices();
    ASSERT_NE(g_languageCommandId, kLanguageBuiltinCommand);
    expectVersionOnly("English");
    // The language is a process-wide choice, so the built-in one is restored for the tests that
    // follow.
    SelectLanguagePack(kDefaultLanguageName);
    g_languageCommandId = kLanguageBuiltinCommand;
}

// In English the replay's frame title and waiting line are the pack's.
TEST_F(ShellWidgets, ReplayWordsFollowTheLanguage) {
    fs::create_directories(home / "Language");
    fs::copy_file(fs::path(VEXAL_TEST_DATA) / "../../res/Language/English.ini",
                  home / "Language" / "English.ini");
    InitLanguagePaths();
    ASSERT_EQ(SelectLanguagePack("English"), "English");
    RefreshLanguageChoices();
    ASSERT_NE(g_languageCommandId, kLanguageBuiltinCommand);
    const std::string path = (home / "cap1.vxt").string();
    // The recording stops at the point marked with <t> and waits for that key; the same letter
    // then appears at the end of the waiting line, "any key for: t".
    std::ofstream(path, std::ios::binary) << "Replayed\r\n\x1b[1k<t>after\r\n";
    std::string answer = path;
    CFileDialogEx::s_scriptedAnswer = &answer;
    frame->FindAction(ID_OPEN_TERMINAL_FILE)->trigger();
    CFileDialogEx::s_scriptedAnswer = nullptr;
    ASSERT_EQ(frame->m_sessions.m_count, 1);
    EXPECT_TRUE(frame->windowTitle().startsWith(QStringLiteral("File")))
        << frame->windowTitle().toStdString();
    // The frame was built before the pack was selected, so its message pane still begins with the
    // built-in ready text. The wait ends when the replay's own line replaces it.
    Spin([&] {
        return !frame->StatusBar()->PaneText(kPaneMessage).startsWith(QString::fromUtf8("就绪"));
    });
    EXPECT_EQ(frame->StatusBar()->PaneText(kPaneMessage), QStringLiteral("any key for: t"));
    SelectLanguagePack(kDefaultLanguageName);
    g_languageCommandId = kLanguageBuiltinCommand;
}

TEST(SmallDialogs, LockDialogNeedsTheExactPassword) {
    App<QApplication>();
    CLockDlg dialog;
    dialog.m_password = "Secret";
    QLineEdit* edit = dialog.findChild<QLineEdit*>(QStringLiteral("ctl1008"));
    ASSERT_NE(edit, nullptr);
    dialog.show();
    // Neither Esc nor closing the window may get round the lock, so both are tried before any
    // password is entered.
    dialog.reject();  // Esc
    EXPECT_TRUE(dialog.isVisible());
    QCloseEvent close;
    QApplication::sendEvent(&dialog, &close);
    // A Qt event starts out accepted, so finding it not accepted means that the dialog turned it
    // down.
    EXPECT_FALSE(close.isAccepted());
    // The wrong password differs from the right one only in the case of its first letter, so the
    // comparison has to be case-sensitive.
    edit->setText(QStringLiteral("secret"));
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    edit->setText(QStringLiteral("Secret"));
    dialog.accept();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(SmallDialogs, FileDialogFiltersAndScriptedAnswers) {
    App<QApplication>();
    // The filter string lists pairs of description and patterns separated by "|" and ends with
    // "||". Qt wants the patterns in brackets after the description, so a description that already
    // names them shows them twice.
    EXPECT_EQ(CFileDialogEx::ConvertFilter("Vexal 终端文件(*.vxt)|*.vxt||"),
              QStringList{QString::fromUtf8("Vexal 终端文件(*.vxt) (*.vxt)")});
    // Two pairs give two entries; the semicolon separates patterns within one entry and does not
    // start another.
    EXPECT_EQ(CFileDialogEx::ConvertFilter("脚本文件|*.py;*.js|任意文件(*.*)|*.*||").size(), 2);
    std::string answer = "/tmp/x.VXT";
    CFileDialogEx::s_scriptedAnswer = &answer;
    CFileDialogEx dialog(true, "vxt", "*.vxt", 0, "A|*.vxt||");
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetPathName(), "/tmp/x.VXT");
    EXPECT_EQ(dialog.GetFileExt(), "VXT");
    // The hook points at this string, so clearing it changes what the next DoModal sees: an empty
    // answer is a cancel.
    answer.clear();
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    CFileDialogEx::s_scriptedAnswer = nullptr;
}

// Fixture for the tip dialog alone, with no main frame. It has a temporary folder and a profile of
// its own, because the dialog keeps its place in the tips and the start-up flag in the profile.
class TipDialog : public ::testing::Test {
protected:
    void SetUp() override {
        App<QApplication>();
        home = fs::temp_directory_path() / ("vexal-tips-" + std::to_string(::getpid()));
        // Process ids come round again, so a folder left by an aborted run could carry old profile
        // values into this one.
        fs::remove_all(home);
        fs::create_directories(home / "user");
        SetProfilePath((home / "user/Vexal.ini").string());
        tips = (home / "tips.txt").string();
    }
    void TearDown() override { fs::remove_all(home); }
    // Sets the modification time explicitly, since two writes in quick succession could otherwise
    // get the same stamp and the second file would look unchanged. The stream is closed before
    // utime runs; a later flush would move the time again.
    void WriteTips(const std::string& text, std::time_t when) {
        std::ofstream(tips, std::ios::binary) << text;
        struct utimbuf times {
            when, when
        };
        ::utime(tips.c_str(), &times);
    }
    fs::path home;
    std::string tips;
};

TEST_F(TipDialog, ShowsTipsInTurnAndWraps) {
    // Lines beginning with ";" or a space and empty lines are not tips, which leaves two. The
    // constructor already shows the first, so the first call of NextTip gives "Tip two".
    WriteTips("; comment\n first indented\nTip one\n\nTip two\n", 1000000);
    {
        CTipDlg dialog(tips);
        EXPECT_EQ(dialog.m_tip, "Tip one\n");
        dialog.NextTip();
        EXPECT_EQ(dialog.m_tip, "Tip two\n");
        dialog.NextTip();
        EXPECT_EQ(dialog.m_tip, "Tip one\n");  // after the last, the first again
    }
    {
        // The first dialog showed one, two and one again, so the place kept in the profile makes
        // this one begin with "Tip two".
        CTipDlg dialog(tips);  // goes on after the tip shown last
        EXPECT_EQ(dialog.m_tip, "Tip two\n");
    }
    WriteTips("New first\nNew second\n", 2000000);  // another file: from the start
    CTipDlg dialog(tips);
    EXPECT_EQ(dialog.m_tip, "New first\n");
}

// The search starts again at the top when it reaches the end. With no usable line in the file it
// has to give up after that and leave the tip empty, or the constructor would never return.
TEST_F(TipDialog, AFileWithoutTipsEndsTheSearch) {
    WriteTips("; only\n  comments\n", 1000000);
    CTipDlg dialog(tips);
    EXPECT_EQ(dialog.m_tip, "");
}

TEST_F(TipDialog, MissingFileAndTheStartUpFlag) {
    CTipDlg missing(tips);
    EXPECT_EQ(missing.m_tip, "Tips file does not exist in the prescribed directory");
    EXPECT_EQ(missing.m_file, nullptr);
    WriteTips("Tip\n", 1000000);
    CTipDlg dialog(tips);
    EXPECT_EQ(dialog.m_startup, 1);
    dialog.findChild<QCheckBox*>()->setChecked(false);
    dialog.show();
    dialog.accept();
    // The default passed here is 1, so a result of 0 can only be the value that accept() stored
    // from the cleared box.
    EXPECT_EQ(GetProfileInt("Tip", "StartUp", 1), 0);
}

}  // namespace

// A FireBird host shows the blinking new-mail mark: the session's recogniser tells the frame,
// which plays the mail sound once; the mark going away plays nothing.
TEST_F(ShellWidgets, NewMailMarkPlaysTheMailSound) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket* host = nullptr;
    QObject::connect(&server, &QTcpServer::newConnection,
                     [&] { host = server.nextPendingConnection(); });
    std::vector<std::string> played;
    // The hook takes the place of real playback and records each path, so the number of entries is
    // the number of sounds.
    g_playWaveHook = [&](const std::string& path) { played.push_back(path); };
    g_options.SiteStatus = true;
    g_options.MailWaveFile = g_programDir + "mail.wav";
    CChildFrame* window = Open("Mailbox", server.serverPort());
    Spin([&] { return host != nullptr; });
    ASSERT_NE(host, nullptr);
    // Clears the screen, writes the mark blinking in the first row and then moves on to row 10.
    // The host speaks GBK, so the text is converted before it is sent.
    host->write(Utf8ToGbk("\x1b[2J\x1b[1;1H\x1b[5m[您有信件]\x1b[m\x1b[10;1Hmenu").c_str());
    Spin([&] { return !played.empty(); });
    EXPECT_EQ(played, std::vector<std::string>{g_programDir + "mail.wav"});
    // Draws the same mark again while it is still there, which is no new arrival. The next write
    // erases the first row, and neither may add a sound.
    host->write(Utf8ToGbk("\x1b[1;1H\x1b[5m[您有信件]\x1b[m\x1b[11;1Hmore").c_str());
    host->write("\x1b[1;1H\x1b[K\x1b[12;1Hgone");
    // The absence of a sound cannot be waited for, so the test lets the event loop run for a fixed
    // time before it counts.
    SettleWithoutExpecting(300);
    EXPECT_EQ(played.size(), 1u) << "only the mark's arrival sounds";
    EXPECT_TRUE(window->IsOnline());

    // The mark was erased above, so the write below is a fresh arrival that would sound; the
    // silence is therefore due to the setting.
    g_options.MailWaveFile = "0";
    host->write(Utf8ToGbk("\x1b[1;1H\x1b[5m[您有信件]\x1b[m").c_str());
    SettleWithoutExpecting(300);
    EXPECT_EQ(played.size(), 1u) << "\"0\" means no mail sound";
    g_playWaveHook = nullptr;
}
