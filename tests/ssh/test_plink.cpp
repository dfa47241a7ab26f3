/*
 * Tests the plink support from the inside out. First come the parts that work on plain text: the
 * saved-session text, the disconnect and fatal-line readers, and the log-in prompts. Then
 * CPlinkProcess runs a shell stub, and after that the real plink against an sshd on loopback.
 * Process tests share one path: Start launches the child, WM_PLINK_DATA messages reach a
 * Collector, and the Collector pulls the text with TakeOutput, so its waits have to pump the Qt
 * event loop. The sshd tests also share one server and one store of accepted host keys, so what
 * one test accepts changes what later ones are asked.
 */
#include "session/ssh/Plink.h"

#include "SshdServer.h"
#include "../net/NetTestKit.h"
#include "../net/PeerProcess.h"
#include "tests/lib/TestApp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

TEST(PlinkSession, FormatsKeysAndProxy) {
    PlinkSessionValues v;
    v.host = "bbs.example.org";
    v.port = 2222;
    v.termType = "xterm";
    v.user = "guest";
    v.termWidth = 100;
    v.termHeight = 30;
    std::string text, bad;
    ASSERT_TRUE(FormatPlinkSession(v, text, bad));
    // The whole text is compared, so the order of the keys is pinned as well. With no proxy set,
    // no proxy key appears.
    EXPECT_EQ(text, "HostName=bbs.example.org\nProtocol=ssh\nPortNumber=2222\nTerminalType=xterm\n"
                    "UserName=guest\nUserNameFromEnvironment=0\nTermWidth=100\nTermHeight=30\n");

    // The same text is reused on purpose: it still holds "UserName=guest", so finding no
    // "UserName=" later shows that the second call replaces the text instead of appending.
    // "UserNameFromEnvironment=" and "ProxyUsername=" do not match that search.
    v.user.clear();
    v.proxyType = 3;
    v.proxyHost = "127.0.0.1";
    v.proxyPort = 1080;
    v.proxyUser = "u";
    v.proxyPassword = "p";
    ASSERT_TRUE(FormatPlinkSession(v, text, bad));
    EXPECT_EQ(text.find("UserName="), std::string::npos);
    // Site type 3 is written as method 2. ProxyLocalhost=1 matters because plink otherwise
    // connects directly to a loopback host, and the proxy test below has its sshd on 127.0.0.1.
    EXPECT_NE(text.find("ProxyMethod=2\nProxyUsername=u\nProxyPassword=p\nProxyLocalhost=1\n"),
              std::string::npos);
}

// The session text is one "Key=value" per line, so a line break inside a value would begin a key
// of its own. Such a value is refused, not cleaned, and the name of the offending key comes back
// in bad.
TEST(PlinkSession, RefusesValuesThatWouldAddKeys) {
    struct Case {
        const char* field;
        // A pointer to member lets one loop plant the bad value in a different field for each
        // case.
        std::string PlinkSessionValues::*member;
        // A std::string, because a value may hold a NUL: the TerminalType case gives its length,
        // 4, since a plain literal would stop at the harmless "vt".
        std::string value;
    } cases[] = {
        {"HostName", &PlinkSessionValues::host, "h\nProxyTelnetCommand=rm -rf ~"},
        {"UserName", &PlinkSessionValues::user, "a\rb"},
        {"TerminalType", &PlinkSessionValues::termType, std::string("vt\0x", 4)},
    };
    for (const auto& c : cases) {
        PlinkSessionValues v;
        v.host = "h";
        v.*c.member = c.value;
        // Filled beforehand to show that a refused call leaves the caller's text as it was.
        std::string text = "untouched", bad;
        EXPECT_FALSE(FormatPlinkSession(v, text, bad)) << c.field;
        EXPECT_EQ(bad, c.field);
        EXPECT_EQ(text, "untouched");
    }
    // The proxy password is tried apart from the table because it needs a proxy type set as well.
    PlinkSessionValues v;
    v.host = "h";
    v.proxyType = 4;
    v.proxyPassword = "x\ny";
    std::string text, bad;
    EXPECT_FALSE(FormatPlinkSession(v, text, bad));
    EXPECT_EQ(bad, "ProxyPassword");
}

// The site's numbering is not plink's, so a type cannot be written through unchanged: 1 becomes 4,
// while 2, 3 and 4 each move down by one. An unknown type such as 9 gives the same 0 as type 0.
TEST(PlinkSession, ProxyMethods) {
    EXPECT_EQ(PlinkProxyMethod(0), 0);
    EXPECT_EQ(PlinkProxyMethod(1), 4);
    EXPECT_EQ(PlinkProxyMethod(2), 1);
    EXPECT_EQ(PlinkProxyMethod(3), 2);
    EXPECT_EQ(PlinkProxyMethod(4), 3);
    EXPECT_EQ(PlinkProxyMethod(9), 0);
}

// "logout" counts as an end only with the bbs flag set and nothing after its line end. "FATAL
// ERROR:" counts with or without the flag, but it must begin a line: after the "Sent username"
// line it ends the session, in the middle of a line it does not.
TEST(PlinkDisconnect, Texts) {
    struct Case {
        std::string text;
        bool bbs;
        bool ends;
    } cases[] = {
        {"logout\r\n", true, true},
        {"logout\r\n", false, false},
        {"logout\r\nmore", true, false},
        {"FATAL ERROR: Network error: Connection refused\r\n", false, true},
        {"FATAL ERROR: Server unexpectedly closed network connection\r\n", true, true},
        {"FATAL ERROR: Remote side unexpectedly closed network connection\r\n", true, true},
        {"Server sent disconnect message\r\n", true, true},
        {"Sent username \"bbs\"\r\nFATAL ERROR: Network error\r\n", true, true},
        {"Sent username \"bbs\"\r\nWelcome\r\n", true, false},
        {"the FATAL ERROR: inside a line", true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsPlinkDisconnect(c.text.data(), c.text.size(), c.bbs), c.ends) << c.text;
}

// plink's fatal error, however its pieces arrive: the line ends at its line end, the reason is
// what stands between, in printable ASCII and at most 50 characters.
TEST(PlinkFatalLine, ReasonOverPiecesOfOutput) {
    const std::string longReason(80, 'x');
    struct Case {
        std::vector<std::string> chunks;
        // What Take must return for the piece at the same index. A carriage return alone completes
        // the line, so "refused\r" followed by "\n" gives true and then false: the end is told
        // once.
        std::vector<bool> ends;
        std::string reason;
    } cases[] = {
        {{"FATAL ERROR: Connection refused\r\n"}, {true}, "Connection refused"},
        {{"FATAL ERROR", ": ", "Connection refused", "\r\n"},
         {false, false, false, true},
         "Connection refused"},
        {{"FATAL ERR", "OR: Connection refused\r", "\n"},
         {false, true, false},
         "Connection refused"},
        {{"Store key in cache? ",
          "Access denied\r\nFATAL ERROR: No supported authentication methods\n"},
         {false, true},
         "No supported authentication methods"},
        {{"FATAL ERROR: Host \x1b[1mgone\x07\r\n"}, {true}, "Host [1mgone"},
        {{"FATAL ERROR: " + longReason + "\n"}, {true}, std::string(50, 'x')},
        {{"Connection refused\r\n"}, {false}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chunks.front());
        // A new reader for each case, since it carries unfinished text from one Take to the next.
        CPlinkFatalLine line;
        for (std::size_t i = 0; i < c.chunks.size(); ++i)
            EXPECT_EQ(line.Take(c.chunks[i]), c.ends[i]) << i;
        // No case may leave a line half read, including the last one, which has no fatal error and
        // so an empty reason.
        EXPECT_FALSE(line.Open());
        // Only the control bytes themselves are dropped: from "\x1b[1mgone\x07" the escape and the
        // bell go, and "[1mgone" stays.
        EXPECT_EQ(line.Reason(), c.reason);
    }
}

TEST(PlinkLogin, PromptsAnsweredFromSiteThenDialog) {
    CPlinkLogin login;
    login.m_user = "bbs";
    login.m_password = "bbs";
    int asked = 0;
    // The asker stands in for the account dialog: it changes the name and password in place, and
    // its return value says how the dialog ended. 0 means the values are to be used.
    CPlinkLogin::Asker ask = [&](std::string&, std::string& pw, int&) {
        ++asked;
        pw = "second";
        return 0;
    };
    const std::string flag = "\xc9\xcf\xb4\xce\xc1\xac\xcf\xdf\xca\xb1\xbc\xe4";  // GBK marker
    using A = CPlinkLogin::Action;
    EXPECT_EQ(login.HandleChunk("bbs@host's password: ", true, flag, ask), A::SendPassword);
    EXPECT_EQ(asked, 0);  // the first prompt is answered from the site
    // The site's password has been used once, so this prompt goes to the asker, and the answer
    // replaces m_password. The prompt is recognised although other text precedes it in the chunk.
    EXPECT_EQ(login.HandleChunk("Access denied\r\nbbs@host's password: ", true, flag, ask),
              A::SendPassword);
    EXPECT_EQ(asked, 1);  // a second prompt asks the user
    EXPECT_EQ(login.m_password, "second");
    EXPECT_EQ(login.HandleChunk("Pass: ", true, flag, ask), A::None);  // 6 bytes: not watched
    // The marker is found anywhere in the chunk, here after "xx". It ends the prompt watching, so
    // the next line's "password: " from the host gets no password.
    EXPECT_EQ(login.HandleChunk("xx" + flag + "\r\n", true, flag, ask), A::Handled);
    EXPECT_TRUE(login.m_loggedIn);
    EXPECT_EQ(login.HandleChunk("root's password: ", true, flag, ask), A::None);
}

TEST(PlinkLogin, LoginAsShowsDialogAndAbandonSticks) {
    CPlinkLogin login;
    int asked = 0;
    // Returning 2 with state 100 abandons the session. The login object remembers it, so the later
    // password prompt gives Close again without a call here.
    CPlinkLogin::Asker abandon = [&](std::string&, std::string&, int& state) {
        ++asked;
        state = 100;
        return 2;
    };
    using A = CPlinkLogin::Action;
    EXPECT_EQ(login.HandleChunk("login as: ", true, "Last login:", abandon), A::Close);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(login.HandleChunk("user@h's password: ", true, "Last login:", abandon), A::Close);
    EXPECT_EQ(asked, 1);  // abandoned: never asked again in this session

    CPlinkLogin named;
    CPlinkLogin::Asker give = [&](std::string& user, std::string& pw, int&) {
        user = "guest";
        pw = "pw";
        return 0;
    };
    EXPECT_EQ(named.HandleChunk("login as: ", false, "Last login:", give), A::SendUser);
    EXPECT_EQ(named.m_user, "guest");
    // Returning 1 is a plain cancel: the prompt counts as handled, with neither a name sent nor
    // the session closed, unlike the abandon case above.
    CPlinkLogin::Asker cancel = [](std::string&, std::string&, int&) { return 1; };
    CPlinkLogin other;
    EXPECT_EQ(other.HandleChunk("login as: ", false, "Last login:", cancel), A::Handled);
}

TEST(PlinkLogin, OwnMessagesGetCarriageReturnsUntilLoggedIn) {
    CPlinkLogin login;
    // A bare line feed gains a carriage return, and an existing "\r\n" is not doubled.
    EXPECT_EQ(login.ShowableText("a\nb\r\nc\n"), "a\r\nb\r\nc\r\n");
    EXPECT_EQ(login.ShowableText("\x1b[1mA\nB"), "\x1b[1mA\nB");  // the host's own screen
    login.m_loggedIn = true;
    EXPECT_EQ(login.ShowableText("a\nb"), "a\nb");
}

// ---- against a real sshd on loopback --------------------------------------------------------

struct Collector : QObject, CMsgTarget {
    // Must be set before messages are delivered, because the handler fetches the output through
    // it.
    CPlinkProcess* process = nullptr;
    std::string output;
    // Set by the end message and not reset, so a Collector serves one run of one process.
    bool ended = false;
    LRESULT OnMessage(UINT msg, WPARAM w, LPARAM) override {
        if (msg != WM_PLINK_DATA) return 0;
        // The message carries no text: zero in w says output is waiting to be taken, any other
        // value that the process has ended.
        if (w == 0)
            output += process->TakeOutput();
        else
            ended = true;
        return 0;
    }
    QObject* MsgObject() override { return this; }
    // Searches from the given offset, so that a caller can wait for a second copy of text already
    // received. Events are pumped meanwhile, as output arrives through them.
    bool WaitFor(const std::string& text, int ms = 15000, std::size_t from = 0) {
        QElapsedTimer t;
        t.start();
        while (output.find(text, from) == std::string::npos && t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Searched once more, so text that came with the last pumping counts even when the time is
        // up.
        return output.find(text, from) != std::string::npos;
    }
    bool WaitEnded(int ms = 15000) {
        QElapsedTimer t;
        t.start();
        while (!ended && t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return ended;
    }
};

// A stand-in for plink that ignores SIGTERM (as does all it starts) and reads its input only once
// the test lets it: a million bytes typed meanwhile are queued, never dropped, and reach it in
// full. Stop does not wait for it: it is killed and reaped from the event loop afterwards.
TEST(PlinkProcess, NeitherAWriteNorStopWaitsForPlink) {
    App();
    const fs::path dir =
        fs::temp_directory_path() / ("vexal-plink-stub-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The file has to be called "plink": ChildNamed below looks for a direct child with that
    // process name.
    const std::string stub = (dir / "plink").string();
    // The stream is a temporary, so the script is flushed and closed at the end of this statement;
    // a file still open for writing could not be executed. The stub waits for "go" in $PUTTYDIR,
    // which is the session folder given to Start. Its last sleep keeps it alive until Stop.
    std::ofstream(stub) << "#!/bin/sh\ntrap '' TERM\necho ready\n"
                           "while [ ! -e \"$PUTTYDIR/go\" ]; do sleep 0.05; done\n"
                           "head -c 1000000 | wc -c\nsleep 600\n";
    fs::permissions(stub, fs::perms::owner_all);
    CPlinkProcess plink;
    Collector out;
    out.process = &plink;
    std::string error;
    const std::string folder = (dir / "session").string();
    ASSERT_TRUE(plink.Start(stub, folder, "", PlinkSessionValues{}, &out, error)) << error;
    ASSERT_TRUE(out.WaitFor("ready"));
    // Ten writes of 100,000 bytes make the 1,000,000 that the stub counts, so a single lost byte
    // would leave "head" waiting and the count unprinted.
    const std::string typed(100000, 'x');
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(plink.Write(typed.data(), typed.size())) << "write " << i;
    std::ofstream(folder + "/go") << "";
    EXPECT_TRUE(out.WaitFor("1000000")) << out.output;

    // Looked up before Stop, while the child is sure to be there; the checks after Stop need its
    // id.
    const pid_t pid = ChildNamed("plink");
    ASSERT_GT(pid, 0);
    plink.Stop();
    EXPECT_EQ(CPlinkProcess::LingeringCount(), 1u)
        << "a plink that ignores SIGTERM is left to the reaper";
    // Signal 0 delivers nothing and merely tests that the process exists: Stop has returned while
    // the stub still lives.
    EXPECT_EQ(::kill(pid, 0), 0);
    QElapsedTimer t;
    t.start();
    while (CPlinkProcess::LingeringCount() > 0 && t.elapsed() < 15000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(CPlinkProcess::LingeringCount(), 0u);
    // A zombie would still answer signal 0 with success, so the failure shows that the child was
    // reaped as well as killed.
    EXPECT_NE(::kill(pid, 0), 0) << "killed and reaped: no zombie left";
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// One sshd serves the whole suite, while each test gets its own plink, collector and session
// folder. A server that cannot start skips the tests instead of failing them.
class SshdPeer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        App();
        s_sshd = new SshdServer;
        s_up = s_sshd->Start("plink", "vexalssh", "Secret\\1", TestsDir() + "/ssh/login_host.py");
        s_dir = s_sshd->Dir();
        s_port = s_sshd->Port();
    }
    static void TearDownTestSuite() {
        // The destructor ends sshd and removes its folder, and with it the session folders and
        // host keys that the tests put there.
        delete s_sshd;
        s_sshd = nullptr;
    }
    void SetUp() override {
        if (!s_up) GTEST_SKIP() << "sshd test peer could not start (needs root and openssh-server)";
        // The counter gives each test a folder of its own ("win1", "win2"), so no saved session is
        // shared between tests.
        m_folder = (s_dir / ("win" + std::to_string(++s_window))).string();
        m_collect.process = &m_plink;
    }
    PlinkSessionValues Values(const std::string& user) {
        PlinkSessionValues v;
        v.host = "127.0.0.1";
        v.port = s_port;
        v.user = user;
        v.termType = "xterm";
        v.termWidth = 100;
        v.termHeight = 30;
        return v;
    }
    bool Send(const std::string& s) { return m_plink.Write(s.data(), s.size()); }

    static inline SshdServer* s_sshd = nullptr;
    static inline fs::path s_dir;
    static inline int s_port = 0;
    static inline bool s_up = false;
    static inline int s_window = 0;
    std::string m_folder;
    CPlinkProcess m_plink;
    Collector m_collect;
};

TEST_F(SshdPeer, HostKeyQuestionGoesToTheUserThenLogsIn) {
    // The other tests accept the key into this same place. This one requires the question to
    // appear, so it has to run before them.
    std::string hostKeys = (s_dir / "known").string();
    std::string error;
    ASSERT_TRUE(m_plink.Start("plink", m_folder, hostKeys, Values("vexalssh"), &m_collect, error))
        << error;
    struct stat st {};
    // Checked while plink runs, because the folder is gone after Stop. The file can hold a proxy
    // password, hence access for the owner alone.
    ASSERT_EQ(::stat((m_folder + "/sessions/VexalSession").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_TRUE(m_collect.WaitFor("Store key in cache?")) << m_collect.output;
    Send("y\r");  // the user's answer, typed in the window
    ASSERT_TRUE(m_collect.WaitFor("'s password: ")) << m_collect.output;
    Send("Secret\\1\n");
    ASSERT_TRUE(m_collect.WaitFor("\xc9\xcf\xb4\xce\xc1\xac\xcf\xdf\xca\xb1\xbc\xe4"))
        << m_collect.output;
    // Rows come first: the 30 by 100 set in Values has reached the remote terminal.
    EXPECT_TRUE(m_collect.WaitFor("size:30 100")) << m_collect.output;
    EXPECT_TRUE(m_collect.WaitFor("term:xterm")) << m_collect.output;
    Send("hello\r");
    EXPECT_TRUE(m_collect.WaitFor("echo:hello"));
    Send("bye\r");
    EXPECT_TRUE(m_collect.WaitFor("logout\r\n"));
    EXPECT_TRUE(m_collect.WaitEnded());
    m_plink.Stop();
    EXPECT_FALSE(fs::exists(m_folder)) << "the saved session must not outlive the session";
    // The accepted key is kept: the next window is not asked again.
    CPlinkProcess again;
    Collector second;
    second.process = &again;
    ASSERT_TRUE(again.Start("plink", m_folder + "b", hostKeys, Values("vexalssh"), &second, error));
    ASSERT_TRUE(second.WaitFor("'s password: ")) << second.output;
    // The password prompt comes after the host-key check, so having reached it without the
    // question proves the key was known.
    EXPECT_EQ(second.output.find("Store key in cache?"), std::string::npos);
    again.Stop();
}

TEST_F(SshdPeer, WrongPasswordPromptsAgainAndUnreachableHostEnds) {
    std::string hostKeys = (s_dir / "known").string();
    std::string error;
    ASSERT_TRUE(m_plink.Start("plink", m_folder, hostKeys, Values("vexalssh"), &m_collect, error));
    // The question comes only if no earlier test has accepted the key, so its absence after three
    // seconds is no failure.
    if (m_collect.WaitFor("Store key in cache?", 3000)) Send("y\r");
    ASSERT_TRUE(m_collect.WaitFor("'s password: ")) << m_collect.output;
    // The output already holds one password prompt. Without this offset the wait below would find
    // that one and succeed at once.
    std::size_t first = m_collect.output.size();
    Send("wrong\n");
    EXPECT_TRUE(m_collect.WaitFor("Access denied", 15000, first));
    EXPECT_TRUE(m_collect.WaitFor("'s password: ", 15000, first)) << m_collect.output;
    m_plink.Stop();

    CPlinkProcess dead;
    Collector out;
    out.process = &dead;
    PlinkSessionValues v = Values("x");
    v.port = FreeLoopbackPort();  // nobody listens here
    // Start succeeds even though nothing listens: it reports that plink was launched, and the
    // refused connection shows up later as output and an end message.
    ASSERT_TRUE(dead.Start("plink", m_folder + "c", "", v, &out, error));
    ASSERT_TRUE(out.WaitEnded());
    EXPECT_TRUE(IsPlinkDisconnect(out.output.data(), out.output.size(), true)) << out.output;
}

TEST_F(SshdPeer, ThroughSocks5AndHttpProxies) {
    const QString peers = QString::fromStdString(TestsDir() + "/peers/");
    struct Proxy {
        int type;
        QString script;
        QStringList args;
    };
    const int socksPort = nettest::FreePort(), httpPort = nettest::FreePort();
    const QString tmp = QString::fromStdString(s_dir.string());
    const Proxy proxies[] = {
        {3,
         "danted-peer.sh",
         {"username", QString::number(socksPort), tmp + "/dante", "vexalsshproxy", "SockPw1"}},
        {4,
         "tinyproxy-peer.sh",
         {QString::number(httpPort), tmp + "/tinyproxy", "vexalhttp", "HttpPw1"}},
    };
    for (const Proxy& p : proxies) {
        SCOPED_TRACE(p.script.toStdString());
        nettest::PeerProcess peer(peers + p.script, p.args, 60);
        const int port = p.type == 3 ? socksPort : httpPort;
        std::string why;
        // A proxy that does not come up fails the test, but the loop goes on so that the other one
        // is still tried.
        if (!peer.WaitListening(port, why)) {
            ADD_FAILURE() << "proxy peer did not start: " << why;
            continue;
        }
        PlinkSessionValues v = Values("vexalssh");
        v.proxyType = p.type;
        v.proxyHost = "127.0.0.1";
        v.proxyPort = port;
        v.proxyUser = p.type == 3 ? "vexalsshproxy" : "vexalhttp";
        v.proxyPassword = p.type == 3 ? "SockPw1" : "HttpPw1";
        CPlinkProcess plink;
        Collector out;
        out.process = &plink;
        std::string error;
        const std::string folder = m_folder + "-" + std::to_string(p.type);
        ASSERT_TRUE(plink.Start("plink", folder, (s_dir / "known").string(), v, &out, error))
            << error;
        if (out.WaitFor("Store key in cache?", 5000)) plink.Write("y\r", 2);
        ASSERT_TRUE(out.WaitFor("'s password: ")) << out.output;
        // Nine bytes: the eight of the password, whose backslash is escaped here, and the line
        // feed.
        plink.Write("Secret\\1\n", 9);
        EXPECT_TRUE(out.WaitFor("term:xterm")) << out.output;
        plink.Stop();

        // The proxy is really in the way: with a wrong proxy password plink never gets through.
        v.proxyPassword = "wrong";
        CPlinkProcess refused;
        Collector no;
        no.process = &refused;
        ASSERT_TRUE(
            refused.Start("plink", folder + "x", (s_dir / "known").string(), v, &no, error));
        // plink has to end by itself, and without sshd's password prompt, which could appear only
        // if the proxy had let the connection through.
        EXPECT_TRUE(no.WaitEnded()) << no.output;
        EXPECT_EQ(no.output.find("'s password: "), std::string::npos) << no.output;
        refused.Stop();
    }
    std::system((TestsDir() + "/peers/danted-peer.sh cleanup vexalsshproxy").c_str());
}

TEST_F(SshdPeer, MissingProgramIsAStartFailure) {
    std::string error;
    // Unlike an unreachable host, a program that cannot be run is reported by Start itself, with a
    // reason in error, and no session folder is left behind.
    EXPECT_FALSE(m_plink.Start("/nonexistent/plink", m_folder, "", Values("a"), &m_collect, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(m_plink.IsRunning());
    EXPECT_FALSE(fs::exists(m_folder));
}

}  // namespace
