// The script host inside the real program: main frame and session view under the offscreen
// platform, a live session with the scripted test BBS host, hooks fired by the view and the
// frame, status texts through WM_SCRIPT_INFO into pane 118.
#include "bbs/message/MessageLog.h"
#include "shell/wiring/ProgramBridge.h"
#include "script/PythonHost.h"
#include "script/ScriptHooks.h"

#include "session/core/Charset.h"
#include "session/core/LinkOpen.h"
#include "session/core/Options.h"
#include "session/core/ProgramPaths.h"
#include "session/view/VexalView.h"
#include "settings/UserProfile.h"
#include "shell/frame/ChildFrame.h"
#include "shell/frame/MainFrame.h"
#include "shell/frame/ShellDeps.h"
#include "shell/frame/StatusBar.h"
#include "session/core/StatusText.h"
#include "tests/bbshost/BbsHostProcess.h"
#include "tests/lib/TempHome.h"
#include "tests/lib/TestApp.h"
#include "tests/lib/EventWaits.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

const char* const kMenuTitle = "[\xd6\xf7\xd1\xa1\xb5\xa5]";                    // "[主选单]"
const char* const kBoardsTitle = "[\xcc\xd6\xc2\xdb\xc7\xf8\xc1\xd0\xb1\xed]";  // "[讨论区列表]"

const char* const kGlobals = R"PY(
from Vexal import *
events = []

def OnVexalClose():
    open(GetWorkDir() + 'closed', 'w').write(' '.join(events))

def OnSessionOpen(serial):
    events.append('open%d' % serial)

def OnDataCome(serial):
    if 'data' not in events:
        events.append('data')

def OpenFile(path):
    open(GetWorkDir() + 'opened', 'wb').write(path.encode('gbk'))

def OnGetStatus(serial):
    return (9, 103)                    # the script decides the page (PythonStatus)

def OnKeyDown(serial, vk, repeat, flags):
    if vk == 0x74:                     # F5: eaten
        SetScriptInfo('ate %d' % vk)
        return (1,)
    return None
)PY";

TEST(ScriptInTheProgram, LiveSessionHooksAndScripts) {
    App<QApplication>();
    TempHome tempHome;
    const fs::path home = tempHome.Home();
    tempHome.MakeUserFolder();
    fs::create_directories(home / "script");
    std::ofstream(home / "script" / "globals.py") << kGlobals;
    g_userProfile = UserProfile();
    LoadOptions();  // no settings file yet: every option at its default
    g_options.EnablePython = true;
    g_options.PythonLog = false;
    g_options.ScriptDir = "script";
    g_options.NoAskClose = true;
    g_options.NoAskWhenClose = true;
    int answer = IDYES;
    g_messageBoxAnswer = &answer;

    if (QStandardPaths::findExecutable("python3").isEmpty())
        GTEST_SKIP() << "python3 for the test BBS host is missing";
    BbsHostProcess host;
    const std::string log = (home / "host.log").string();
    const int port = host.Start({"--kind", "firebird", "--port", "0", "--no-login", "--once",
                                 "--idle-timeout", "30", "--log", QString::fromStdString(log)});
    ASSERT_GT(port, 0) << "the test BBS host did not start (python3 missing?)";

    InstallScriptHost();
    // Status texts reach the frame's pane through the host, as the program wires them.
    g_shellHooks.scriptInfo = [](std::uintptr_t wParam) {
        return static_cast<std::intptr_t>(HandleScriptInfoMessage(wParam));
    };
    auto frame = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame->Create());
    frame->CreateAfterFirstFrame();
    ASSERT_TRUE(PythonGlobalsLoaded()) << "the frame's creation started the host";
    EXPECT_TRUE(fs::exists(home / "script" / "hello.py")) << "shipped examples are copied in";
    EXPECT_EQ(ReadWholeFile((home / "script" / "globals.py").string()), kGlobals)
        << "the user's globals stays";
    g_options.PythonStatus = true;  // the frame's creation loaded the options from the file
    frame->resize(900, 600);
    frame->show();

    auto* site = new SiteRecord;
    site->InitFromUrl("127.0.0.1", port, SiteFireBird);
    SetFieldText(site->m_name, "Live");
    frame->OnOpenSessionWindow(reinterpret_cast<WPARAM>(site), 0);
    ASSERT_EQ(frame->m_sessions.m_count, 1);
    CVexalView* view = frame->m_sessions.m_windows[0]->m_view;
    AttachScriptHooks(view);
    ASSERT_TRUE(WaitFor([&] {
        return view->Session().m_emu.GetRowText(0).find(kMenuTitle) != std::string::npos;
    })) << view->Session().m_emu.GetRowText(0);

    EXPECT_TRUE(WaitFor([&] { return view->PageState() == 9; })) << view->PageState();
    EXPECT_EQ(view->Session().m_status.m_subState, 103);

    // A script thread reads the screen and sends a key; its status text reaches pane 118.
    const int serial = view->Session().m_sessionId;
    RunScriptCode(
        "import sys, time\n"
        "sid = int(sys.argv[0])\n"
        "top = GetText(sid, 0)\n"
        "SendString(sid, 'B')\n"
        "for i in range(200):\n"
        "    if GetText(sid, 0) != top:\n"
        "        break\n"
        "    time.sleep(0.02)\n"
        "SetScriptInfo(GetText(sid, 0).strip() + ' %d %d' % (GetSessionNum(), IsConnected(sid)))\n"
        "time.sleep(0.3)\n",
        serial);
    const QString boards = GbkToQString(kBoardsTitle);
    auto pane = [&] { return frame->StatusBar()->PaneText(kPaneScript); };
    EXPECT_TRUE(WaitFor([&] { return pane().startsWith(boards); })) << pane().toStdString();
    EXPECT_TRUE(pane().endsWith(QStringLiteral(" 1 1"))) << pane().toStdString();
    EXPECT_TRUE(WaitFor([&] { return RunningScriptCount() == 0; }));
    EXPECT_NE(ReadWholeFile(log).find(" recv B"), std::string::npos);

    // OnKeyDown eats F5: the view does nothing more with it.
    EXPECT_TRUE(view->OnKeyDown(Qt::Key_F5, Qt::NoModifier, QString()));
    EXPECT_TRUE(WaitFor([&] { return pane() == QStringLiteral("ate 116"); }))
        << pane().toStdString();

    // The pane is one line: line breaks in a status text would grow the status bar.
    RunScriptCode("SetScriptInfo(' one\\r\\ntwo\\nthree\\n')\n", serial);
    EXPECT_TRUE(WaitFor([&] { return pane().contains(QStringLiteral("one")); }))
        << pane().toStdString();
    EXPECT_EQ(pane(), QStringLiteral(" one two three"));

    // The run-script command's path: the shipped example reads the screen into pane 118.
    ASSERT_TRUE(g_shellHooks.runScriptFile) << "InstallScriptHost fills the shell's hook";
    g_shellHooks.runScriptFile("hello.py", serial);
    // It ends with the row in the pane, its own last text, not " 完成".
    EXPECT_TRUE(WaitFor([&] { return RunningScriptCount() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(pane(), QChar(' ') + GbkToQString(view->Session().m_emu.GetRowText(0)).trimmed());

    // SetAutoReply puts a temporary automatic reply in force and takes it away again.
    RunScriptCode("SetAutoReply('busy')\n", serial);
    EXPECT_TRUE(WaitFor([&] { return RunningScriptCount() == 0 && g_autoReplyOn == 1; }));
    EXPECT_EQ(AutoReplyText(), "busy");
    RunScriptCode("SetAutoReply()\n", serial);
    EXPECT_TRUE(WaitFor([&] { return RunningScriptCount() == 0 && g_autoReplyOn == 0; }));
    EXPECT_EQ(AutoReplyText(), g_options.ReplyStr);

    // AntiIdleString keeps the text within the bound the option page has.
    RunScriptCode("AntiIdleString('x' * 60000)\n", serial);
    EXPECT_TRUE(WaitFor([&] {
        return RunningScriptCount() == 0 &&
               g_options.AntiIdleStr.size() == std::size_t(kMaxAntiIdleChars);
    })) << g_options.AntiIdleStr.size();

    // Links go to the script function OpenFile, the text carried as a literal.
    ASSERT_TRUE(g_linkHooks.scriptOpenFile);
    EXPECT_TRUE(g_linkHooks.scriptOpenFile("http://x/a'b\"c\\d\n'); import os"));
    EXPECT_TRUE(WaitFor([&] { return RunningScriptCount() == 0 && fs::exists(home / "opened"); }));
    EXPECT_EQ(ReadWholeFile((home / "opened").string()), "http://x/a'b\"c\\d\n'); import os");

    // Closing fires OnVexalClose, then the host shuts down, while a script keeps calling into
    // the program: its waiting call raises and it ends.
    RunScriptCode("open(GetWorkDir() + 'looping', 'w').close()\n"
                  "while True:\n"
                  "    GetText(int(__import__('sys').argv[0]), 0)\n",
                  serial);
    EXPECT_TRUE(WaitFor([&] { return fs::exists(home / "looping"); }));
    EXPECT_EQ(RunningScriptCount(), 1);
    frame->close();
    EXPECT_EQ(RunningScriptCount(), 0);
    EXPECT_FALSE(PythonHostInitialised()) << "finalised: nothing ran any more";
    WaitFor([&] { return fs::exists(home / "closed"); }, 2000);
    EXPECT_EQ(ReadWholeFile((home / "closed").string()), "open" + std::to_string(serial) + " data");
    EXPECT_FALSE(PythonGlobalsLoaded());
    frame.reset();
    g_messageBoxAnswer = nullptr;
    host.Stop();
    g_options.PythonStatus = false;
}

}  // namespace
