// The main frame as the VBScript host, with the real engine and real widgets: script files
// through the run-script command, the error report, the stop command against an endless loop,
// and the shipped download-tool and picture scripts starting a recording program with a link
// from the test BBS host.
#include "platform/IniFile.h"
#include "script/VbsEngine.h"
#include "session/core/Charset.h"
#include "session/core/Options.h"
#include "session/core/ProgramPaths.h"
#include "session/view/VexalView.h"
#include "settings/UserProfile.h"
#include "shell/frame/ChildFrame.h"
#include "shell/frame/MainFrame.h"
#include "shell/frame/MenuTable.h"
#include "shell/frame/ShellDeps.h"
#include "shell/frame/SmallDialogs.h"
#include "tests/bbshost/BbsHostProcess.h"
#include "tests/lib/TempHome.h"
#include "tests/view/ViewTestUtil.h"
#include "web/PictureLinks.h"
#include "tests/lib/TestApp.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {

// Long enough for a loaded machine to start the host and the programs.
constexpr int kWaitMs = 20000;

void WriteAll(const fs::path& path, const std::string& bytes) {
    TempHome::WriteFile(path.string(), bytes);
}

std::string Gbk(const char* utf8) { return Utf8ToGbk(utf8); }

class VbsHost : public ::testing::Test {
protected:
    void SetUp() override {
        App<QApplication>();
        temp = std::make_unique<TempHome>();
        home = fs::path(g_programDir);
        fs::create_directories(home / "user");
        fs::create_directories(home / "bin");
        // Programs the scripts start are found here first: recording stand-ins.
        savedPath = ::getenv("PATH") ? ::getenv("PATH") : "";
        ::setenv("PATH", ((home / "bin").string() + ":" + savedPath).c_str(), 1);
        SetProfilePath(g_programDir + "user/Vexal.ini");
        WriteAll(home / "user" / "Vexal.ini", settings);
        g_userProfile = UserProfile();
        g_userProfile.LoadCurrentUser();
        g_userProfile.Load();
        g_messageBoxAnswer = &answer;
        g_messageBoxLog = &messages;
        frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame->Create());
        g_options.NoAskWhenClose = true;
        frame->resize(900, 600);
        frame->show();
    }
    void TearDown() override {
        frame.reset();
        CFileDialogEx::s_scriptedAnswer = nullptr;
        g_messageBoxAnswer = nullptr;
        g_messageBoxLog = nullptr;
        g_userProfile.m_loaded = false;
        ::setenv("PATH", savedPath.c_str(), 1);
        temp.reset();
    }
    fs::path ScriptFolder() const { return fs::path(g_options.ScriptDir); }
    // Command 32888 with the file the file dialog answers.
    void RunScriptCommand(const fs::path& file) {
        std::string chosen = file.string();
        CFileDialogEx::s_scriptedAnswer = &chosen;
        frame->OnCommand(ID_RUN_SCRIPT);
        CFileDialogEx::s_scriptedAnswer = nullptr;
    }
    void RunScript(const std::string& name, const std::string& text) {
        WriteAll(home / name, text);
        RunScriptCommand(home / name);
    }
    std::string LastMessage() const { return messages.empty() ? std::string() : messages.back(); }
    // A program on the PATH that writes its arguments, one a line, to name + ".argv".
    fs::path RecordingProgram(const std::string& name) {
        const fs::path record = home / (name + ".argv");
        const fs::path program = home / "bin" / name;
        WriteAll(program, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " +
                              record.string() + ".part\nmv " + record.string() + ".part " +
                              record.string() + "\n");
        fs::permissions(program, fs::perms::owner_all);
        return record;
    }
    // A session window on the test BBS host, its screen drawn.
    CVexalView* OpenSession(BbsHostProcess& host, const QStringList& arguments) {
        const int port = host.Start(
            QStringList{"--kind", "firebird", "--port", "0", "--once", "--idle-timeout", "30"} +
            arguments);
        if (port == 0) return nullptr;
        auto* site = new SiteRecord;
        site->InitFromUrl("127.0.0.1", static_cast<std::uint32_t>(port), SiteFireBird);
        SetFieldText(site->m_name, "Live");
        frame->OnOpenSessionWindow(reinterpret_cast<WPARAM>(site), 0);
        if (frame->m_sessions.m_count != 1) return nullptr;
        CVexalView* view = frame->m_sessions.m_windows[0]->m_view;
        const auto drawn = [view] {
            for (int row = 0; row < view->Session().m_termHeight; ++row)
                if (view->Session().m_emu.GetRowText(row).find_first_not_of(' ') !=
                    std::string::npos)
                    return true;
            return false;
        };
        return WaitFor([&] { return view->Session().m_connected && drawn(); }, kWaitMs) ? view
                                                                                        : nullptr;
    }

    std::string settings = "[Setup]\nEnableVBS=1\n";
    std::unique_ptr<TempHome> temp;
    fs::path home;
    std::string savedPath;
    int answer = IDOK;
    std::vector<std::string> messages;
    std::unique_ptr<CMainFrame> frame;
};

// The report of a script error: its layout with the script's file name, the low 16 bits of the
// code, and the marker line that points at the column (counted from 1) where there is one.
TEST_F(VbsHost, ScriptErrorReportLayout) {
    frame->VbsHost().m_scriptFileName = QStringLiteral("提醒.vbs");
    VbsErrorInfo error;
    error.source = QStringLiteral("Vexal VBScript runtime error");
    error.description = QStringLiteral("Type mismatch");
    error.code = static_cast<int>(0x800A000Du);
    error.line = 2;
    error.charPos = 5;
    error.sourceLine = QStringLiteral("x = \"a\" * 2");
    frame->VbsHost().OnScriptError(error);
    EXPECT_EQ(LastMessage(), "Source:'Vexal VBScript runtime error'\nFile:'提醒.vbs'  Line:3  "
                             "Char:5\nError:13  'Type mismatch'\n"
                             "----v\nx = \"a\" * 2");
    struct Case {
        long charPos;
        std::string marker;
    } const cases[] = {{1, "v"}, {254, std::string(253, '-') + "v"}, {255, ""}, {0, ""}};
    for (const Case& c : cases) {
        error.charPos = c.charPos;
        frame->VbsHost().OnScriptError(error);
        EXPECT_NE(LastMessage().find("'Type mismatch'\n" + c.marker + "\nx ="), std::string::npos)
            << c.charPos << LastMessage();
    }
}

// Files of every kind through the run-script command: a compile error reports, in one box,
// the file and where in it the error is; a ".js" file is compiled as VBScript; ".txt" runs; a
// run-time error names its file too.
TEST_F(VbsHost, ScriptFilesRunCompileAndFail) {
    ASSERT_TRUE(g_vbsReady);
    RunScript("hello.txt", Gbk("MsgBox \"你好 \" & (6 * 7)\r\n"));
    EXPECT_EQ(LastMessage(), "你好 42");

    messages.clear();
    RunScript("broken.vbs", "Dim a\na = (1 + \n");
    ASSERT_EQ(messages.size(), 1u) << LastMessage();
    EXPECT_NE(messages[0].find("File:'broken.vbs'  Line:2"), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("\na = (1 + "), std::string::npos) << messages[0];

    messages.clear();
    RunScript("page.js", "function greet(name) { return 'hi ' + name; }\nalert(greet('x'));\n");
    ASSERT_EQ(messages.size(), 1u) << LastMessage();
    EXPECT_NE(LastMessage().find("File:'page.js'  Line:1"), std::string::npos) << LastMessage();

    messages.clear();
    RunScript("运行.vbs", "Dim b\nb = \"a\" * 2\n");
    ASSERT_EQ(messages.size(), 1u) << LastMessage();
    EXPECT_NE(LastMessage().find("File:'运行.vbs'  Line:2"), std::string::npos) << LastMessage();

    messages.clear();
    RunScriptCommand(home / "missing.vbs");
    EXPECT_EQ(LastMessage(), "打开文件" + (home / "missing.vbs").string() + "出错!");
}

// A script file is read as GBK, unless it begins with the UTF-8 byte-order mark that Linux
// editors write: then as UTF-8.
TEST_F(VbsHost, ScriptFilesAreGbkOrMarkedUtf8) {
    // No variables: what one run defines stays defined for the next.
    const std::string program = "MsgBox Len(\"中文\") & Mid(\"中文\", 2, 1) & \" \" & \"中文\"\r\n";
    struct Case {
        const char* name;
        std::string bytes;
    } const cases[] = {
        {"gbk.vbs", Gbk(program.c_str())},
        {"utf8.vbs", "\xEF\xBB\xBF" + program},
        {"utf8.txt", "\xEF\xBB\xBF" + program},
    };
    for (const Case& c : cases) {
        messages.clear();
        RunScript(c.name, c.bytes);
        EXPECT_EQ(LastMessage(), "2文 中文") << c.name;
    }
}

// WScript.Shell's Run through the frame: with wait the script gets the program's exit code,
// without it the program is started and left; a program that is not there answers -1.
TEST_F(VbsHost, ShellRunWaitsForTheExitCodeWhenAsked) {
    const fs::path record = RecordingProgram("recorder");
    RunScript("run.vbs", "Set sh = CreateObject(\"WScript.Shell\")\n"
                         "MsgBox sh.Run(\"sh -c \"\"exit 3\"\"\", 0, True) & \" \" & "
                         "sh.Run(\"no-such-program-here\", 0, True) & \" \" & "
                         "sh.Run(\"recorder \"\"a b\"\" c\", 1, False)\n");
    EXPECT_EQ(LastMessage(), "3 -1 0");
    ASSERT_TRUE(WaitFor([&] { return fs::exists(record); }, kWaitMs));
    EXPECT_EQ(ReadWholeFile(record), "a b\nc\n");
}

// A script error at column 5 of its line: the report's marker has four "-" and the "v".
TEST_F(VbsHost, EngineErrorMarksItsColumn) {
    RunScript("column5.vbs", "x = )\n");
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages.front().find("Line:1  Char:5\n"), std::string::npos) << messages.front();
    EXPECT_NE(messages.front().find("\n----v\nx = )"), std::string::npos) << messages.front();
}

// What one run defines, the next run calls: the engine is never reset between files.
TEST_F(VbsHost, DefinitionsPersistAcrossRuns) {
    RunScript("define.vbs",
              "Const Greeting = \"hi \"\nSub Greet(who)\n    MsgBox Greeting & who\nEnd Sub\n");
    EXPECT_TRUE(messages.empty()) << LastMessage();
    RunScript("call.vbs", "Greet \"there\"\n");
    EXPECT_EQ(LastMessage(), "hi there");
}

// An endless loop keeps the event loop running: the stop command is enabled and reached, a
// second run asked for meanwhile starts nothing, and the engine runs the next file afterwards.
TEST_F(VbsHost, StopCommandEndsAnEndlessLoop) {
    EXPECT_FALSE(frame->QueryCommand(ID_STOP_SCRIPT).enabled) << "nothing runs yet";
    WriteAll(home / "second.vbs", "MsgBox \"second\"\n");
    bool enabledWhileRunning = false;
    QTimer::singleShot(300, frame.get(), [&] {
        enabledWhileRunning = frame->QueryCommand(ID_STOP_SCRIPT).enabled;
        RunScriptCommand(home / "second.vbs");
        frame->OnCommand(ID_STOP_SCRIPT);
    });
    QElapsedTimer clock;
    clock.start();
    RunScript("endless.vbs", "Dim n\nn = 0\nDo\n    n = n + 1\nLoop\n");
    EXPECT_LT(clock.elapsed(), 20000);
    EXPECT_TRUE(enabledWhileRunning);
    EXPECT_TRUE(messages.empty()) << "the second file did not run: " << LastMessage();
    RunScript("after.vbs", "MsgBox \"after \" & (n > 0)\n");
    EXPECT_EQ(LastMessage(), "after True");
}

// Commands given from the script's own event loop while it runs: the session window closes
// under it, and another script (a file, the download tool) is refused until the first ended.
TEST_F(VbsHost, CommandsWhileAScriptRunsCloseTheWindowAndStartNoSecondScript) {
    BbsHostProcess host;
    CVexalView* view = OpenSession(host, {"--no-login", "--start", "menu"});
    if (!view) GTEST_SKIP() << "the test BBS host did not start";
    view->SetLinkText("http://h/x.jpg");
    WriteAll(ScriptFolder() / "jc_link.vbs",
             "Sub AddLink(url, description, referrer)\n    MsgBox url\nEnd Sub\n");
    WriteAll(home / "second.vbs", "MsgBox \"second\"\n");
    int windowsLeft = -1;
    QTimer::singleShot(300, frame.get(), [&] {
        frame->OnCommand(ID_DOWNLOAD_TOOL);
        frame->OnCommand(ID_FILE_CLOSE);
        RunScriptCommand(home / "second.vbs");
        QTimer::singleShot(300, frame.get(), [&] {
            windowsLeft = frame->m_sessions.m_count;
            frame->OnCommand(ID_STOP_SCRIPT);
        });
    });
    RunScript("endless.vbs", "Dim n\nn = 0\nDo\n    n = n + 1\nLoop\n");
    EXPECT_EQ(windowsLeft, 0);
    EXPECT_TRUE(messages.empty()) << "nothing else ran: " << LastMessage();
    QApplication::processEvents();
    RunScript("after.vbs", "MsgBox \"after \" & (n > 0)\n");
    EXPECT_EQ(LastMessage(), "after True");
}

// Hostile script files through the run-script command: each ends at once with its report, the
// window never waits on the file, and the engine runs the next file. Shell metacharacters in a
// command line reach the program as plain arguments: nothing runs through a shell.
TEST_F(VbsHost, HostileScriptFilesEndWithTheirReport) {
    const fs::path record = RecordingProgram("recorder");
    ASSERT_EQ(::mkfifo((home / "fifo.vbs").c_str(), 0600), 0);
    fs::create_directories(home / "folder.vbs");
    struct Case {
        const char* what;
        fs::path file;  // run as it is when text is empty
        std::string text;
        std::string report;  // a part of the last message
    } const cases[] = {
        {"deep recursion", home / "deep.vbs",
         "Function R(n)\n  R = R(n + 1)\nEnd Function\nx = R(1)\n", "'Out of stack space'"},
        {"a huge string", home / "huge.vbs", "s = \"x\"\nDo\n  s = s & s\nLoop\n",
         "'Out of memory'"},
        {"a FIFO", home / "fifo.vbs", "", "打开文件" + (home / "fifo.vbs").string() + "出错!"},
        {"a device", "/dev/zero", "", "打开文件/dev/zero出错!"},
        {"a folder", home / "folder.vbs", "",
         "打开文件" + (home / "folder.vbs").string() + "出错!"},
        {"metacharacters", home / "meta.vbs",
         "Set sh = CreateObject(\"WScript.Shell\")\n"
         "MsgBox sh.Run(\"recorder a;touch " +
             (home / "pwned").string() + " |x `id` $(id) >" + (home / "out").string() +
             " & y\", 0, True)\n",
         "0"},
    };
    for (const Case& c : cases) {
        messages.clear();
        QElapsedTimer clock;
        clock.start();
        if (c.text.empty())
            RunScriptCommand(c.file);
        else
            RunScript(c.file.filename().string(), c.text);
        EXPECT_LT(clock.elapsed(), kWaitMs) << c.what;
        EXPECT_NE(LastMessage().find(c.report), std::string::npos)
            << c.what << ": " << LastMessage();
    }
    ASSERT_TRUE(WaitFor([&] { return fs::exists(record); }, kWaitMs));
    EXPECT_EQ(ReadWholeFile(record), "a;touch\n" + (home / "pwned").string() +
                                         "\n|x\n`id`\n$(id)\n>" + (home / "out").string() +
                                         "\n&\ny\n");
    EXPECT_FALSE(fs::exists(home / "pwned"));
    EXPECT_FALSE(fs::exists(home / "out"));
    messages.clear();
    RunScript("after.vbs", "MsgBox \"after\"\n");
    EXPECT_EQ(LastMessage(), "after");
}

// Link texts enter the program text only as literals: quotes, line ends and Chinese text reach
// AddLink whole, with the download tool's number and the site's description and referrer.
TEST_F(VbsHost, TheLinkReachesAddLinkAsOneLiteral) {
    BbsHostProcess host;
    CVexalView* view = OpenSession(host, {"--no-login", "--start", "menu"});
    if (!view) GTEST_SKIP() << "the test BBS host did not start";
    g_options.DownTool = 3;
    // The script file in GBK and in UTF-8 with its byte-order mark: the link joins either whole.
    const std::string script = "Sub AddLink(url, description, referrer)\n"
                               "    MsgBox \"链接 \" & url & \"|\" & description & \"|\" & "
                               "referrer & \"|\" & use\nEnd Sub\n";
    for (const std::string& file : {Gbk(script.c_str()), "\xEF\xBB\xBF" + script}) {
        WriteAll(ScriptFolder() / "jc_link.vbs", file);
        struct Case {
            std::string link;
            std::string reaches;
        } const cases[] = {
            {"example.com/a\"b", "http://example.com/a\"b"},
            {"ftp://h/x\" : MsgBox \"injected", "ftp://h/x\" : MsgBox \"injected"},
            {"http://h/a\r\nMsgBox 1\n", "http://h/aMsgBox 1"},
            {Gbk("http://h/图片.jpg"), "http://h/图片.jpg"},
        };
        for (const Case& c : cases) {
            messages.clear();
            view->SetLinkText(c.link);
            frame->OnCommand(ID_DOWNLOAD_TOOL);
            ASSERT_EQ(messages.size(), 1u) << c.reaches << ": " << LastMessage();
            EXPECT_EQ(LastMessage(),
                      "链接 " + c.reaches +
                          "|added by vexal from BBS Live: 127.0.0.1|bbs://127.0.0.1|3");
        }
    }
}

// The shipped jc_link.vbs from the link menu: the link under the mouse on the test host's
// screen goes, as one argument, to the download program the settings choose.
TEST_F(VbsHost, ShippedDownloadScriptStartsTheChosenProgram) {
    ASSERT_TRUE(fs::exists(ScriptFolder() / "jc_link.vbs")) << "copied into the script folder";
    ASSERT_TRUE(fs::exists(ScriptFolder() / "viewpic.vbs"));
    const fs::path record = RecordingProgram("aria2c");
    g_options.DownTool = 2;
    g_options.URLNoMouse = true;
    BbsHostProcess host;
    CVexalView* view = OpenSession(host, {"--no-login", "--start", "upload"});
    if (!view) GTEST_SKIP() << "the test BBS host did not start";
    ASSERT_TRUE(WaitFor(
        [&] {
            return view->Session().m_emu.GetRowText(1).rfind("http://127.0.0.1/upload?board=", 0) ==
                   0;
        },
        kWaitMs))
        << view->Session().m_emu.GetRowText(1);
    const std::string url = view->Session().m_emu.GetRowText(1).substr(
        0, view->Session().m_emu.GetRowText(1).find(' '));

    const QPoint onLink(view->Origin().x + 10 * (view->Metrics().cellWidth / 2) + 1,
                        view->Origin().y + view->Metrics().lineHeight + 2);
    QTest::mouseMove(view, onLink);
    ASSERT_EQ(view->LinkText(), url);
    bool offered = false;
    QTimer::singleShot(200, frame.get(), [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        for (QAction* item : menu->actions())
            if (item->data().toInt() == ID_DOWNLOAD_TOOL && item->isEnabled()) {
                offered = true;
                menu->setActiveAction(item);
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
        menu->close();
    });
    view->ShowContextMenu(onLink, false);
    ASSERT_TRUE(offered) << "the link menu offers the download tool";
    ASSERT_TRUE(WaitFor([&] { return fs::exists(record); }, kWaitMs)) << LastMessage();
    EXPECT_EQ(ReadWholeFile(record), url + "\n");
    EXPECT_TRUE(messages.empty()) << LastMessage();
}

// With "ViewPicWithVBS" a picture link goes to the shipped viewpic.vbs, which hands the address
// to the desktop's viewer as one argument; without the setting the script is not asked.
TEST_F(VbsHost, PictureLinksGoToThePictureScriptWhenAsked) {
    const fs::path record = RecordingProgram("xdg-open");
    InstallPictureLinks(RunPictureScript);
    struct Restore {
        ~Restore() {
            CVexalView::s_mouseHooks.requestPicture = nullptr;
            CVexalView::s_previewHoverPicture = nullptr;
        }
    } restore;
    g_options.ViewPicWithVBS = true;
    CVexalView::s_mouseHooks.requestPicture("http://127.0.0.1/a b\"c.jpg", "title");
    ASSERT_TRUE(WaitFor([&] { return fs::exists(record); }, kWaitMs)) << LastMessage();
    EXPECT_EQ(ReadWholeFile(record), "http://127.0.0.1/a%20b%22c.jpg\n");
    EXPECT_TRUE(messages.empty()) << LastMessage();

    WriteAll(ScriptFolder() / "viewpic.vbs", "MsgBox download & \"|\" & url\n");
    CVexalView::s_mouseHooks.requestPicture(Gbk("http://h/图.png"), "title");
    EXPECT_EQ(LastMessage(), g_options.ScriptDir + "|http://h/图.png");
    messages.clear();
    g_options.ViewPicWithVBS = false;
    CVexalView::s_mouseHooks.requestPicture("http://h/x.png", "title");
    EXPECT_TRUE(messages.empty()) << LastMessage();
}

// The lines the host puts in front of viewpic.vbs do not shift the file's own line numbers:
// errors in the shipped script's place name the line of the file, and the script still sees
// both variables.
TEST_F(VbsHost, PictureScriptErrorsNameTheFilesOwnLines) {
    struct Case {
        const char* what;
        std::string script;
        std::string line;
    } const cases[] = {
        {"compile error", "x = 1\ny = 2\nz = (1 +\n", "Line:3  "},
        {"runtime error", "x = url\ny = CInt(\"many\")\n", "Line:2  "},
    };
    for (const Case& c : cases) {
        WriteAll(ScriptFolder() / "viewpic.vbs", c.script);
        messages.clear();
        frame->VbsHost().RunViewPicScript("http://h/x.png");
        ASSERT_FALSE(messages.empty()) << c.what;
        EXPECT_NE(messages.front().find(c.line), std::string::npos)
            << c.what << ": " << messages.front();
    }
    WriteAll(ScriptFolder() / "viewpic.vbs", "MsgBox download & \"|\" & url\n");
    messages.clear();
    frame->VbsHost().RunViewPicScript("http://h/y.png");
    EXPECT_EQ(LastMessage(), g_options.ScriptDir + "|http://h/y.png");
}

// The program may end while a script runs: in an endless loop, or with its message box up (as
// the termination request does it: the box given way, then the frame closed). The script ends
// at its next statement and the run returns to a closed frame.
void EndTheProgramDuringTheScript(CMainFrame& frame) {
    QTimer::singleShot(300, &frame, [&frame] {
        while (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->done(QDialog::Rejected);
        frame.CloseWithoutQuestions();
    });
}

TEST_F(VbsHost, TheProgramMayEndDuringAnEndlessLoop) {
    EndTheProgramDuringTheScript(*frame);
    RunScript("running.vbs", "Do\n    n = n + 1\nLoop\n");
    EXPECT_TRUE(frame->m_closed);
    EXPECT_FALSE(frame->QueryCommand(ID_STOP_SCRIPT).enabled);
}

TEST_F(VbsHost, TheProgramMayEndWithTheScriptsMessageBoxUp) {
    g_messageBoxAnswer = nullptr;  // real boxes
    EndTheProgramDuringTheScript(*frame);
    RunScript("running.vbs", "Do\n    MsgBox \"still here\"\nLoop\n");
    EXPECT_TRUE(frame->m_closed);
    EXPECT_FALSE(frame->QueryCommand(ID_STOP_SCRIPT).enabled);
}

class VbsHostOff : public VbsHost {
protected:
    VbsHostOff() { settings = "[Setup]\nEnableVBS=0\n"; }
};

// Without "EnableVBS" there is no engine: nothing runs and the script commands stay greyed.
TEST_F(VbsHostOff, NothingRunsWithoutTheEngine) {
    EXPECT_FALSE(g_vbsReady);
    EXPECT_TRUE(messages.empty()) << "no engine asked for, no complaint: " << LastMessage();
    RunScript("quiet.vbs", "MsgBox \"ran\"\n");
    EXPECT_TRUE(messages.empty()) << LastMessage();
    EXPECT_FALSE(frame->QueryCommand(ID_STOP_SCRIPT).enabled);
    EXPECT_FALSE(CVexalView::s_mouseHooks.downloadToolAvailable());
    EXPECT_FALSE(RunPictureScript("http://h/x.png"));
}

}  // namespace
