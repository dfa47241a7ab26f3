// The main frame's commands in the real program: one frame with every piece the program
// installs, an online session on the test BBS host and the Python host, under the offscreen
// platform. Every item of every menu acts or is greyed for the reason the command table gives;
// the address box repeats keys to the host; board jumps and uploads hand their texts over as
// escaped literals; the copy fills one 16,000-byte block and the paste gets the bytes back.
#include "script/PythonHost.h"

#include "bbs/message/MessageLog.h"
#include "platform/IniFile.h"
#include "platform/Messages.h"
#include "session/core/Charset.h"
#include "session/core/LinkOpen.h"
#include "session/core/Options.h"
#include "session/core/ProgramPaths.h"
#include "session/core/StatusText.h"
#include "session/view/VexalView.h"
#include "settings/LangPack.h"
#include "settings/OptionPages.h"
#include "settings/PropertyPage.h"
#include "settings/UserProfile.h"
#include "shell/frame/ChildFrame.h"
#include "shell/frame/MainFrame.h"
#include "shell/frame/MenuTable.h"
#include "shell/program/ProgramPieces.h"
#include "shell/frame/ShellDeps.h"
#include "shell/frame/SmallDialogs.h"
#include "shell/frame/StatusBar.h"
#include "shell/frame/SwitchBar.h"
#include "shell/app/VexalApp.h"
#include "tests/bbshost/BbsHostProcess.h"
#include "web/PicShowDlg.h"
#include "EventWait.h"
#include "tests/lib/TempHome.h"
#include "tests/lib/TestApp.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

const char* const kMenuTitle = "[\xd6\xf7\xd1\xa1\xb5\xa5]";  // "[主选单]"

// Every start of the script host leaves a mark; the two functions write what they were given.
const char* const kGlobals = R"PY(
from Vexal import *
open(GetWorkDir() + 'starts', 'a').write('x')

def GotoBoard(name):
    open(GetWorkDir() + 'board', 'wb').write(name.encode('gbk', 'surrogateescape'))

def uponefile(path):
    open(GetWorkDir() + 'upload', 'wb').write(path.encode('gbk', 'surrogateescape'))
)PY";

// Closes every menu and dialog that opens while it runs and notes what it was; the next menu
// goes to m_onMenu instead when that is set.
class Closer {
public:
    Closer() {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
        m_timer.start();
    }
    std::vector<std::string> m_seen;
    std::function<void(QMenu*)> m_onMenu;

private:
    void Tick() {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            if (m_onMenu) {
                auto onMenu = std::move(m_onMenu);
                m_onMenu = nullptr;
                onMenu(menu);
                return;
            }
            m_seen.push_back("menu");
            menu->close();
            return;
        }
        if (QWidget* modal = QApplication::activeModalWidget()) {
            m_seen.push_back(std::string(modal->metaObject()->className()) + " " +
                             modal->windowTitle().toStdString());
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
        }
    }
    QTimer m_timer;
};

struct MenuItemSeen {
    std::string where;
    int id;
    bool enabled;
    QAction* action;  // a frame command's own action; null for the view's menu
};

void CollectMenu(QMenu* menu, const std::string& where, std::vector<MenuItemSeen>& out,
                 bool keepAction) {
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) continue;
        const std::string path = where + "/" + action->text().toStdString();
        if (action->menu()) {
            CollectMenu(action->menu(), path, out, keepAction);
            continue;
        }
        out.push_back(
            {path, action->data().toInt(), action->isEnabled(), keepAction ? action : nullptr});
    }
}

class FrameCommands : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        App<QApplication>();
        s_tempHome = new TempHome;
        s_home = s_tempHome->Home();
        s_tempHome->MakeUserFolder();
        fs::create_directories(s_home / "script");
        std::ofstream(s_home / "script" / "globals.py") << kGlobals;
        std::ofstream(s_home / "user" / "Vexal.ini") << "[Setup]\r\nNoAskClose=1\r\nAutoLast=0\r\n";
        // The repair table the build puts beside the program; this test program lives elsewhere,
        // so the table goes where a user may put one: the data folder.
        const fs::path table = VEXAL_BUILD_DIR "/shell/program/codech.frc";
        if (fs::exists(table)) fs::copy_file(table, s_home / "codech.frc");
        ASSERT_EQ(::chdir(g_programDir.c_str()), 0);
        SetProfilePath(g_programDir + "user/Vexal.ini");
        g_userProfile = UserProfile();
        g_userProfile.LoadCurrentUser();
        g_userProfile.Load();
        g_messageBoxAnswer = &s_answer;
        g_linkHooks.startProgram = [](const std::string& program,
                                      const std::vector<std::string>& args) {
            std::string line = program;
            for (const std::string& arg : args) line += " " + arg;
            s_started.push_back(line);
            return true;
        };
        s_hostLog = (s_home / "host.log").string();
        s_host = new BbsHostProcess;
        const int port =
            s_host->Start({"--kind", "firebird", "--port", "0", "--no-login", "--idle-timeout",
                           "120", "--log", QString::fromStdString(s_hostLog)});
        ASSERT_GT(port, 0) << "the test BBS host did not start";

        InstallProgramPieces();
        s_frame = new CMainFrame;
        ASSERT_TRUE(s_frame->Create());
        s_frame->CreateAfterFirstFrame();
        theApp.m_mainWnd = s_frame;
        g_linkHooks.connectAddress = [](const std::string& address, int defaultPort, int kind) {
            theApp.ConnectAddress(address, defaultPort, kind);
        };
        if (g_shellHooks.buildAccelerators) g_shellHooks.buildAccelerators();
        if (g_shellHooks.loadCustomCommands)
            g_shellHooks.loadCustomCommands(g_options.KeyTableFile);
        s_frame->resize(1000, 700);
        s_frame->show();
        ASSERT_TRUE(PythonHostInitialised()) << "the frame's creation starts the script host";

        SiteRecord site;
        site.InitFromUrl("127.0.0.1", static_cast<std::uint32_t>(port), SiteFireBird);
        SetFieldText(site.m_name, "Host");
        ASSERT_TRUE(theApp.OpenSession(&site, false));
        ASSERT_TRUE(Spin([] {
            return View() &&
                   View()->Session().m_emu.GetRowText(0).find(kMenuTitle) != std::string::npos;
        }));
    }

    static void TearDownTestSuite() {
        if (s_frame) {
            s_frame->m_noQuestions = true;
            s_frame->close();
            theApp.m_mainWnd = nullptr;
            delete s_frame;
            s_frame = nullptr;
        }
        ReleaseProgramPieces();
        g_userProfile.SaveOnce();
        g_messageBoxAnswer = nullptr;
        g_linkHooks = LinkHooks();
        delete s_host;
        s_host = nullptr;
        delete s_tempHome;
        s_tempHome = nullptr;
    }

    static CVexalView* View() { return s_frame ? s_frame->ActiveView() : nullptr; }

    // What the client sent the host so far, as the host logs it (escaped: ESC is "\e").
    static std::string Received() {
        std::istringstream in(ReadWholeFile(s_hostLog));
        std::string line, out;
        while (std::getline(in, line)) {
            const std::size_t at = line.find(" recv ");
            if (at != std::string::npos) out += line.substr(at + 6);
        }
        return out;
    }

    // Waits until the host got what follows `before`, and gives it.
    static std::string ReceivedAfter(const std::string& before, std::size_t atLeast) {
        Spin([&] { return Received().size() >= before.size() + atLeast; });
        return Received().substr(before.size());
    }

    static void TypeIntoAddressBox(const QString& text) {
        QComboBox* box = s_frame->AddressBox();
        box->setEditText(text);
        // Keys reach the box itself (its edit field's focus goes to it), which hands them on.
        QTest::keyClick(box, Qt::Key_Return);
    }

    static inline TempHome* s_tempHome = nullptr;
    static inline fs::path s_home;
    static inline std::string s_hostLog;
    static inline BbsHostProcess* s_host = nullptr;
    static inline CMainFrame* s_frame = nullptr;
    static inline std::vector<std::string> s_started;
    static inline int s_answer = IDNO;
};

TEST_F(FrameCommands, AddressBoxRepeatsTextsToTheSession) {
    ASSERT_TRUE(View());
    std::string before = Received();
    TypeIntoAddressBox(QStringLiteral("3 ^[[A"));
    EXPECT_EQ(ReceivedAfter(before, 9), "\\e[A\\e[A\\e[A");

    // "0 x" sends nothing: the next text is all the host gets.
    before = Received();
    TypeIntoAddressBox(QStringLiteral("0 x"));
    TypeIntoAddressBox(QStringLiteral("12 y"));
    EXPECT_EQ(ReceivedAfter(before, 12), std::string(12, 'y'));

    // The box keeps one entry per text, found by its beginning in any letter case.
    QComboBox* box = s_frame->AddressBox();
    const int entries = box->count();
    before = Received();
    TypeIntoAddressBox(QStringLiteral("12 Y"));
    EXPECT_EQ(box->count(), entries);
    EXPECT_EQ(box->currentText(), QStringLiteral("12 y"));
    EXPECT_EQ(ReceivedAfter(before, 12), std::string(12, 'y'));

    // Text dropped on the session view goes through the box the same way.
    before = Received();
    QMimeData mime;
    mime.setText(QStringLiteral("2 z"));
    // The desktop enters the view before it drops.
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(View(), &enter);
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(View(), &drop);
    EXPECT_EQ(ReceivedAfter(before, 2), "zz");
    EXPECT_EQ(box->currentText(), QStringLiteral("2 z"));
}

TEST_F(FrameCommands, BoardJumpAndUploadHandTheirTextsOverAsEscapedLiterals) {
    ASSERT_TRUE(PythonHostInitialised());
    // Quotes, a backslash at the end and a line break would each close a raw literal.
    const std::string board = "it's \"b\"\\";
    TypeIntoAddressBox(QString::fromStdString("j " + board));
    EXPECT_TRUE(Spin([&] { return RunningScriptCount() == 0 && fs::exists(s_home / "board"); }));
    EXPECT_EQ(ReadWholeFile(s_home / "board"), board);

    const std::string path = (s_home / "a \"quoted\" name\\").string() + "\n'); import os #";
    std::string answer = path;
    CFileDialogEx::s_scriptedAnswer = &answer;
    s_frame->OnCommand(ID_UPLOAD_ONE_FILE);
    CFileDialogEx::s_scriptedAnswer = nullptr;
    EXPECT_TRUE(Spin([&] { return RunningScriptCount() == 0 && fs::exists(s_home / "upload"); }));
    EXPECT_EQ(ReadWholeFile(s_home / "upload"), path);
}

TEST_F(FrameCommands, RunScriptRunsPythonFilesInPythonAndOtherKindsInTheVbscriptHost) {
    const fs::path script = s_home / "script" / "Mark.PY";
    std::ofstream(script)
        << "open(GetWorkDir() + 'ran', 'w').write(str(int(__import__('sys').argv[0]) > 0))\n";
    std::string answer = script.string();
    CFileDialogEx::s_scriptedAnswer = &answer;
    s_frame->OnCommand(ID_RUN_SCRIPT);
    EXPECT_TRUE(Spin([&] { return RunningScriptCount() == 0 && fs::exists(s_home / "ran"); }));
    EXPECT_EQ(ReadWholeFile(s_home / "ran"), "True") << "run for the active session";

    // Every other kind goes to the VBScript host, which says when the file is not there.
    g_lastMessageBoxText.clear();
    answer = (s_home / "script" / "missing.vbs").string();
    s_frame->OnCommand(ID_RUN_SCRIPT);
    EXPECT_NE(g_lastMessageBoxText.find("missing.vbs"), std::string::npos) << g_lastMessageBoxText;
    CFileDialogEx::s_scriptedAnswer = nullptr;
}

TEST_F(FrameCommands, DuplicateOfAWindowClosedBeforeTheRequestArrivesStillOpensTheCopy) {
    // The in-band "dup" of a second window, which goes away before the event loop delivers the
    // request: the frame opens the copy from what the request carries, not from the window.
    SiteRecord site;
    site.InitFromUrl("127.0.0.1", 9, SiteFireBird);
    SetFieldText(site.m_name, "Gone");
    ASSERT_TRUE(theApp.OpenSession(&site, false));
    const int before = s_frame->m_sessions.m_count;
    ASSERT_TRUE(Spin([&] { return s_frame->m_sessions.m_count == before + 1; }));
    CChildFrame* window = s_frame->m_sessions.m_windows[before];
    window->m_view->ActivateLink("\x02"
                                 "dup");
    const bool noAsk = g_options.NoAskWhenClose;
    g_options.NoAskWhenClose = true;
    window->close();
    delete window;
    g_options.NoAskWhenClose = noAsk;
    ASSERT_EQ(s_frame->m_sessions.m_count, before);
    ASSERT_TRUE(Spin([&] { return s_frame->m_sessions.m_count == before + 1; }));
    CChildFrame* copy = s_frame->m_sessions.m_windows[before];
    EXPECT_EQ(copy->m_title, QStringLiteral("Gone"));
    copy->close();
    Spin([&] { return s_frame->m_sessions.m_count == before; });
    s_frame->ActivateWindowAt(0);
}

TEST_F(FrameCommands, AWindowBehindLetsItsBufferGoAndShowsTheSameScreenWhenClickedBack) {
    CVexalView* first = View();
    ASSERT_TRUE(first);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(s_frame));
    ASSERT_TRUE(Spin([&] { return first->HasBackBuffer(); }));
    const QImage shown = first->BackBuffer().copy();

    SiteRecord site;
    site.InitFromUrl("127.0.0.1", 9, SiteFireBird);
    SetFieldText(site.m_name, "Second");
    const int before = s_frame->m_sessions.m_count;
    ASSERT_TRUE(theApp.OpenSession(&site, false));
    ASSERT_TRUE(Spin([&] { return s_frame->m_sessions.m_count == before + 1 && View() != first; }));
    EXPECT_TRUE(Spin([&] { return !first->HasBackBuffer(); }))
        << "the window behind keeps its buffer";

    // Back on top by a click on its tab, the window shows its screen as it was.
    CSwitchTabCtrl* tabs = s_frame->SwitchBar()->GetTabCtrl();
    QTest::mouseClick(s_frame->windowHandle(), Qt::LeftButton, {},
                      tabs->mapTo(s_frame, tabs->tabRect(0).center()));
    ASSERT_TRUE(Spin([&] { return View() == first && first->HasBackBuffer(); }));
    EXPECT_EQ(first->BackBuffer(), shown);

    s_frame->m_sessions.m_windows[before]->close();
    Spin([&] { return s_frame->m_sessions.m_count == before; });
    s_frame->ActivateWindowAt(0);
}

// The pictures pane tells of the session that was active as its text came: another session's
// tab shows none, and the session's own comes back with its tab.
TEST_F(FrameCommands, ThePicturesPaneFollowsTheSessionTabs) {
    CPicShowDlg* pictures = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* found = dynamic_cast<CPicShowDlg*>(window)) pictures = found;
    ASSERT_TRUE(pictures) << "the program's picture window";
    const auto pane = [] { return s_frame->StatusBar()->PaneText(kPanePicture); };
    CSwitchTabCtrl* tabs = s_frame->SwitchBar()->GetTabCtrl();
    const auto clickTab = [&](int index) {
        QTest::mouseClick(s_frame->windowHandle(), Qt::LeftButton, {},
                          tabs->mapTo(s_frame, tabs->tabRect(index).center()));
        return Spin([&] { return s_frame->m_sessions.m_active == index; });
    };
    SiteRecord site;
    site.InitFromUrl("127.0.0.1", 9, SiteFireBird);
    SetFieldText(site.m_name, "Second");
    const int before = s_frame->m_sessions.m_count;
    ASSERT_TRUE(theApp.OpenSession(&site, false));
    ASSERT_TRUE(Spin([&] { return s_frame->m_sessions.m_count == before + 1; }));

    ASSERT_TRUE(clickTab(0));
    // What a download's end posts to the picture window.
    PostMessage(pictures, WM_PIC_COUNT, 0, 0);
    ASSERT_TRUE(Spin([&] { return pane().contains(QString::fromUtf8("张图片已下载")); }));
    const QString told = pane();
    ASSERT_TRUE(clickTab(before));
    EXPECT_EQ(pane(), QString()) << "another session's tab";
    ASSERT_TRUE(clickTab(0));
    EXPECT_EQ(pane(), told) << "back on the session it came in";

    s_frame->m_sessions.m_windows[before]->close();
    Spin([&] { return s_frame->m_sessions.m_count == before; });
    s_frame->ActivateWindowAt(0);
}

TEST_F(FrameCommands, CopyFillsOneBlockWithoutHalfAPairAndPasteGetsTheBytesBack) {
    CVexalView* view = View();
    ASSERT_TRUE(view);
    // Every cell changes all its attributes: the colour text of the screen is far over 16,000
    // bytes. Spaces at the rows' starts move the pairs until the block's end falls inside one.
    std::string full;
    bool insidePair = false;
    for (int shift = 0; shift < 40 && !insidePair; ++shift) {
        std::string screen = "\x1b[H\x1b[2J";
        for (int row = 0; row < 24; ++row) {
            screen += "\x1b[" + std::to_string(row + 1) + ";1H\x1b[0m" +
                      std::string(std::size_t(std::clamp(shift - 5 * row, 0, 5)), ' ');
            for (int group = 0; group < 25; ++group) {
                screen += "\x1b[0;1;4;5;7;3" + std::to_string(group % 8) + ";4" +
                          std::to_string((group + 3) % 8) + "mx";
                screen += "\x1b[0;3" + std::to_string((group + 5) % 8) + "m\xd6\xd0";
            }
        }
        view->Session().m_emu.Feed(screen);
        full = view->CopyAnsiText();
        // The clipboard's lines end in LF, as desktop text does.
        for (std::size_t at = full.find("\r\n"); at != std::string::npos;
             at = full.find("\r\n", at))
            full.erase(at, 1);
        ASSERT_GT(full.size(), 16000u);
        std::size_t at = 0;
        while (at < 15999) at += std::uint8_t(full[at]) >= 0x80 ? 2 : 1;
        insidePair = at == 16000;  // a cut at 15,999 bytes would keep the first byte of a pair
    }
    ASSERT_TRUE(insidePair);
    g_options.CopyUnicode = false;
    s_frame->OnCommand(ID_COPY_COLOUR);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data && data->hasFormat(QStringLiteral("text/plain;charset=GBK")));
    const std::string copied = data->data(QStringLiteral("text/plain;charset=GBK")).toStdString();
    EXPECT_EQ(copied.size(), 15998u);
    EXPECT_EQ(copied, full.substr(0, copied.size()));
    EXPECT_EQ(QStringToGbk(data->text()), copied);
    EXPECT_FALSE(view->HasSelection());

    g_options.CopyUnicode = true;
    s_frame->OnCommand(ID_COPY_COLOUR);
    EXPECT_LE(QGuiApplication::clipboard()->text().size(), 7999);
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasFormat(
        QStringLiteral("text/plain;charset=GBK")));
    g_options.CopyUnicode = false;

    // The code-page form carries bytes that Unicode text cannot: a lone lead byte stays.
    auto* mime = new QMimeData;
    mime->setText(QStringLiteral("?"));
    mime->setData(QStringLiteral("text/plain;charset=GBK"), QByteArray("p\xd6q"));
    QGuiApplication::clipboard()->setMimeData(mime);
    const std::string before = Received();
    g_options.PasteUnicode = false;
    s_frame->OnCommand(ID_EDIT_PASTE);
    EXPECT_EQ(ReceivedAfter(before, 6), "p\\xd6q");
    view->Session().m_emu.Feed("\x1b[H\x1b[2J");
}

// Answers the options sheet that the next step opens, once it is up: act gets it and ends it.
class SheetAnswer {
public:
    explicit SheetAnswer(std::function<void(CSetSheet&)> act) : m_act(std::move(act)) {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* sheet = qobject_cast<CSetSheet*>(QApplication::activeModalWidget());
            if (!sheet) return;
            m_timer.stop();
            m_asked = true;
            m_act(*sheet);
        });
        m_timer.start();
    }
    bool Asked() const { return m_asked; }

private:
    std::function<void(CSetSheet&)> m_act;
    QTimer m_timer;
    bool m_asked = false;
};

// Text pasted into the editor with lines wider than the screen is re-flowed; with "always ask"
// the wrap settings come first, and the re-flow goes on with what they leave in force.
TEST_F(FrameCommands, AReflowAlwaysAskedShowsTheWrapSettingsFirst) {
    CVexalView* view = View();
    ASSERT_TRUE(view);
    const VexalOptions saved = g_options;
    std::string line;
    for (int i = 0; i < 30; ++i) line += "word ";
    const std::string text = line + "\n" + line + "\n";
    const char enter = view->Session().m_enterKey[0];
    const auto widestLine = [enter](const std::string& keys) {
        std::size_t widest = 0, start = 0;
        for (std::size_t at = keys.find(enter); at != std::string::npos;
             start = at + 1, at = keys.find(enter, start))
            widest = std::max(widest, at - start);
        return widest;
    };
    const struct {
        bool accept;
        std::size_t width;  // WarpNumber after the question: the page says 30, it was 40
    } cases[] = {{true, 30}, {false, 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.accept ? "accepted" : "refused");
        g_options.AutoWarp = true;
        g_options.WarpAlwaysAsk = true;
        g_options.WarpNumber = 40;
        bool warpPageAlone = false;
        SheetAnswer answer([&](CSetSheet& sheet) {
            auto* page = dynamic_cast<COptWarpPage*>(sheet.GetPage(0));
            warpPageAlone = sheet.GetPageCount() == 1 && page;
            if (page) static_cast<QLineEdit*>(page->ControlById(1068))->setText("30");
            if (c.accept)
                sheet.accept();
            else
                sheet.reject();
        });
        const std::optional<std::string> keys = view->ReflowedKeys(text);
        EXPECT_TRUE(answer.Asked());
        EXPECT_TRUE(warpPageAlone);
        ASSERT_TRUE(keys);
        EXPECT_LE(widestLine(*keys), c.width + 1);
        EXPECT_GT(widestLine(*keys), c.width - 6);
    }
    g_options = saved;
}

// The options sheet's OK stores the user's reply text, which is then the one in force, also
// in place of a temporary one; the automatic reply stays on.
TEST_F(FrameCommands, TheStoredReplyTextIsTheReplyInForce) {
    SetAutoReply(std::string("away for a while"));
    g_options.ReplyStr = "back soon";
    SheetAnswer answer([](CSetSheet& sheet) { sheet.accept(); });
    s_frame->OnCommand(ID_SYSTEM_OPTIONS);
    EXPECT_TRUE(answer.Asked());
    EXPECT_EQ(AutoReplyText(), "back soon");
    EXPECT_TRUE(g_autoReplyOn);
    SetAutoReply(std::nullopt);
}

// A link handed to the desktop leaves the frame it was opened from in front again.
TEST_F(FrameCommands, ALinkHandedToTheDesktopBringsTheFrameBackToTheFront) {
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(Spin([&] { return other.isActiveWindow(); }));
    EXPECT_TRUE(OpenLink("http://127.0.0.1/page"));
    EXPECT_TRUE(Spin([] { return s_frame->isActiveWindow(); }));
}

TEST_F(FrameCommands, IpMarkingWithoutItsDatabaseSaysSoAndStaysOff) {
    g_options.IPWryDatFile = (s_home / "missing.dat").string();
    g_options.ShowIPAuto = true;
    g_lastMessageBoxText.clear();
    s_frame->OnCommand(ID_IP_MARKING);
    EXPECT_EQ(g_lastMessageBoxText, "指定的IP数据库文件不存在！请在系统选项中进行设置。");
    EXPECT_FALSE(g_options.ShowIPAuto);
    EXPECT_FALSE(s_frame->QueryCommand(ID_IP_MARKING).checked);

    std::ofstream(s_home / "here.dat") << "x";
    g_options.IPWryDatFile = (s_home / "here.dat").string();
    s_frame->OnCommand(ID_IP_MARKING);
    EXPECT_TRUE(g_options.ShowIPAuto);
    s_frame->OnCommand(ID_IP_MARKING);
    EXPECT_FALSE(g_options.ShowIPAuto);
}

// The marking item of the menu on a session whose host shows an address: the shown rows are
// marked at once and so are the host's later screens; switched off, the saved rows come back
// at once and later screens stay as the host draws them; without saved rows the host is asked
// to draw again.
TEST_F(FrameCommands, IpMarkingItemMarksAndRestoresTheShownRowsAtOnce) {
    CChildFrame* first = s_frame->ActiveChild();
    ASSERT_TRUE(first);
    std::ofstream(s_home / "user" / "myips.txt")
        << "start end place more\n127.0.0.0\t127.255.255.255\t" << Utf8ToGbk("本机") << "\t"
        << Utf8ToGbk("地址") << "\n";
    std::ofstream(s_home / "ip.dat") << "x";  // the user's own ranges answer first
    g_options.IPWryDatFile = (s_home / "ip.dat").string();
    g_options.ShowIPAuto = false;
    g_options.BakAutoIP = true;
    const std::string hostLog = (s_home / "article-host.log").string();
    BbsHostProcess articleHost;
    const int port =
        articleHost.Start({"--kind", "firebird", "--port", "0", "--no-login", "--start", "articles",
                           "--idle-timeout", "120", "--log", QString::fromStdString(hostLog)});
    ASSERT_GT(port, 0);
    SiteRecord site;
    site.InitFromUrl("127.0.0.1", static_cast<std::uint32_t>(port), SiteFireBird);
    SetFieldText(site.m_name, "Articles");
    ASSERT_TRUE(theApp.OpenSession(&site, false));
    ASSERT_TRUE(Spin([&] {
        return s_frame->ActiveChild() != first && View() && View()->Session().m_connected;
    }));
    CVexalView* view = View();
    const std::string from = "[FROM: 127.0.0.1]", place = Utf8ToGbk("[FROM: 本机地址");
    const auto fromRow = [&] {
        return view->Session().m_emu.GetRowText(view->Session().m_termHeight - 2);
    };
    // The first article's end: its last page shows where the author came from.
    const auto readToTheEnd = [&] {
        const auto screen = [&] {
            std::string rows;
            for (int row = 0; row < view->Session().m_termHeight; ++row)
                rows += view->Session().m_emu.GetRowText(row);
            return rows;
        };
        // Each key once the host's answer to the one before has changed the screen.
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Space, Qt::Key_Space}) {
            const std::string shown = screen();
            QTest::keyClick(view, key);
            Spin([&] { return screen() != shown; }, 5000);
        }
        return Spin([&] { return fromRow().find(Utf8ToGbk("※ 来源")) != std::string::npos; }, 5000);
    };
    QAction* item = nullptr;
    std::vector<MenuItemSeen> items;
    for (QAction* top : s_frame->menuBar()->actions())
        if (top->menu()) CollectMenu(top->menu(), "", items, true);
    for (const MenuItemSeen& seen : items)
        if (seen.id == ID_IP_MARKING) item = seen.action;
    ASSERT_TRUE(item);

    ASSERT_TRUE(readToTheEnd());
    ASSERT_NE(fromRow().find(from), std::string::npos) << fromRow();
    item->trigger();
    EXPECT_TRUE(g_options.ShowIPAuto);
    EXPECT_NE(fromRow().find(place), std::string::npos) << "marked at once: " << fromRow();
    // Back to the list and to the end again: the host's new screen is marked as it comes.
    QTest::keyClick(view, Qt::Key_Q);
    ASSERT_TRUE(
        Spin([&] { return fromRow().find(Utf8ToGbk("※ 来源")) == std::string::npos; }, 5000));
    ASSERT_TRUE(readToTheEnd());
    Spin([&] { return fromRow().find(place) != std::string::npos; }, 5000);
    EXPECT_NE(fromRow().find(place), std::string::npos) << "a later screen: " << fromRow();
    item->trigger();
    EXPECT_FALSE(g_options.ShowIPAuto);
    EXPECT_NE(fromRow().find(from), std::string::npos)
        << "the saved row back at once: " << fromRow();
    QTest::keyClick(view, Qt::Key_Q);
    ASSERT_TRUE(
        Spin([&] { return fromRow().find(Utf8ToGbk("※ 来源")) == std::string::npos; }, 5000));
    ASSERT_TRUE(readToTheEnd());
    SettleWithoutExpecting(100);
    EXPECT_NE(fromRow().find(from), std::string::npos) << "a later screen, unmarked: " << fromRow();

    // Without saved rows the host draws its screen again: one form feed.
    g_options.BakAutoIP = false;
    item->trigger();
    EXPECT_NE(fromRow().find(place), std::string::npos) << fromRow();
    const std::size_t before = ReadWholeFile(hostLog).size();
    item->trigger();
    Spin([&] { return ReadWholeFile(hostLog).find("recv \\x0c", before) != std::string::npos; },
         3000);
    const std::string logged = ReadWholeFile(hostLog).substr(before);
    EXPECT_NE(logged.find("recv \\x0c"), std::string::npos) << logged;

    g_options.BakAutoIP = true;
    s_frame->ActiveChild()->close();
    ASSERT_TRUE(Spin([&] { return s_frame->ActiveChild() == first; }));
    fs::remove(s_home / "user" / "myips.txt");
}

TEST_F(FrameCommands, F1ShowsTheLongLineOffKbsAndIsTheHelpKeyOnKbs) {
    CVexalView* view = View();
    ASSERT_TRUE(view);
    QCursor::setPos(5000, 5000);  // the mouse off the view: the cursor's row is shown
    const int row = view->Session().m_emu.CursorRow();
    view->Session().m_overlay.SetRowText(view->Session().m_emu, std::string(100, 'x'), row);
    s_frame->OnCommand(ID_KEY_F1);
    EXPECT_TRUE(view->MoreLine().IsShown());
    EXPECT_EQ(view->MoreLine().m_sourceRow, row);
    s_frame->OnCommand(ID_KEY_F1);
    EXPECT_FALSE(view->MoreLine().IsShown());

    const int kind = view->Session().m_siteKind;
    view->Session().m_siteKind = 3;
    const std::string before = Received();
    s_frame->OnCommand(ID_KEY_F1);
    view->Session().m_siteKind = kind;
    EXPECT_EQ(ReceivedAfter(before, 6), "\\e[11~");
    EXPECT_FALSE(view->MoreLine().IsShown());
    view->Session().m_emu.Feed("\x1b[H\x1b[2J");
}

// ---- the walk over every menu ----

// Everything a user can see or the program keeps, as one text: a command that acted changes it.
std::string Observe(const fs::path& home, CMainFrame* frame,
                    const std::vector<std::string>& started, const std::vector<std::string>& seen) {
    std::ostringstream out;
    for (const auto& entry : fs::recursive_directory_iterator(home)) {
        if (!entry.is_regular_file()) continue;
        out << "file " << entry.path().string() << " " << entry.file_size() << " "
            << entry.last_write_time().time_since_epoch().count() << "\n";
    }
    const fs::path options = home.string() + ".options";
    SaveOptions(options.string());
    out << ReadWholeFile(options);
    const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
    out << "clipboard " << (clip ? clip->text().toStdString() : std::string()) << "\n";
    out << "frame " << frame->windowTitle().toStdString() << " " << frame->IsFullScreenMode() << " "
        << bool(frame->windowFlags() & Qt::WindowStaysOnTopHint) << " " << int(frame->windowState())
        << " " << frame->menuBar()->isVisible() << " " << frame->StatusBar()->isVisible() << "\n";
    for (QToolBar* bar : frame->findChildren<QToolBar*>())
        out << "bar " << bar->isVisible() << "\n";
    for (int pane : {kPaneMessage, kPaneScript, kPaneConnection, kPanePicture})
        out << "pane " << frame->StatusBar()->PaneText(pane).toStdString() << "\n";
    out << "sessions " << frame->m_sessions.m_count << " " << frame->m_sessions.m_active << "\n";
    for (QMdiSubWindow* window : frame->MdiArea()->subWindowList()) {
        const QRect r = window->geometry();
        out << "window " << r.x() << " " << r.y() << " " << r.width() << " " << r.height() << " "
            << window->windowTitle().toStdString() << "\n";
    }
    for (int i = 0; i < frame->m_sessions.m_count; ++i) {
        const CVexalView* view = frame->m_sessions.m_windows[i]->m_view;
        const TermRect selection = view->Selection().Span();
        out << "view " << selection.left << selection.top << selection.right << selection.bottom
            << " " << view->Colours().Grey() << " " << view->MoreLine().IsShown() << " "
            << view->Session().m_editDlgShown << " " << view->Metrics().lineHeight << " "
            << view->Metrics().cellWidth << " " << view->Session().m_connected << "\n";
    }
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != frame && top->isVisible())
            out << "shown " << top->metaObject()->className() << "\n";
    // The menu items themselves: texts and check marks.
    frame->UpdateCommandStates();
    for (const QAction* action : frame->findChildren<QAction*>())
        out << "action " << action->text().toStdString() << " " << action->isChecked() << "\n";
    out << "captured " << g_captureOn << " language " << g_languageCommandId << "\n";
    out << "started " << started.size() << " message " << g_lastMessageBoxText << "\n";
    for (const std::string& dialog : seen) out << "dialog " << dialog << "\n";
    return out.str();
}

// Windows a command left open are put away, so the next command starts from the frame alone.
void HideOtherWindows(CMainFrame* frame) {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != frame && top->isVisible() && !qobject_cast<QMenu*>(top)) top->hide();
}

TEST_F(FrameCommands, EveryMenuItemActsOrIsGreyedForItsReason) {
    ASSERT_TRUE(View());
    // Reconnecting opens a second session on the same site; the window commands after it act
    // on the two. The centring commands set the option rather than flip it: it starts off, so
    // that the first of them changes it.
    g_currentSite.CopyFrom(View()->Session().m_site);
    g_options.ShowCenter = false;
    // The view's menu offers its pastes while the clipboard holds a text.
    QGuiApplication::clipboard()->setText(QStringLiteral("probe"));
    // The menu bar with its pop-ups, the bars with their buttons.
    s_frame->UpdateCommandStates();
    std::vector<MenuItemSeen> items;
    for (QAction* top : s_frame->menuBar()->actions()) {
        if (top->menu())
            CollectMenu(top->menu(), top->text().toStdString(), items, true);
        else if (!top->isSeparator())
            items.push_back(
                {"bar/" + top->text().toStdString(), top->data().toInt(), top->isEnabled(), top});
    }
    for (QToolBar* bar : s_frame->findChildren<QToolBar*>()) {
        // The ASCII bar's buttons send key bytes and the switch bar holds the tabs: no commands.
        if (bar->objectName() == QStringLiteral("bar%1").arg(kBarAscii) ||
            bar == s_frame->SwitchBar())
            continue;
        for (QAction* action : bar->actions())
            if (!action->isSeparator())
                items.push_back({"toolbar " + bar->windowTitle().toStdString() + "/" +
                                     action->text().toStdString(),
                                 action->data().toInt(), action->isEnabled(), action});
    }
    // The bars' menu and the tab menu are made when asked for; the session view's menu too.
    auto collectPopup = [&](const std::string& where, const std::function<void()>& open,
                            bool frameActions) {
        Closer closer;
        closer.m_onMenu = [&](QMenu* menu) {
            CollectMenu(menu, where, items, frameActions);
            menu->close();
        };
        open();
    };
    collectPopup(
        "bars menu", [&] { s_frame->SwitchBar()->m_onContextMenu(QPoint(10, 10)); }, true);
    collectPopup(
        "tab menu", [&] { s_frame->SwitchBar()->GetTabCtrl()->m_onTabMenu(0, QPoint(10, 10)); },
        true);
    auto openViewMenu = [] {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(30, 30),
                                View()->mapToGlobal(QPoint(30, 30)));
        QApplication::sendEvent(View(), &event);
    };
    collectPopup("view menu", openViewMenu, false);

    std::set<std::pair<int, bool>> tried;
    auto probe = [&](const std::vector<std::string>& seen) {
        return Observe(s_home, s_frame, s_started, seen);
    };
    for (const MenuItemSeen& item : items) {
        SCOPED_TRACE(item.where + " (" + std::to_string(item.id) + ")");
        const CommandFateRow* row = FindCommandFate(item.id);
        if (!row) {
            ADD_FAILURE() << "no row in the command table for this item";
            continue;
        }
        const bool fromView = item.action == nullptr;
        if (!tried.insert({item.id, fromView}).second) continue;
        // The state now: earlier commands may have changed it (a second session, a page).
        bool enabled = item.enabled;
        if (!fromView) {
            s_frame->UpdateCommandStates();
            enabled = item.action->isEnabled();
        }
        if (row->fate == CommandFate::Greyed) {
            EXPECT_FALSE(enabled) << "enabled now: the work its row waits for (" << row->why
                                  << ") has landed; make the row Acts";
            continue;
        }
        if (row->fate == CommandFate::ActsAlone) {
            EXPECT_TRUE(enabled) << "greyed, while its row says it acts (" << row->why << ")";
            continue;
        }
        if (!enabled) {
            EXPECT_EQ(row->fate, CommandFate::ByRule) << "greyed, while its row says it acts";
            continue;
        }
        // Each command starts from a clipboard with a text and nothing selected on the screen.
        QGuiApplication::clipboard()->setText(QStringLiteral("probe"));
        g_lastMessageBoxText.clear();
        Spin([] { return QGuiApplication::clipboard()->text() == QStringLiteral("probe"); });
        const std::string before = probe({});
        Closer closer;
        if (fromView) {
            bool chosen = false;
            closer.m_onMenu = [&](QMenu* menu) {
                for (QAction* action : menu->actions())
                    if (action->data().toInt() == item.id && action->isEnabled()) {
                        chosen = true;
                        menu->setActiveAction(action);
                        QTest::keyClick(menu, Qt::Key_Return);
                        return;
                    }
                menu->close();
            };
            openViewMenu();
            if (!chosen) {
                EXPECT_EQ(row->fate, CommandFate::ByRule)
                    << "greyed when run, while its row says it acts";
                continue;
            }
        } else {
            item.action->trigger();
        }
        Spin([&] { return probe(closer.m_seen) != before; }, 3000);
        const std::string after = probe(closer.m_seen);
        EXPECT_TRUE(before != after)
            << "enabled, but running it changed nothing one can see (" << row->why << ")";
        HideOtherWindows(s_frame);
        if (View()) View()->ClearSelection();
    }
    // Every row stands for an item of the program: a row whose item went is taken out.
    for (int i = 0; i < kCommandFateCount; ++i) {
        const CommandFateRow& row = kCommandFates[i];
        bool found = false;
        for (const MenuItemSeen& item : items)
            found = found || (item.id >= row.first && item.id <= row.last);
        if (row.first == row.last) {
            EXPECT_TRUE(found) << "the table's row " << row.first << " has no item";
        }
    }
}

// The table the menu walk reads: a command id has one row (a later row for the same id would
// never be found), and the rows of items come before those that keys, panes and scripts reach.
TEST(CommandTable, EachIdHasOneRowAndTheItemRowsComeFirst) {
    ASSERT_GT(kCommandFateCount, 0);
    for (int i = 0; i < kCommandCount; ++i) {
        const CommandRow& row = kCommands[i];
        SCOPED_TRACE("row " + std::to_string(row.first) + ".." + std::to_string(row.last));
        EXPECT_LE(row.first, row.last);
        EXPECT_EQ(row.fate == CommandFate::OffMenu, i >= kCommandFateCount);
        for (int j = i + 1; j < kCommandCount; ++j)
            EXPECT_TRUE(kCommands[j].last < row.first || kCommands[j].first > row.last)
                << "overlaps the row " << kCommands[j].first << ".." << kCommands[j].last;
        // An item's look-up never finds a row of no item: the walk would take it for the item's.
        if (row.fate == CommandFate::OffMenu) {
            EXPECT_EQ(FindCommandFate(row.first), nullptr);
        }
        EXPECT_EQ(FindCommand(row.first), &row);
    }
}

}  // namespace
