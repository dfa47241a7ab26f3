// The Python host, the module "Vexal" and the hooks, run with a real interpreter, real
// threads and real script files. One interpreter serves the whole program (it is started once
// and re-initialised between tests, as the re-initialise command does).
#include "tests/script/TestBridge.h"

#include "script/PythonHost.h"
#include "script/ScriptHooks.h"
#include "script/ScriptLiteral.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace {

// Drives the host through its public functions and judges it by what reaches the bridge: sent
// bytes, status texts, recorded calls and files in the program folder. The fixture gives each test
// a new folder and bridge, re-initialises the host on them and lets the scripts end before it
// takes the bridge away. Hooks run on the test's own thread and answer directly. Script code runs
// on other threads, whose calls into the sessions are answered only while the test runs its event
// loop, so a test starts a script, pumps until none is running and then reads the results.
const char* const kReady = " python\xd2\xd1\xb3\xf5\xca\xbc\xbb\xaf";  // " python已初始化"
const char* const kFailed = " \xb3\xf5\xca\xbc\xbb\xaf"
                            "python\xca\xa7\xb0\xdc";          // " 初始化python失败"
const char* const kDone = " \xcd\xea\xb3\xc9";                 // " 完成"
// Only the start of a text: the tests look for it at position 0, some with the hook's name after
// it.
const char* const kErrorPrefix = " python\xb4\xed\xce\xf3: ";  // " python错误: "

// The user's environment must not reach the interpreter: a PYTHONHOME that points nowhere
// would stop a non-isolated start, and PYTHONPATH would put the folder on the path.
class ProcessEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        setenv("PYTHONHOME", "/nonexistent-python-home", 1);
        std::filesystem::create_directories("/tmp/vexal-evil-pythonpath");
        setenv("PYTHONPATH", "/tmp/vexal-evil-pythonpath", 1);
        // Static because QCoreApplication keeps using argc and argv for as long as it lives.
        static int argc = 1;
        static char name[] = "test_script_host";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QCoreApplication>(argc, argv);
    }
    // Ends the application after the last test, before main returns.
    void TearDown() override { m_app.reset(); }

private:
    std::unique_ptr<QCoreApplication> m_app;
};
// Runs during static initialisation, before the tests start. The test framework owns the object
// from then on, so nothing here deletes it.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new ProcessEnvironment);

// The hooks choose their answer by their arguments, so a test selects a case by the serial, key or
// column it passes: key 0x70 is eaten, 0x71 and 0x72 are not. Echo sends its items to session 1
// unchanged, which makes it a probe for literals.
const char* const kGlobals = R"PY(
from Vexal import *
import sys

def OnDataCome(serial):
    # module calls made from a hook run right on the user-interface thread
    SendString(serial, 'data:' + GetText(serial, 0).strip())

def OnKeyDown(serial, vk, repeat, flags):
    if vk == 0x70:
        return (1,)
    if vk == 0x71:
        return 1          # not a tuple: does not consume
    if vk == 0x72:
        return (0,)
    return None

def OnGetStatus(serial):
    if serial == 1:
        return (13, 101)
    if serial == 2:
        return (7,)
    raise ValueError('no status for %d' % serial)

def OnGetMessage(serial):
    if serial == 1:
        return ('sysop', '\u4f60\u597d')
    return ('x' * 20, 'too long a sender')

def GetArticleTitle():
    return ('\u6807\u9898', 'two')

def OnParseURL(serial, col, row):
    if col == 0:
        return ('http://a.b/c', -3, 12, 1, 1, 'tip', 'second-text-longer', 1)
    if col == 1:
        return ('http://a.b/c',)
    if col == 2:
        return ('http://a.b/c', 5)     # start out of range
    return None

def Echo(*items):
    for i in items:
        SendString(1, i)
)PY";

class ScriptHostTest : public ::testing::Test {
protected:
    void SetUp() override { Start(kGlobals); }

    // Can be called again inside a test for other globals or options. Each call removes the old
    // folder and bridge with its sessions, so a reference from an earlier AddSession must not be
    // used after it.
    void Start(const std::string& globals, ScriptHostOptions options = {}) {
        Stop();
        m_dir = MakeProgramFolder(globals);
        m_bridge = std::make_unique<CTestBridge>(m_dir);
        m_bridge->SetOptions(options);
        // The bridge needs its options and must be installed before the host starts, because the
        // host takes the script folder from it.
        SetScriptBridge(m_bridge.get());
        ReinitPythonHost();
        // Cleared after the start, so Stop judges only the calls made from here on.
        g_offThreadCalls = 0;
    }

    void Stop() {
        // There is no bridge yet at the first Start, and then nothing has to be stopped.
        if (!m_bridge) return;
        // The scripts must end while the bridge is still there and the event loop can answer them;
        // otherwise their threads would call into a bridge that is gone.
        EXPECT_TRUE(PumpUntil([] { return RunningScriptCount() == 0; }));
        EXPECT_EQ(g_offThreadCalls.load(), 0)
            << "a module function touched the program off the UI thread";
        // The host lets go of the bridge before the bridge is destroyed.
        SetScriptBridge(nullptr);
        m_bridge.reset();
        std::filesystem::remove_all(m_dir);
    }

    void TearDown() override { Stop(); }

    // Runs code on a script thread and waits for it and for its status text.
    void RunAndWait(const std::string& code, int serial = 1) {
        size_t before = m_bridge->m_status.size();
        RunScriptCode(code, serial);
        // A failed assertion leaves only this helper; the test that called it goes on.
        ASSERT_TRUE(PumpUntil([&] {
            // A count of 0 is not enough, since the last text may still be on its way through the
            // event loop. Two new texts are awaited, one from the start of the script and one from
            // its end or from the script itself: with 1 text before, there must be at least 3.
            return RunningScriptCount() == 0 && m_bridge->m_status.size() > before + 1;
        })) << "script did not finish";
    }

    std::string m_dir;
    std::unique_ptr<CTestBridge> m_bridge;
};

TEST_F(ScriptHostTest, StartsIsolatedWithGlobalsAndTheScriptFolderOnThePath) {
    EXPECT_TRUE(PythonHostInitialised());
    EXPECT_TRUE(PythonGlobalsLoaded());
    EXPECT_EQ(m_bridge->m_status.front(), std::make_pair(118, std::string(kReady)));
    CTestSession& s = m_bridge->AddSession(1);
    RunAndWait("import sys, Vexal\n"
               "SendString(1, '%d %d %d' % (sys.flags.isolated, sys.flags.ignore_environment,"
               " '/tmp/vexal-evil-pythonpath' in sys.path))\n"
               "SendString(1, sys.path[0])\n"
               "SendString(1, str(len([n for n in dir(Vexal) if n[0].isupper()])))\n");
    auto& sent = s.m_sent;
    ASSERT_EQ(sent.size(), 3u);
    // Both flags are on, and the folder named in PYTHONPATH is not in sys.path, which %d prints as
    // 0.
    EXPECT_EQ(sent[0], "1 1 0");
    // The script folder comes first in the path, without a slash at its end.
    EXPECT_EQ(sent[1], m_dir + "script");
    // Counts the module's names that begin with a capital letter, so adding or removing such a
    // function changes this number.
    EXPECT_EQ(sent[2], "33");
    EXPECT_EQ(m_bridge->LastStatus(), kDone);
}

TEST_F(ScriptHostTest, ScriptThreadReadsTheScreenAndSends) {
    CTestSession& s = m_bridge->AddSession(5);
    s.SetRow(0, "Welcome");
    s.SetRow(3, "\xd6\xd0\xce\xc4 row");  // "中文 row"
    // sys.argv[0] holds the serial given to RunScriptCode, as text, so the script converts it
    // before using it.
    RunAndWait("import sys\n"
               "sid = int(sys.argv[0])\n"
               "SendString(sid, GetText(sid, 0).rstrip() + '|' + GetText(sid, 3).rstrip())\n"
               "SendString(sid, '%d,%d' % (len(GetText(sid, 0, 1)), GetSessionNum()))\n",
               5);
    ASSERT_EQ(s.m_sent.size(), 2u);
    EXPECT_EQ(s.m_sent[0], "Welcome|\xd6\xd0\xce\xc4 row");
    EXPECT_EQ(s.m_sent[1], "162,1");  // two 80-column rows joined by CR LF
    EXPECT_TRUE(s.m_awaitingData);
}

TEST_F(ScriptHostTest, TwoScriptsStartedTogetherEachSeeTheirOwnSerial) {
    CTestSession& a = m_bridge->AddSession(1);
    CTestSession& b = m_bridge->AddSession(2);
    // The sleep makes the two scripts overlap. If they shared sys.argv, script 1 would read '2'
    // after its sleep and send "1/2" to session 2.
    const char* code = "import sys, time\n"
                       "def run():\n"
                       "    mine = sys.argv[0]\n"
                       "    time.sleep(0.2)\n"
                       "    SendString(int(sys.argv[0]), mine + '/' + sys.argv[0])\n"
                       "run()\n";
    RunScriptCode(code, 1);
    RunScriptCode(code, 2);
    // Waits for the sum, so the wait also ends when both texts went to one session; the checks
    // below then show which.
    ASSERT_TRUE(PumpUntil(
        [&] { return RunningScriptCount() == 0 && a.m_sent.size() + b.m_sent.size() == 2; }));
    ASSERT_EQ(a.m_sent.size(), 1u);
    ASSERT_EQ(b.m_sent.size(), 1u);
    EXPECT_EQ(a.m_sent[0], "1/1");
    EXPECT_EQ(b.m_sent[0], "2/2");
}

TEST_F(ScriptHostTest, CodeStringWithQuotesBackslashesAndNewlinesRunsAsWritten) {
    CTestSession& s = m_bridge->AddSession(1);
    // C++ takes the first level of escapes: the four backslashes reach Python as two, which its
    // literal turns into one.
    RunAndWait(
        "a = 'it\\'s \"q\" \\\\ back'\nb = \"\"\"two\nlines\"\"\"\nSendString(1, a + '|' + b)\n");
    ASSERT_EQ(s.m_sent.size(), 1u);
    EXPECT_EQ(s.m_sent[0], "it's \"q\" \\ back|two\nlines");
}

TEST_F(ScriptHostTest, LiteralsCarryOutsideTextExactly) {
    CTestSession& s = m_bridge->AddSession(1);
    // Quotes, backslashes, line ends, an attempt to close the literal, GBK text, a byte that is
    // no GBK character, a lone lead byte and a NUL.
    const std::vector<std::string> texts = {
        "'); SendString(1, 'owned'); ('",
        "a\\b\"c'd\r\ne\tf",
        std::string("\xd6\xd0\xce\xc4\x80z\xff", 7),
        std::string("nul\0byte", 8),
        "\xb0",
    };
    std::vector<ScriptArg> args(texts.begin(), texts.end());
    std::string call = BuildScriptCall("Echo", args);
    // Compared as unsigned char: where char is signed, a byte such as 0xd6 would be negative and
    // pass the test.
    for (unsigned char c : call) EXPECT_LT(c, 0x80) << "the literal is pure ASCII";
    // Each text must come back byte for byte. Had the first one closed its literal, a separate
    // 'owned' would stand among the sent texts.
    RunAndWait(call);
    EXPECT_EQ(s.m_sent, texts);
    // A name that is not a plain function name gives no call at all, so no code can come in
    // through it.
    EXPECT_EQ(BuildScriptCall("Echo(1);import os;x", {}), "");
    // Numbers and truth values are written the way Python spells them.
    EXPECT_EQ(BuildScriptCall("QuickAway", {7, true}), "QuickAway(7, True)\n");
}

TEST_F(ScriptHostTest, ScriptFileFromTheScriptFolderWithAQuoteInItsName) {
    CTestSession& s = m_bridge->AddSession(3);
    WriteFile(m_dir + "script/it's.py", "import sys\nSendString(int(sys.argv[0]), 'file ran')\n");
    // This folder lies beside the script folder, so the second path is found from the program
    // folder and the first from the script folder.
    std::filesystem::create_directories(m_dir + "more");
    WriteFile(m_dir + "more/b.py", "SendString(3, 'relative')\n");
    size_t before = m_bridge->m_status.size();
    RunScriptFile("it's.py", 3);
    RunScriptFile("more\\b.py", 3);  // a stored path with the other separator
    ASSERT_TRUE(PumpUntil([&] { return RunningScriptCount() == 0 && s.m_sent.size() == 2; }));
    // The scripts run on separate threads and may finish in either order, so the texts are sorted
    // before the comparison.
    std::sort(s.m_sent.begin(), s.m_sent.end());
    EXPECT_EQ(s.m_sent, (std::vector<std::string>{"file ran", "relative"}));
    EXPECT_GT(m_bridge->m_status.size(), before);
}

TEST_F(ScriptHostTest, ScriptErrorIsReportedWithItsTraceback) {
    // Logs left open to others by an older version are made private, as is their folder.
    std::filesystem::create_directories(m_dir + "temp");
    ::chmod((m_dir + "temp").c_str(), 0755);
    for (const char* log : {"temp/python.log", "temp/pyerr.log"}) {
        WriteFile(m_dir + log, "old");
        ::chmod((m_dir + log).c_str(), 0644);
    }
    Start(kGlobals, {true, true, "script"});
    m_bridge->AddSession(1);
    RunAndWait("def f():\n    return 1 / 0\nf()\n");
    std::string status = m_bridge->LastStatus();
    // Searching backwards from position 0 can match only at the start, so 0 means the status
    // begins with the prefix.
    EXPECT_EQ(status.rfind(kErrorPrefix, 0), 0u) << status;
    EXPECT_NE(status.find("ZeroDivisionError"), std::string::npos);
    // pyerr.log holds exactly the status text, prefix included, while python.log only has to
    // contain the error.
    EXPECT_EQ(ReadWholeFile(m_dir + "temp/pyerr.log"), status);
    EXPECT_NE(ReadWholeFile(m_dir + "temp/python.log").find("ZeroDivisionError"),
              std::string::npos);
    EXPECT_EQ(FileMode(m_dir + "temp"), 0700);
    EXPECT_EQ(FileMode(m_dir + "temp/python.log"), 0600);
    EXPECT_EQ(FileMode(m_dir + "temp/pyerr.log"), 0600);
}

TEST_F(ScriptHostTest, HooksAndTheirResults) {
    CTestSession& s = m_bridge->AddSession(1);
    s.SetRow(0, "screen");
    // OnKeyDown: only a tuple with a non-zero first item eats the key.
    EXPECT_TRUE(ScriptKeyDown(1, 0x70, 1, 0));
    EXPECT_FALSE(ScriptKeyDown(1, 0x71, 1, 0));
    EXPECT_FALSE(ScriptKeyDown(1, 0x72, 1, 0));
    EXPECT_FALSE(ScriptKeyDown(1, 0x41, 1, 0));

    int state = -1, sub = -1;
    ScriptGetStatus(1, state, sub);
    EXPECT_EQ(std::make_pair(state, sub), std::make_pair(13, 101));
    // The hook returns only (7,), and the missing second item becomes 0; the 101 from the call
    // before must not remain.
    ScriptGetStatus(2, state, sub);
    EXPECT_EQ(std::make_pair(state, sub), std::make_pair(7, 0));
    // state and sub hold 7 and 0 from the call before, so the 0 in state shows that a hook that
    // raises still sets a result.
    ScriptGetStatus(3, state, sub);  // raises: falls back to (0, 0)
    EXPECT_EQ(std::make_pair(state, sub), std::make_pair(0, 0));

    ScriptHookResult r;
    ASSERT_TRUE(CallScriptHook("OnGetMessage", {1}, &r));
    EXPECT_EQ(r.sender, "sysop");
    EXPECT_EQ(r.message, "\xc4\xe3\xba\xc3");  // "你好" in GBK
    EXPECT_FALSE(CallScriptHook("OnGetMessage", {2}, &r)) << "a sender over 19 bytes";
    // The two items of the tuple are joined with a colon, in GBK.
    EXPECT_EQ(ScriptArticleTitle(), "\xb1\xea\xcc\xe2:two");

    ScriptHookResult u;
    // The arguments are serial, column and row. The hook in kGlobals goes by the column, so 0
    // selects its full result of eight items.
    ASSERT_TRUE(CallScriptHook("OnParseURL", {1, 0, 5}, &u));
    EXPECT_EQ(u.url.text, "http://a.b/c");
    // A start of -3 is accepted, while the 5 returned for column 2 makes the whole result count as
    // not handled.
    EXPECT_EQ(u.url.start, -3);
    EXPECT_EQ(u.url.length, 12);
    EXPECT_EQ(u.url.kind, 1);
    EXPECT_TRUE(u.url.hasTip);
    EXPECT_EQ(u.url.tip, "tip");
    // The hook returned 18 characters; the text is cut to 15 and the result still accepted.
    EXPECT_EQ(u.url.text2, "second-text-lon");
    EXPECT_TRUE(u.url.isPicture);
    ScriptHookResult shortUrl;
    EXPECT_TRUE(CallScriptHook("OnParseURL", {1, 1, 5}, &shortUrl));
    // The address alone is a valid result, and itemCount tells the caller that nothing followed
    // it.
    EXPECT_EQ(shortUrl.url.itemCount, 1);
    EXPECT_FALSE(CallScriptHook("OnParseURL", {1, 2, 5}, &u));
    EXPECT_FALSE(CallScriptHook("OnParseURL", {1, 3, 5}, &u));

    // A hook that is missing is not handled; the caller's own behaviour runs.
    EXPECT_FALSE(CallScriptHook("antiIdle", {1}));
    EXPECT_FALSE(CallScriptHook("OnVexalStart", {}));

    // Module calls from a hook are done on this thread, which waits for the hook.
    EXPECT_FALSE(CallScriptHook("OnDataCome", {1})) << "its result None counts as not handled";
    EXPECT_EQ(s.m_sent, std::vector<std::string>{"data:screen"});
}

TEST_F(ScriptHostTest, ModuleFunctionEdgeCases) {
    CTestSession& s = m_bridge->AddSession(1);
    // The name ends in a byte that is no GBK character, so the script can get its bytes back only
    // by encoding with surrogateescape.
    s.m_site = {"\xcb\xae\xc4\xbe\x80", "bbs.example.org", 2323, 1, "guest", "pw"};
    s.m_caretX = 7;
    s.m_caretY = 0;
    // Longer than GetSelectText hands over: the script below counts 7999.
    s.m_selection = std::string(9000, 'x');
    m_bridge->m_config["Timer"] = 5;
    // Each put call turns its results into one line, and the lines are sent together at the end.
    // Eight calls with results and three with caught errors give the 11 texts checked below.
    RunAndWait(R"PY(
out = []
def put(*v):
    out.append(repr(v))
put(GetText(1, 2, 1), GetText(1, -1), GetText(1, 0, 24), GetText(1, 23) is not None)
put(GetText(2, 0), GetTermWidth(), GetTermHeight(9), GetSessionID(), GetSessionID(5))
put(AntiIdleTime(), AntiIdleTime(3600), AntiIdleTime())
put(AntiIdleTime(3599), AntiIdleTime(), AntiIdleString(), AntiIdleString(''), AntiIdleString())
put(CaretX(1), CaretY(1), CaretX(4), IsConnected(1), len(GetSelectText(1)))
put(GetConfigInt('Timer'), GetConfigInt('Missing'), GetHostPort(1), GetSiteType(1))
put(SendCommand(1), SendCommand(32808), SendCommand(34110), SendCommand(34111))
put(GetSessionName(1).encode('gbk', 'surrogateescape'), GetWorkDir()[-1])
try:
    GetText('x', 0)
except TypeError as e:
    put(str(e))
try:
    GetAttrText(1)
except TypeError as e:
    put(str(e))
try:
    CaretY()
except TypeError as e:
    put(str(e))
for line in out:
    SendString(1, line)
)PY");
    ASSERT_EQ(s.m_sent.size(), 11u);
    // Bad rows give None and not an exception: row 2 to row 1, row -1, and row 24 on a screen
    // whose rows are 0 to 23. Row 23 is the last that can be read.
    EXPECT_EQ(s.m_sent[0], "(None, None, None, True)");
    // Session 2 does not exist, so its text is None, yet the height asked for unknown session 9 is
    // still 24. GetSessionID(5) falls back to the active session.
    EXPECT_EQ(s.m_sent[1], "(None, 80, 24, 1, 1)");
    // 3600 is refused without an error and the time stays 180; the next line shows that 3599 is
    // accepted.
    EXPECT_EQ(s.m_sent[2], "(180, None, 180)");
    // An empty text leaves the anti-idle string as it was.
    EXPECT_EQ(s.m_sent[3], "(None, 3599, '^@', None, '^@')");
    EXPECT_EQ(s.m_sent[4], "(7, 0, None, 1, 7999)");
    EXPECT_EQ(s.m_sent[5], "(5, 1, 2323, 1)");
    EXPECT_EQ(s.m_sent[6], "(None, None, None, None)");
    EXPECT_EQ(s.m_sent[7], "(b'\\xcb\\xae\\xc4\\xbe\\x80', '/')");
    EXPECT_NE(s.m_sent[8].find("integer"), std::string::npos) << s.m_sent[8];
    // Each function's argument errors name the function itself.
    EXPECT_NE(s.m_sent[9].find("GetAttrText()"), std::string::npos) << s.m_sent[9];
    EXPECT_NE(s.m_sent[10].find("CaretY()"), std::string::npos) << s.m_sent[10];
    // SendCommand returns None whether or not it posts, so the bridge's list has to show what got
    // through: 32808 and 34110 did, 1 and 34111 did not.
    EXPECT_EQ(m_bridge->Commands(), (std::vector<int>{32808, 34110}));
}

TEST_F(ScriptHostTest, SessionActionsAndPosts) {
    CTestSession& s = m_bridge->AddSession(1);
    m_bridge->m_chosenFile = "/tmp/chosen.txt";
    // In this raw string the doubled backslashes are Python's, so SendParsedString gets the
    // escapes as typed text and the bridge resolves them.
    RunAndWait(R"PY(
SendParsedString(1, 'a\\r\\n^[x')
Disconnect(1)
SendString(1, 'not sent while offline')
put = IsConnected(1)
Reconnect(1)
SendString(1, str(put) + str(IsConnected(1)))
ConnectSite('\u6c34\u6728')
ConnectSite('bbs.example.org', 2323)
SetAutoReply('away')
SetAutoReply(None)
GetPicture('http://x/p.png', 'title')
GetPicture('')
SendString(1, GetFilePath() + '|' + GetFilePath('Text|*.txt||'))
SendString(1, b'raw\xff\x00bytes')
)PY");
    // The text sent while offline is missing. "01" is the answer of IsConnected before and after
    // Reconnect. The last text needs its length of 10 because it contains a NUL.
    EXPECT_EQ(s.m_sent,
              (std::vector<std::string>{"a\r\n\x1bx", "01", "/tmp/chosen.txt|/tmp/chosen.txt",
                                        std::string("raw\xff\0bytes", 10)}));
    EXPECT_EQ(s.m_disconnects, 1);
    EXPECT_EQ(s.m_reconnects, 1);
    // One argument connects by name, passed on in GBK; a second argument makes it an address with
    // a port.
    EXPECT_EQ(m_bridge->m_connects,
              (std::vector<std::string>{"\xcb\xae\xc4\xbe", "bbs.example.org:2323"}));
    EXPECT_FALSE(m_bridge->m_autoReply.has_value());
    // Both calls arrived, so the empty reply above comes from SetAutoReply(None) and not from a
    // lost call.
    EXPECT_EQ(m_bridge->m_autoReplyCalls, 2);
    // GetPicture was called twice, but the empty address starts no job.
    ASSERT_EQ(m_bridge->m_pictures.size(), 1u);
    EXPECT_EQ(m_bridge->m_pictures[0].second, "title");
    EXPECT_EQ(m_bridge->m_lastFilter, "Text|*.txt||");
}

TEST_F(ScriptHostTest, SetScriptInfoDropsTextsOver5000Bytes) {
    m_bridge->AddSession(1);
    // 5000 bytes is the longest text that is shown and 5001 the first length that is dropped.
    RunAndWait("SetScriptInfo('a' * 5000)\nSetScriptInfo('b' * 5001)\nSetScriptInfo('last')\n");
    std::vector<std::string> texts;
    for (auto& [pane, text] : m_bridge->m_status) {
        EXPECT_EQ(pane, 118);
        // Five bytes are enough to tell the two long texts apart and keep the comparison short.
        texts.push_back(text.substr(0, 5));
    }
    EXPECT_NE(std::find(texts.begin(), texts.end(), std::string(5, 'a')), texts.end());
    EXPECT_EQ(std::find(texts.begin(), texts.end(), std::string(5, 'b')), texts.end());
}

TEST_F(ScriptHostTest, GlobalsWithASyntaxErrorLeavesHooksAndRunnersOff) {
    Start("def broken(:\n");
    // The interpreter itself is up; only loading globals failed, and that alone turns hooks and
    // scripts off.
    EXPECT_TRUE(PythonHostInitialised());
    EXPECT_FALSE(PythonGlobalsLoaded());
    EXPECT_EQ(m_bridge->LastStatus(), kFailed);
    EXPECT_FALSE(ScriptingActive());
    EXPECT_FALSE(CallScriptHook("OnKeyDown", {1, 1, 1, 1}));
    RunScriptCode("SendString(1, 'x')\n", 1);
    // Checked without pumping: no script thread was started that could still be running.
    EXPECT_EQ(RunningScriptCount(), 0);
}

// The interpreter's error printer ends the process on SystemExit; a script's exit must not.
TEST_F(ScriptHostTest, SystemExitFromGlobalsOrAHookIsAScriptErrorNotTheProgramsEnd) {
    // The second option switches the log on, which this test has to read.
    Start("import sys\nsys.exit(3)\n", {true, true, "script"});
    EXPECT_TRUE(PythonHostInitialised());
    EXPECT_FALSE(PythonGlobalsLoaded());
    EXPECT_EQ(m_bridge->LastStatus(), kFailed);
    EXPECT_NE(ReadWholeFile(m_dir + "temp/python.log").find("SystemExit: 3"), std::string::npos);

    Start("import sys\ndef OnDataCome(serial):\n    sys.exit('bye')\n"
          "def OnKeyDown(serial, vk, n, flags):\n    raise SystemExit\n",
          {true, true, "script"});
    ASSERT_TRUE(ScriptingActive());
    // An exit inside a hook counts as not handled, like any other error there.
    EXPECT_FALSE(CallScriptHook("OnDataCome", {1}));
    EXPECT_FALSE(ScriptKeyDown(1, 0x41, 1, 0));
    EXPECT_TRUE(ScriptingActive()) << "the host goes on after a hook's exit";
    const std::string log = ReadWholeFile(m_dir + "temp/python.log");
    EXPECT_NE(log.find("SystemExit: bye"), std::string::npos) << log;
    EXPECT_NE(log.find("in OnKeyDown"), std::string::npos) << "reported with its traceback";
}

TEST_F(ScriptHostTest, ShippedGlobalsAndExampleScript) {
    const std::string res = std::string(VEXAL_TEST_DATA) + "/../../res/scripts/";
    // Reads the globals the program ships, so a change to that file is tested here as well.
    Start(ReadWholeFile(res + "globals.py"));
    ASSERT_TRUE(PythonGlobalsLoaded());
    std::filesystem::copy_file(res + "hello.py", m_dir + "script/hello.py");
    m_bridge->AddSession(1).SetRow(0, "  Welcome  ");
    EXPECT_FALSE(CallScriptHook("antiIdle", {1})) << "no hook: the program sends its own text";
    EXPECT_FALSE(ScriptKeyDown(1, 0x70, 1, 0));
    size_t before = m_bridge->m_status.size();
    RunScriptFile("hello.py", 1);
    ASSERT_TRUE(PumpUntil(
        [&] { return RunningScriptCount() == 0 && m_bridge->m_status.size() >= before + 2; }));
    QCoreApplication::processEvents();  // what the script's thread posted before it ended
    // The entry at before is the host's text for the start, and the next is the script's own: the
    // row without its outer spaces, with one space put in front.
    EXPECT_EQ(m_bridge->m_status[before + 1].second, " Welcome");
    // The script's own last text stays in the pane: no " 完成" over it.
    EXPECT_EQ(m_bridge->m_status.size(), before + 2) << m_bridge->LastStatus();
    EXPECT_EQ(m_bridge->LastStatus(), " Welcome");
}

TEST_F(ScriptHostTest, GlobalsMayCallTheModuleWhileItLoads) {
    // Both calls run during the import, when the bridge has no session yet, so COUNT is 0. The
    // hook then returns (True,), which eats the key only if both values were right.
    Start("from Vexal import *\nHOME = GetWorkDir()\nCOUNT = GetSessionNum()\n"
          "def OnKeyDown(s, k, r, f):\n    return (HOME.endswith('/') and COUNT == 0,)\n");
    ASSERT_TRUE(PythonGlobalsLoaded());
    EXPECT_TRUE(ScriptKeyDown(1, 0x41, 1, 0));
}

TEST_F(ScriptHostTest, ReinitialisingTakesTheNewScriptFolderAndLogSetting) {
    std::filesystem::create_directories(m_dir + "other");
    WriteFile(m_dir + "other/globals.py",
              "def OnKeyDown(s, k, r, f):\n    print('other', k)\n    return (1,)\n");
    m_bridge->SetOptions({true, true, "other"});
    ReinitPythonHost();
    ASSERT_TRUE(PythonGlobalsLoaded());
    EXPECT_TRUE(ScriptKeyDown(1, 0x41, 1, 0)) << "globals came from the new folder";
    // What a hook prints goes to the log: key 0x41 is 65.
    EXPECT_NE(ReadWholeFile(m_dir + "temp/python.log").find("other 65"), std::string::npos);
    m_bridge->SetOptions({true, false, "script"});
    ReinitPythonHost();
    EXPECT_FALSE(ScriptKeyDown(1, 0x41, 1, 0))
        << "back to the first folder, whose hook does not eat 'A'";
}

TEST_F(ScriptHostTest, EnablePythonOffAnswersEveryHookAtOnce) {
    ScriptHostOptions off;
    off.enablePython = false;
    // The host is not re-initialised here; the switch counts from the next call on.
    m_bridge->SetOptions(off);
    EXPECT_FALSE(ScriptingActive());
    // The loaded globals would eat 0x70, so the false answer comes from the switch.
    EXPECT_FALSE(ScriptKeyDown(1, 0x70, 1, 0));
}

TEST_F(ScriptHostTest, ReinitialisingWakesAWaitingScriptAndReimportsGlobals) {
    CTestSession& s = m_bridge->AddSession(1);
    s.SetRow(0, "row");
    // The script waits inside a module call: this thread does not run its event loop.
    RunScriptCode("w = GetWorkDir()\n"
                  "try:\n"
                  "    GetText(1, 0)\n"
                  "    r = 'answered'\n"
                  "except RuntimeError:\n"
                  "    r = 'raised'\n"
                  "open(w + 'result.txt', 'w').write(r)\n",
                  1);
    // Pumping here would answer GetText and the script would write 'answered'. The wait leaves the
    // call open, so the re-initialise meets a script that is truly waiting.
    ASSERT_TRUE(WaitWithoutEvents([] { return ScriptCallsWaitingForUi() == 1; }));
    WriteFile(m_dir + "script/globals.py",
              "from Vexal import *\ndef OnKeyDown(s, k, r, f):\n    return (2,)\n");
    ReinitPythonHost();
    ASSERT_TRUE(PumpUntil([] { return !PythonHostRestarting(); }));
    EXPECT_EQ(RunningScriptCount(), 0);
    // The open call ended with RuntimeError in the script instead of hanging, and the script could
    // still write its file.
    EXPECT_EQ(ReadWholeFile(m_dir + "result.txt"), "raised");
    EXPECT_TRUE(PythonGlobalsLoaded());
    EXPECT_TRUE(ScriptKeyDown(1, 0x41, 1, 0)) << "the new globals answers";
    RunAndWait("SendString(1, 'after')\n");
    // The bridge and its session outlive a re-initialise, so the reference s is still good here.
    EXPECT_EQ(s.m_sent, std::vector<std::string>{"after"});
}

// A script that takes SystemExit for nothing while the host is re-initialised: the program goes
// on serving its event loop meanwhile, and after the stop time the host starts again with the
// new globals, the script left running gated.
TEST_F(ScriptHostTest, ReinitialisingWaitsForStubbornScriptsFromTheEventLoop) {
    SetScriptStopTimeout(600);
    // Runs for 3 seconds by its own clock: longer than the stop time of 600 ms, so it is still
    // there after the restart, and shorter than the 5 seconds Stop gives it to end.
    RunScriptCode("import time\n"
                  "end = time.monotonic() + 3\n"
                  "while time.monotonic() < end:\n"
                  "    try:\n"
                  "        time.sleep(0.02)\n"
                  "    except SystemExit:\n"
                  "        pass\n",
                  1);
    ASSERT_TRUE(PumpUntil([] { return RunningScriptCount() == 1; }));
    WriteFile(m_dir + "script/globals.py",
              "from Vexal import *\ndef OnKeyDown(s, k, r, f):\n    return (2,)\n");
    int ticks = 0;
    QTimer tick;
    // Ticks count only while the host is restarting. If the re-initialise blocked this thread, the
    // timer could not fire and the count would stay 0.
    QObject::connect(&tick, &QTimer::timeout, [&] { ticks += PythonHostRestarting() ? 1 : 0; });
    tick.start(10);
    ReinitPythonHost();
    EXPECT_TRUE(PythonHostRestarting());
    EXPECT_FALSE(ScriptKeyDown(1, 0x41, 1, 0)) << "no hook runs while the scripts stop";
    ASSERT_TRUE(PumpUntil([] { return !PythonHostRestarting(); }));
    EXPECT_GT(ticks, 0) << "the event loop ran while the script was stopping";
    EXPECT_EQ(RunningScriptCount(), 1) << "the stubborn script is still running";
    EXPECT_TRUE(ScriptKeyDown(1, 0x41, 1, 0)) << "the new globals answers";
    // The stop time belongs to the host and not to the fixture, so it is set again for the tests
    // that follow.
    SetScriptStopTimeout(2000);
}

// Python code on the user-interface thread that never returns: an endless loop, a long sleep,
// a loop that swallows every exception, and `globals` whose import never ends. Each is stopped
// at its time limit, the hook stays off until `globals` is loaded again and the other hooks
// still answer; a re-initialise turns it on again.
TEST_F(ScriptHostTest, HooksThatNeverReturnAreStoppedAtTheirTimeLimit) {
    // The limit holds for the whole program; the destructor sets it to 5000 again even when an
    // assertion leaves the test early.
    struct Restore {
        ~Restore() { SetScriptHookTimeLimit(5000); }
    } restore;
    // Set before Start, because loading globals is bound by a limit as well.
    SetScriptHookTimeLimit(300);
    Start(R"PY(
import time
def OnDataCome(*args):
    while True:
        pass
def OnKeyDown(serial, vk, repeat, flags):
    time.sleep(30)
    return (1,)
def OnTimer(*args):
    while True:
        try:
            while True:
                pass
        except BaseException:
            pass
        finally:
            pass
def OnGetStatus(serial):
    return (7, 1)
)PY");
    ASSERT_TRUE(ScriptingActive());
    const char* const stuck[] = {"OnDataCome", "OnKeyDown", "OnTimer"};
    for (const char* name : stuck) {
        QElapsedTimer clock;
        clock.start();
        // Four arguments fit OnKeyDown; the other two hooks take any number.
        EXPECT_FALSE(CallScriptHook(name, {1, 0x41, 1, 0})) << name;
        // A wide bound for slow machines, yet well below the 30 seconds OnKeyDown would sleep if
        // it were not stopped.
        EXPECT_LT(clock.elapsed(), 10000) << name;
        EXPECT_EQ(m_bridge->LastStatus().rfind(std::string(kErrorPrefix) + name + " ", 0), 0u)
            << m_bridge->LastStatus();
        clock.restart();
        EXPECT_FALSE(CallScriptHook(name, {1, 0x41, 1, 0})) << name;
        // Less than the limit of 300 ms: the second call returned without running the hook up to
        // its limit again.
        EXPECT_LT(clock.elapsed(), 200) << name << " is off after its stop";
    }
    int state = 0, subState = 0;
    ScriptGetStatus(1, state, subState);
    EXPECT_EQ(state, 7) << "the other hooks still answer";

    ReinitPythonHost();
    ASSERT_TRUE(PumpUntil([] { return !PythonHostRestarting(); }));
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(CallScriptHook("OnDataCome", {1}));
    // The loop has to run into its limit of 300 ms again; an early return would mean the hook is
    // still off. The 50 ms less leave room for timing.
    EXPECT_GE(clock.elapsed(), 250) << "called again after the re-initialise";

    // Here the import itself loops. It is stopped too, and the host reports it like any other
    // globals that failed to load.
    Start("while True:\n    pass\n");
    EXPECT_TRUE(PythonHostInitialised());
    EXPECT_FALSE(PythonGlobalsLoaded());
    EXPECT_EQ(m_bridge->LastStatus(), kFailed);
}

// A hook's file dialog: the user's time there does not count against the hook's limit, and a
// hook that fires meanwhile (the dialog runs an event loop) runs and answers.
TEST_F(ScriptHostTest, HookTimeAtItsFileDialogIsNotCountedAndHooksRunMeanwhile) {
    struct Restore {
        ~Restore() { SetScriptHookTimeLimit(5000); }
    } restore;
    SetScriptHookTimeLimit(300);
    Start(R"PY(
from Vexal import *
def OnDataCome(serial):
    SendString(serial, GetFilePath())
def OnKeyDown(serial, vk, repeat, flags):
    SendString(serial, 'key')
    return (1,)
)PY");
    CTestSession& s = m_bridge->AddSession(1);
    m_bridge->m_chosenFile = "/tmp/chosen.txt";
    bool keyEaten = false;
    // Runs inside ChooseFile, and so in the middle of OnDataCome: the key hook is called while the
    // first hook has not yet returned.
    m_bridge->m_whileChoosing = [&] {
        keyEaten = ScriptKeyDown(1, 0x41, 1, 0);
        std::this_thread::sleep_for(
            std::chrono::milliseconds(2500));  // past the limit and the grace
    };
    // The hook returns None, so false is expected even when all went well. Whether it was stopped
    // shows in the sent texts and the status.
    EXPECT_FALSE(CallScriptHook("OnDataCome", {1}));
    EXPECT_TRUE(keyEaten);
    // The inner hook sends first, because the outer one gets its file name only after the dialog
    // has returned.
    EXPECT_EQ(s.m_sent, (std::vector<std::string>{"key", "/tmp/chosen.txt"}));
    EXPECT_EQ(m_bridge->LastStatus().find("OnDataCome"), std::string::npos)
        << m_bridge->LastStatus();
}

// A termination request while a hook loops (what the SIGTERM handler calls, from another
// thread here) stops the hook at once, however long its limit.
TEST_F(ScriptHostTest, TerminationRequestStopsALoopingHook) {
    Start("def OnDataCome(serial):\n    while True:\n        pass\n");
    std::atomic<bool> returned{false};
    // Asks again every 50 ms until the hook has returned, since a single request might come before
    // the hook is running.
    std::thread requester([&] {
        while (!returned.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            InterruptScriptsForExit();
        }
    });
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(CallScriptHook("OnDataCome", {1}));
    // Must be set before the join, or the requester would go on asking and the join would not
    // return.
    returned.store(true);
    requester.join();
    // The bound lies below the 5000 ms limit, so the request ended the loop and not the time
    // limit.
    EXPECT_LT(clock.elapsed(), 4000) << "sooner than the hook's own limit";
    // The request stops only the running code; scripting itself stays on.
    EXPECT_TRUE(ScriptingActive());
}

}  // namespace
