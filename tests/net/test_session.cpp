// A whole session driven without a window against scripted peers on loopback: direct,
// resolved and IPv6 connects, telnet answers on the wire, the screen in the emulator, sends,
// host close with and without the report, capture files and the packet log, and the proxy
// dialogues (telnet proxy, SOCKS4, SOCKS5, HTTP CONNECT) with their failures.
#include "LookUpWatch.h"
#include "NetTestKit.h"

#include "session/core/ProgramPaths.h"
#include "session/core/TextHelpers.h"
#include "tests/lib/WholeFile.h"

#include <QTemporaryDir>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

using namespace nettest;
using namespace telnet;

namespace {

// Returns the permission bits, or 0 when stat fails, so 0 also serves as "not there yet" and the
// packet log test polls on it. stat follows links: for a link this is the mode of its target.
mode_t FileMode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// Compares whole entries, so a pane text or event that merely contains s does not count.
bool Contains(const std::vector<std::string>& list, const std::string& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

// Gives each test its own program folder and checks after the test body that no name was looked up
// on the main thread meanwhile. The peers and sessions are locals of the test bodies, so they are
// gone before TearDown runs and before the folder is removed.
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        ASSERT_TRUE(m_home.isValid());
        // QTemporaryDir::path() has no trailing slash, so one is added here. The variable is
        // global and keeps this value after the test, until the next SetUp replaces it.
        g_programDir = m_home.path().toStdString() + "/";
        // The counter is not reset between tests; this baseline lets TearDown judge this test
        // alone.
        m_mainThreadLookUps = lookupwatch::OnMainThread();
    }
    void TearDown() override {
        EXPECT_EQ(lookupwatch::OnMainThread(), m_mainThreadLookUps)
            << "a name was looked up on the UI thread";
    }
    // Removed with all its contents when the fixture is destroyed, so captures and victim files
    // need no clean-up of their own.
    QTemporaryDir m_home;
    int m_mainThreadLookUps = 0;
};

}  // namespace

TEST_F(SessionTest, DirectConnectNegotiatesShowsTheScreenSendsAndReportsTheClose) {
    ScriptPeer peer;
    ASSERT_TRUE(peer.Listening());
    HeadlessSession s(100, 30);
    ASSERT_TRUE(s.Start("127.0.0.1", peer.Port()));
    // A dotted address needs no look-up, so the first pane text checked below is the connecting
    // one, not the resolving one.
    EXPECT_FALSE(s.ResolverRunning());
    ASSERT_TRUE(peer.WaitClient());
    ASSERT_TRUE(
        WaitUntil([&] { return Contains(s.m_panes, LoadLangString(CProxySock::kConnectedText)); }));
    EXPECT_EQ(s.m_panes.front(), LoadLangString(CProxySock::kConnectingText));

    // Three option requests and screen text share one write, so the session has to separate them
    // within a single chunk.
    peer.Write(Bytes({IAC, DO, TTYPE, IAC, DO, NAWS, IAC, WILL, ECHO}) + "\x1b[1;1HHello BBS");
    ASSERT_TRUE(s.WaitScreen("Hello BBS"));
    EXPECT_EQ(s.Row(0).substr(0, 9), "Hello BBS");
    // The answer to ECHO comes last, so once it is here the exact comparison below sees the
    // complete reply. In it NAWS carries width and then height as two bytes each: 100 columns are
    // 0 100, 30 rows are 0 30.
    ASSERT_TRUE(peer.WaitReceived(Bytes({IAC, DO, ECHO})));
    // One write with every answer, in order.
    EXPECT_EQ(peer.m_received, Bytes({IAC, WILL, TTYPE, IAC, WILL, NAWS, IAC, SB, NAWS, 0, 100, 0,
                                      30, IAC, SE, IAC, DO, ECHO}));
    EXPECT_EQ(s.m_connected, 1);
    EXPECT_EQ(s.m_opened, 1);
    EXPECT_TRUE(Contains(s.m_events, "OnSessionOpen"));

    // Emptied so that the equality below covers the new answer alone.
    peer.m_received.clear();
    // Set after the option was agreed, yet the answer must carry it: the type is read when the
    // host's SEND arrives, not when the session connects.
    s.m_termType = "xterm";
    peer.Write(Bytes({IAC, SB, TTYPE, SEND, IAC, SE}));
    ASSERT_TRUE(peer.WaitReceived("xterm"));
    EXPECT_EQ(peer.m_received, Bytes({IAC, SB, TTYPE, IS}) + "xterm" + Bytes({IAC, SE}));

    peer.m_received.clear();
    EXPECT_EQ(s.Send("keys\r"), 5);
    ASSERT_TRUE(peer.WaitReceived("keys\r"));
    // Raised by hand; the arrival of the next data has to bring it back to 0.
    s.m_awaitingData = 1;
    peer.Write("more");
    // The new text follows directly on the old, which also shows that the "keys" sent above were
    // not echoed locally.
    ASSERT_TRUE(s.WaitScreen("Hello BBSmore"));
    EXPECT_EQ(s.m_awaitingData, 0);

    peer.Close();
    ASSERT_TRUE(WaitUntil([&] { return s.m_closed == 1; }));
    EXPECT_EQ(s.m_connected, 0);
    EXPECT_FALSE(s.IsOpen());
    EXPECT_EQ(s.m_windowClosed, 0);
    EXPECT_EQ(s.m_status.m_state, 9);
    EXPECT_TRUE(s.ScreenHas(Gbk("与站点的连接已断开。")));
    EXPECT_TRUE(s.ScreenHas(Gbk("重新连接")));
    // Only screen data counts, with escape sequences but without telnet commands: 6 bytes of
    // cursor positioning, 9 of "Hello BBS" and 4 of "more" make 19, while the 15 bytes of telnet
    // requests are left out.
    EXPECT_EQ(s.m_bytesReceived, static_cast<int>(std::string("\x1b[1;1HHello BBSmore").size()));
}

TEST_F(SessionTest, HostCloseWithoutReportClosesTheWindow) {
    ScriptPeer peer;
    HeadlessSession s;
    // With the report off, the end of the connection must close the window as well; the direct
    // connect test above, which leaves this setting alone, expects m_windowClosed to stay 0.
    s.m_siteReport = false;
    ASSERT_TRUE(s.Start("127.0.0.1", peer.Port()));
    ASSERT_TRUE(peer.WaitClient());
    peer.Write("bye");
    // Seeing the text proves that the session has its connection up and has read from it before
    // the host closes.
    ASSERT_TRUE(s.WaitScreen("bye"));
    peer.Close();
    ASSERT_TRUE(WaitUntil([&] { return s.m_windowClosed == 1; }));
    EXPECT_EQ(s.m_closed, 1);
}

TEST_F(SessionTest, HostResetEndsTheSessionLikeAClose) {
    ScriptPeer peer;
    HeadlessSession s;
    ASSERT_TRUE(s.Start("127.0.0.1", peer.Port()));
    ASSERT_TRUE(peer.WaitClient());
    peer.Write("up");
    ASSERT_TRUE(s.WaitScreen("up"));
    peer.Reset();
    ASSERT_TRUE(WaitUntil([&] { return s.m_closed == 1; }));
    EXPECT_EQ(s.m_connected, 0);
    // The wait above ends at the first report; this pause gives a second one the time to show
    // itself.
    SettleWithoutExpecting(100);
    EXPECT_EQ(s.m_closed, 1);  // reported once
}

TEST_F(SessionTest, NeverOpenedSessionReportsZeroTime) {
    HeadlessSession s;
    // Start was not called, so there is no opening time to count from. The expected text has the
    // hours right-aligned in ten columns and the minutes in two.
    s.OnClose(0);
    EXPECT_TRUE(s.ScreenHas(Gbk("停留时间  ：") + "         0 " + Gbk("小时") + " 0" + Gbk("分")));
}

// The report box is one block of its colour: every row from its top frame to its bottom frame
// covers the same cells, the button row too, and the Chinese box closes each row with its
// right border under the frame's corner.
TEST_F(SessionTest, CloseReportBoxHasStraightEdgesOnEveryRow) {
    for (const bool english : {false, true}) {
        SCOPED_TRACE(english ? "English box" : "Chinese box");
        HeadlessSession s(80, 30);
        // The conversion is stored as its enumerator plus one; 0 selects the Chinese box in this
        // test.
        s.m_site.m_display.m_displayConversion = english ? DisplayBig5ToGb + 1 : 0;
        s.OnClose(0);
        // The first and last cell of a row that carry the box's green, (-1, -1) for none.
        const auto boxCells = [&](int row) {
            // Only the outer edges are kept: first is set once, second moves on with each green
            // cell. A gap inside the row does not change the span.
            std::pair<int, int> span{-1, -1};
            const ScreenRowView cells = s.m_emu.RowCells(row);
            for (int c = 0; c < 80; ++c) {
                if (cells[c].Bg() != 2) continue;
                if (span.first < 0) span.first = c;
                span.second = c;
            }
            return span;
        };
        // Without a box, top runs to 30 and bottom stays there too, so the height check below ends
        // the test before boxCells is asked for row 30, which does not exist.
        int top = 0;
        while (top < 30 && boxCells(top).first < 0) ++top;
        int bottom = top;
        while (bottom + 1 < 30 && boxCells(bottom + 1).first >= 0) ++bottom;
        // A difference of 6 means at least seven rows; a shorter block would be a stray stripe of
        // colour rather than the report.
        ASSERT_GE(bottom - top, 6) << s.Screen();
        const auto frame = boxCells(top);
        EXPECT_EQ(frame.second - frame.first + 1, 60) << s.Row(top);
        for (int r = top + 1; r <= bottom; ++r) {
            EXPECT_EQ(boxCells(r), frame) << "row " << r << ": " << s.Row(r);
            // The bottom row is the frame itself and ends in a corner, so it is checked for its
            // span but not for the vertical border.
            if (!english && r < bottom) {
                // The border character is two bytes in GBK and covers two cells, so it starts one
                // cell before the last green one. In a box over cells 10 to 69 it would be at 68
                // and 69.
                EXPECT_EQ(s.Row(r).substr(static_cast<std::size_t>(frame.second - 1), 2), Gbk("║"))
                    << s.Row(r);
            }
        }
    }
}

namespace {

// Stands in for the view's window: gets WM_RESOLVE_DONE and acts as the view's handler does.
class ResolveTarget : public QObject, public CMsgTarget {
public:
    explicit ResolveTarget(CProxySock& sock) : m_sock(sock) {}
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM) override {
        // Recorded before it is acted on, so tests can count deliveries whatever the handler does
        // with them.
        m_messages.push_back(msg);
        if (msg == WM_RESOLVE_DONE) m_sock.HandleResolveDone(wParam);
        return 0;
    }
    QObject* MsgObject() override { return this; }
    std::vector<UINT> m_messages;

private:
    // Not owned. The test that closes a session during a look-up destroys the session before this
    // object, and from then on a delivered WM_RESOLVE_DONE would use freed memory.
    CProxySock& m_sock;
};

}  // namespace

TEST_F(SessionTest, HostNameGoesThroughTheResolverOnceThenConnectsToTheAddress) {
    ScriptPeer peer;
    HeadlessSession s;
    ResolveTarget view(s);
    // Has to be in place before Start, because the answer of the look-up is delivered to this
    // target.
    s.m_notifyWnd = &view;
    ASSERT_TRUE(s.Start("localhost", peer.Port()));
    EXPECT_EQ(s.m_panes.front(), LoadLangString(CProxySock::kResolvingText));
    ASSERT_TRUE(peer.WaitClient(10000));
    EXPECT_EQ(s.m_panes.at(1), LoadLangString(CProxySock::kConnectingText));
    EXPECT_EQ(s.m_resolved, 1);
    EXPECT_FALSE(s.ResolverRunning());
    // Exactly one message: the name was looked up once, and its answer was delivered once.
    EXPECT_EQ(view.m_messages, std::vector<UINT>{WM_RESOLVE_DONE});

    s.CloseConnection();
    EXPECT_EQ(s.m_panes.back(), LoadLangString(CProxySock::kDisconnectedText));
    ScriptPeer second;
    // Emptied so that front() below is the first text of the second connection.
    s.m_panes.clear();
    s.SetTarget("localhost", second.Port());
    // The kept address includes the port of the first peer. The second peer listens on another
    // one, so the port is replaced here, in network byte order, before the address is used again.
    s.m_resolvedAddr.sin_port = htons(static_cast<uint16_t>(second.Port()));
    ASSERT_TRUE(s.ConnectHost());
    // The connecting text comes first this time: the address from the first look-up is reused and
    // the resolving step is skipped.
    EXPECT_EQ(s.m_panes.front(), LoadLangString(CProxySock::kConnectingText));
    EXPECT_FALSE(s.ResolverRunning());
    EXPECT_TRUE(second.WaitClient());
}

TEST_F(SessionTest, ConnectFailuresEndOnTheSessionScreen) {
    HeadlessSession unknown;
    // The .invalid domain is reserved and does not resolve, so this fails on any properly set up
    // machine. Start still returns true, as the failure arrives later through m_errors.
    ASSERT_TRUE(unknown.Start("no-such-host.invalid", 23));
    ASSERT_TRUE(WaitUntil([&] { return !unknown.m_errors.empty(); }, 15000));
    EXPECT_EQ(unknown.m_errors[0], std::make_pair(1, Gbk("地址解析失败")));
    EXPECT_TRUE(unknown.ScreenHas(Gbk("地址解析失败")));
    EXPECT_TRUE(unknown.ScreenHas(Gbk("关闭窗口")));
    EXPECT_EQ(unknown.m_status.m_state, 9);

    // The peer in the inner block picks a free port and gives it up at the end of the block. The
    // number outlives it, so the connect below meets a port with no listener.
    int closedPort;
    {
        ScriptPeer gone;
        closedPort = gone.Port();
    }
    HeadlessSession refused;
    ASSERT_TRUE(refused.Start("127.0.0.1", closedPort));
    ASSERT_TRUE(WaitUntil([&] { return !refused.m_errors.empty(); }));
    EXPECT_EQ(refused.m_errors[0].first, sockerr::kConnectionRefused);
    EXPECT_TRUE(refused.ScreenHas(Gbk("不能连接服务器！")));
    // Why, in words, under the report and beside the number.
    EXPECT_TRUE(refused.ScreenHas(Gbk("原因：对方拒绝连接：这个端口上没有服务在运行")))
        << refused.Screen();
    // The number shown is the Winsock value for a refused connection, also on this platform, with
    // the reason in brackets behind it.
    EXPECT_EQ(refused.m_panes.back(),
              Gbk("connect error: 10061 (对方拒绝连接：这个端口上没有服务在运行)"));
    EXPECT_EQ(unknown.m_reasons[0], "") << "the report says it all";
}

TEST_F(SessionTest, ClosingWhileResolvingStopsTheThreadAndShowsDisconnected) {
    HeadlessSession s;
    ASSERT_TRUE(s.Start("no-such-host.invalid", 23));
    s.CloseConnection();
    EXPECT_FALSE(s.ResolverRunning());
    EXPECT_EQ(s.m_panes.back(), LoadLangString(CProxySock::kDisconnectedText));
    // Runs on long enough for an answer from the stopped look-up to be handled, if one were still
    // on its way.
    SettleWithoutExpecting(300);
    EXPECT_TRUE(s.m_errors.empty());  // the late answer is dropped
}

TEST_F(SessionTest, Ipv6Loopback) {
    ScriptPeer peer(QHostAddress::LocalHostIPv6);
    if (!peer.Listening()) GTEST_SKIP() << "no IPv6 loopback on this machine";
    HeadlessSession s;
    // The second way to connect takes two steps: this call names the host, and ConnectAddrInfo
    // starts the connection.
    ASSERT_TRUE(s.CreateSocketForHost("::1", peer.Port()));
    ASSERT_TRUE(s.ConnectAddrInfo());
    ASSERT_TRUE(peer.WaitClient());
    peer.Write(Bytes({IAC, DO, NAWS}) + "over six");
    ASSERT_TRUE(s.WaitScreen("over six"));
    // This session was built without a size and refuses NAWS, whereas the 100 by 30 session of the
    // first test agrees to it and sends its size.
    EXPECT_TRUE(peer.WaitReceived(Bytes({IAC, WONT, NAWS})));

    // A name that does not resolve is the plain connect error, once the answer is in.
    HeadlessSession bad;
    // Both calls succeed even for a name that cannot be resolved; the failure follows as an error
    // with an empty text.
    ASSERT_TRUE(bad.CreateSocketForHost("no-such-host.invalid", 23));
    ASSERT_TRUE(bad.ConnectAddrInfo());
    ASSERT_TRUE(WaitUntil([&] { return !bad.m_errors.empty(); }));
    EXPECT_EQ(bad.m_errors[0], std::make_pair(sockerr::kHostNotFound, std::string()));
    EXPECT_TRUE(bad.ScreenHas(Gbk("不能连接服务器！")));
    EXPECT_FALSE(bad.IsOpen());

    // Without CreateSocketForHost before it there is no host to connect to, and the call fails at
    // once instead of reporting later.
    HeadlessSession none;
    EXPECT_FALSE(none.ConnectAddrInfo());
    EXPECT_EQ(none.GetLastError(), sockerr::kInvalidArgument);
}

TEST_F(SessionTest, TelnetCommandsSplitAcrossWritesNeverReachTheScreen) {
    ScriptPeer peer;
    HeadlessSession s;
    ASSERT_TRUE(s.Start("127.0.0.1", peer.Port()));
    ASSERT_TRUE(peer.WaitClient());
    // The cuts fall after IAC, after the verb, after the opening of a subnegotiation and between
    // its IAC and SE, so the parser must carry its state from one read to the next. What remains
    // for the screen is "ab", "c", "d" and "e".
    peer.WriteSplit({"ab", Bytes({IAC}), Bytes({WILL}), Bytes({ECHO}) + "c" + Bytes({IAC, SB}),
                     Bytes({TTYPE, SEND, IAC}), Bytes({SE}) + "d" + Bytes({IAC}),
                     Bytes({NOP}) + "e"});
    ASSERT_TRUE(s.WaitScreen("abcde"));
    EXPECT_EQ(s.m_fed, "abcde");
    ASSERT_TRUE(peer.WaitReceived(Bytes({IAC, SE})));
    // The ECHO answer comes first, as the host asked for it first. No terminal type was set here,
    // so the reply carries the default, vt100.
    EXPECT_EQ(peer.m_received,
              Bytes({IAC, DO, ECHO, IAC, SB, TTYPE, IS}) + "vt100" + Bytes({IAC, SE}));
}

// A host that repeats its refusals, or takes our answers for new requests, is answered only when
// an option's state changes (a refusal to enable is given each time): two sides that answer
// every answer would loop. Each round ends with a request that is always refused, so the
// answers of a round are known to be complete when its refusal arrives.
TEST_F(SessionTest, RepeatedTelnetRequestsAreAnsweredOnlyWhenTheStateChanges) {
    ScriptPeer peer;
    HeadlessSession s;
    ASSERT_TRUE(s.Start("127.0.0.1", peer.Port()));
    ASSERT_TRUE(peer.WaitClient());
    std::string flood;
    // Each pass adds 6 bytes, so the flood is 3000 bytes holding 1000 requests, all of them
    // repeating states the first two rounds have already settled.
    for (int i = 0; i < 500; ++i) flood += Bytes({IAC, WONT, ECHO, IAC, DONT, BINARY});
    // All rounds run over one connection and start from the option states the earlier ones left,
    // so their order matters. "WILL after WONT", for example, draws a DO because ECHO was off, and
    // the same WILL in the next round draws nothing.
    const struct {
        const char* name;
        std::string host;
        std::string answers;
    } rounds[] = {
        {"first WONT", Bytes({IAC, WONT, ECHO}), Bytes({IAC, DONT, ECHO})},
        {"first DONT", Bytes({IAC, DONT, BINARY}), Bytes({IAC, WONT, BINARY})},
        {"repeated WONT", Bytes({IAC, WONT, ECHO}), ""},
        {"repeated DONT", Bytes({IAC, DONT, BINARY}), ""},
        {"a flood of both in one write", flood, ""},
        {"WILL after WONT", Bytes({IAC, WILL, ECHO}), Bytes({IAC, DO, ECHO})},
        {"our DO taken for a request", Bytes({IAC, WILL, ECHO}), ""},
        {"WONT after WILL", Bytes({IAC, WONT, ECHO, IAC, WONT, ECHO}), Bytes({IAC, DONT, ECHO})},
        {"DO twice", Bytes({IAC, DO, TTYPE, IAC, DO, TTYPE}), Bytes({IAC, WILL, TTYPE})},
        {"an unsupported option refused each time", Bytes({IAC, WILL, 39, IAC, WILL, 39}),
         Bytes({IAC, DONT, 39, IAC, DONT, 39})},
    };
    // Option 40 is refused every time, so its refusal marks the end of a round even when the round
    // itself expects no answer.
    const std::string endOfRound = Bytes({IAC, DO, 40});
    const std::string refused = Bytes({IAC, WONT, 40});
    for (const auto& round : rounds) {
        SCOPED_TRACE(round.name);
        peer.m_received.clear();
        peer.Write(round.host + endOfRound);
        ASSERT_TRUE(peer.WaitReceived(refused));
        // Equality, not a search: one surplus answer before the closing refusal fails the round.
        EXPECT_EQ(peer.m_received, round.answers + refused);
    }
}

TEST_F(SessionTest, HostCloseWhileThePauseRunsKeepsEveryByteAndReportsAfterwards) {
    ScriptPeer peer;
    HeadlessSession s;
    ASSERT_TRUE(s.Start("127.0.0.1", peer.Port()));
    ASSERT_TRUE(peer.WaitClient());
    peer.Write("first\x1b[5M");
    ASSERT_TRUE(s.WaitScreen("first"));
    // Everything below depends on the screen being paused. The pause is ended by the direct call
    // of OnResumeTimer further down.
    ASSERT_TRUE(s.m_paused);
    peer.WriteSplit({"second", "third"}, 60);
    peer.Close();
    // The close is handled at once (no wait for the pause) ...
    ASSERT_TRUE(WaitUntil([&] { return s.m_closed == 1; }));
    // The connection has ended and been counted, but the report is still owed, because the queued
    // text must be shown before it.
    EXPECT_TRUE(s.ClosePending());
    EXPECT_FALSE(s.ScreenHas("second"));
    EXPECT_FALSE(s.ScreenHas(Gbk("与站点的连接已断开。")));
    // ... and when the pause ends every queued byte is shown, then the report.
    s.m_emu.OnResumeTimer();
    ASSERT_TRUE(s.WaitScreen(Gbk("与站点的连接已断开。")));
    EXPECT_EQ(s.m_fed, "first\x1b[5Msecondthird");
    // The count covers the data received during the pause too: "first" 5, the pause sequence 4,
    // "second" 6 and "third" 5 make 20, padded to ten columns.
    EXPECT_TRUE(s.ScreenHas(Gbk("下载字节数：") + "        20 Bytes"));
    EXPECT_FALSE(s.ClosePending());
    EXPECT_EQ(s.m_status.m_state, 9);
}

TEST_F(SessionTest, CaptureFileHoldsReceivedBytesAndReplayMarkersWithoutPasswords) {
    HeadlessSession s;
    const std::string bad = m_home.path().toStdString() + "/missing/dir/x.vxt";
    // The folders do not exist, so the file cannot be created. A failure must leave capturing off,
    // tell the user which path failed and keep no file name.
    EXPECT_FALSE(s.SetCaptureFile(true, bad));
    EXPECT_EQ(s.m_capturing, 0);
    ASSERT_EQ(s.m_boxes.size(), 1u);
    EXPECT_EQ(s.m_boxes[0], "capture: " + bad);
    EXPECT_TRUE(s.m_captureFile.empty());

    const std::string path = m_home.path().toStdString() + "/cap.vxt";
    ASSERT_TRUE(s.SetCaptureFile(true, path));
    // Readable by its owner alone, since a capture holds whatever the session shows and sends.
    EXPECT_EQ(FileMode(path), 0600u);
    ScriptPeer peer;
    SetFieldText(s.m_site.m_password, "s3cret");
    ASSERT_TRUE(s.Start("127.0.0.1", peer.Port()));
    ASSERT_TRUE(peer.WaitClient());
    // Option 39 is not supported, so the session sends a refusal by itself, and that refusal
    // appears in the capture like any other send.
    peer.Write("a" + Bytes({IAC, DO, 39}) + "b");
    ASSERT_TRUE(s.WaitScreen("ab"));
    // Longer than a marker takes: of the 250 bytes only the first 100 are recorded, and the marker
    // gives 100 as its count.
    const std::string big(250, 'k');
    s.Send(big);
    // Replaces the ESC that otherwise leads a send marker. The next marker is therefore \x15, then
    // [7k<, the bytes and >, where 7 is the six characters of the password plus the carriage
    // return. The password is replaced by as many stars.
    s.m_escText = "\x15";
    s.Send("s3cret\r");
    // Sends made in replay mode leave no marker, which the full comparison of the file below
    // confirms.
    s.m_replayMode = 1;
    s.Send("not written");
    s.m_replayMode = 0;
    // The telnet answer is a send too, made while the chunk arrived: its marker comes first.
    const std::string expected = std::string("\x1b[3k<") + Bytes({IAC, WONT, 39}) + ">" + "ab" +
                                 "\x1b[100k<" + std::string(100, 'k') + ">" + "\x15[7k<******\r>";
    EXPECT_EQ(ReadWholeFile(path), expected);
    s.SetCaptureFile(false, "");
    EXPECT_EQ(s.m_capturing, 0);
}

TEST_F(SessionTest, PacketLogHoldsBothDirectionsPrivatelyAndWithoutSecrets) {
    ScriptPeer peer;
    HeadlessSession s;
    s.m_packetLog = true;
    SetFieldText(s.m_site.m_password, "s3cret");
    ASSERT_TRUE(s.Start("127.0.0.1", peer.Port()));
    ASSERT_TRUE(peer.WaitClient());
    const std::string log = CVexalSock::PacketLogPath();
    // The log appears when the session handles its connection, which can be later than the peer's
    // accept, so the test waits for the file before it checks the mode.
    ASSERT_TRUE(WaitUntil([&] { return FileMode(log) != 0; }));
    EXPECT_EQ(FileMode(log), 0600u);
    peer.Write("hello");
    ASSERT_TRUE(s.WaitScreen("hello"));
    s.Send("s3cret\r");
    // Each record is a newline, the direction with a ten-digit byte count, another newline and the
    // bytes. The count 7 is the six masked characters plus the carriage return, so masking keeps
    // the length.
    EXPECT_EQ(ReadWholeFile(log), "\nRECV0000000005\nhello\nSEND0000000007\n******\r");
    s.m_replayMode = 1;
    s.Send("x");
    EXPECT_EQ(ReadWholeFile(log).find("SEND0000000001"), std::string::npos);
}

// A packet log or capture file planted as a link, or a FIFO, is replaced by the log, never
// written through: the link's target keeps its bytes and its mode, a FIFO holds nothing up,
// and the session's bytes are in the log.
TEST_F(SessionTest, LogsAndCapturesReplaceALinkOrAFifoAtTheirNames) {
    const std::string victim = m_home.path().toStdString() + "/victim.txt";
    const std::string capture = m_home.path().toStdString() + "/cap.vxt";
    const std::string log = CVexalSock::PacketLogPath();
    TempFolder();
    struct Case {
        const char* what;
        bool packetLog;
        bool fifo;
    } cases[] = {{"packet log as a link", true, false},
                 {"packet log as a FIFO", true, true},
                 {"capture as a link", false, false},
                 {"capture as a FIFO", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the case before left behind. remove() deletes a link itself and not its
        // target, so the victim file is untouched.
        std::remove(log.c_str());
        std::remove(capture.c_str());
        { std::ofstream(victim) << "keep"; }
        ::chmod(victim.c_str(), 0644);
        const std::string& path = c.packetLog ? log : capture;
        // Both calls return 0 on success. The planted entry must really exist, or the case would
        // pass without having tested anything.
        ASSERT_EQ(c.fifo ? ::mkfifo(path.c_str(), 0600) : ::symlink(victim.c_str(), path.c_str()),
                  0);

        ScriptPeer peer;
        HeadlessSession s;
        s.m_packetLog = c.packetLog;
        if (!c.packetLog) {
            // Opening a FIFO for writing normally blocks until someone reads it, so an open that
            // went straight to the planted name would hang the test here.
            EXPECT_TRUE(s.SetCaptureFile(true, capture));
        }
        ASSERT_TRUE(s.Start("127.0.0.1", peer.Port()));
        ASSERT_TRUE(peer.WaitClient());
        peer.Write("hello");
        ASSERT_TRUE(s.WaitScreen("hello"));
        s.Send("typed\r");
        EXPECT_EQ(ReadWholeFile(victim), "keep");
        EXPECT_EQ(FileMode(victim), 0644u);
        EXPECT_TRUE(s.m_boxes.empty()) << s.m_boxes.front();
        struct stat st {};
        // lstat, unlike stat, does not follow links: a link still in place would be seen as a link
        // and not as the regular file it points to.
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_NE(ReadWholeFile(path).find("hello"), std::string::npos);
    }
}

TEST_F(SessionTest, TelnetProxyAnswersPromptsUntilTheEndMarker) {
    ScriptPeer proxy;
    HeadlessSession s;
    SetFieldText(s.m_site.m_user, "guest");
    SetFieldText(s.m_site.m_password, "pw");
    s.m_site.m_proxyType = ProxyTelnet;
    SetFieldText(s.m_site.m_proxyHost, "127.0.0.1");
    s.m_site.m_proxyPort = static_cast<std::uint32_t>(proxy.Port());
    // Written in lower case here while the proxy sends "Connected to Site.", so the marker has to
    // match regardless of case.
    SetFieldText(s.m_site.m_proxyEndMarker, "connected to site");
    s.m_site.m_proxyLogin.Clear();
    // In an answer %U stands for the user name, and the two characters \r for a carriage return,
    // so this one goes out as "guest" and a real carriage return.
    s.m_site.m_proxyLogin.AddOrReplace("Username:", "%U\\r", true);
    s.m_site.m_proxyLogin.AddOrReplace("Open:", "bbs.example 23\\r", true);
    ASSERT_TRUE(s.Start("bbs.example", 23));
    ASSERT_TRUE(proxy.WaitClient());
    proxy.Write("Username:");
    ASSERT_TRUE(proxy.WaitReceived("guest\r"));
    proxy.Write("\r\nOpen:");
    ASSERT_TRUE(proxy.WaitReceived("bbs.example 23\r"));
    // Answering the last prompt does not finish the dialogue; that takes the end marker.
    EXPECT_EQ(s.m_state, CProxySock::kStateProxy);
    proxy.Write("\r\nConnected to Site.\r\n");
    ASSERT_TRUE(WaitUntil([&] { return s.m_state == CProxySock::kStateProxyDone; }));
    EXPECT_EQ(s.m_proxyLogin.m_count, 0);
    proxy.Write("Welcome");
    ASSERT_TRUE(s.WaitScreen("Welcome"));
    EXPECT_EQ(s.m_connected, 1);
    EXPECT_EQ(s.m_site.m_proxyLogin.m_count, 0);  // the window's copy no longer acts
}

namespace {

// A proxy peer and a session set up to use it.
struct ProxyRig {
    // Declared before the session because members are destroyed in reverse order: the session goes
    // first, while its peer still exists.
    ScriptPeer proxy;
    HeadlessSession s;
    // The proxy is given by address, so no look-up of the proxy comes before the dialogue. Empty
    // user and password mean that no credentials are configured.
    ProxyRig(int kind, const std::string& user = "", const std::string& password = "") {
        s.m_site.m_proxyType = kind;
        SetFieldText(s.m_site.m_proxyHost, "127.0.0.1");
        s.m_site.m_proxyPort = static_cast<std::uint32_t>(proxy.Port());
        SetFieldText(s.m_site.m_proxyUser, user);
        SetFieldText(s.m_site.m_proxyPassword, password);
    }
    // True once the session has started and the proxy has accepted it; the wait is skipped when
    // Start fails.
    bool Start(const std::string& host, int port = 23) {
        return s.Start(host, port) && proxy.WaitClient();
    }
};

}  // namespace

TEST_F(SessionTest, Socks4ReadsTheAnswerAndFailsOnARefusal) {
    {
        ProxyRig rig(ProxySocks4, "bob");
        ASSERT_TRUE(rig.Start("10.1.2.3", 2323));
        // The request is 8 fixed bytes, the 3 of "bob" and a closing zero, 12 in all. Port 2323
        // goes out high byte first as 9 19, since 9 * 256 + 19 = 2323.
        ASSERT_TRUE(rig.proxy.WaitReceivedSize(12));
        EXPECT_EQ(rig.proxy.m_received, Bytes({4, 1, 9, 19, 10, 1, 2, 3}) + "bob" + Bytes({0}));
        EXPECT_EQ(rig.s.m_state, CProxySock::kStateProxy);  // not before the answer
        // The site's first text shares a write with the 8-byte answer, so exactly 8 bytes may be
        // taken off and the rest must reach the screen.
        rig.proxy.Write(Bytes({0, 90, 9, 19, 10, 1, 2, 3}) + "SiteHello");
        ASSERT_TRUE(rig.s.WaitScreen("SiteHello"));
        EXPECT_EQ(rig.s.m_fed, "SiteHello");
        EXPECT_EQ(rig.s.Row(0).substr(0, 9), "SiteHello");
    }
    {
        ProxyRig rig(ProxySocks4);
        ASSERT_TRUE(rig.Start("10.1.2.3"));
        ASSERT_TRUE(rig.proxy.WaitReceivedSize(9));
        rig.proxy.Write(Bytes({0, 91, 0, 0, 0, 0, 0, 0}));
        ASSERT_TRUE(WaitUntil([&] { return !rig.s.m_errors.empty(); }));
        EXPECT_EQ(rig.s.m_errors[0], std::make_pair(-3, Gbk("Socks 代理服务器错误")));
        EXPECT_FALSE(rig.s.IsOpen());
        EXPECT_EQ(rig.s.m_connected, 0);
    }
}

TEST_F(SessionTest, Socks4LooksTheTargetNameUpBeforeItsRequest) {
    {
        ProxyRig rig(ProxySocks4);
        // A SOCKS4 request has room for an IPv4 address and not for a name, so the session
        // resolves the target itself and sends 127 0 0 1.
        ASSERT_TRUE(rig.Start("localhost", 2323));
        ASSERT_TRUE(rig.proxy.WaitReceivedSize(9));
        EXPECT_EQ(rig.proxy.m_received, Bytes({4, 1, 9, 19, 127, 0, 0, 1, 0}));
        rig.proxy.Write(Bytes({0, 90, 9, 19, 127, 0, 0, 1}) + "NamedHello");
        ASSERT_TRUE(rig.s.WaitScreen("NamedHello"));
    }
    {
        ProxyRig rig(ProxySocks4);
        ASSERT_TRUE(rig.Start("no-such-host.invalid"));
        ASSERT_TRUE(WaitUntil([&] { return !rig.s.m_errors.empty(); }));
        // The text is that of a failed direct look-up, but the code is -1 here and 1 there.
        EXPECT_EQ(rig.s.m_errors[0], std::make_pair(-1, Gbk("地址解析失败")));
        EXPECT_TRUE(rig.s.ScreenHas(Gbk("地址解析失败")));
        EXPECT_TRUE(rig.proxy.m_received.empty());  // nothing was asked for
        EXPECT_FALSE(rig.s.IsOpen());
    }
}

// The session (its window) goes while a look-up is pending: the late answer finds nothing to
// act on and touches nothing (AddressSanitizer watches the freed session).
TEST_F(SessionTest, ClosingTheSessionDuringALookUpDropsTheAnswer) {
    const char* held = lookupwatch::kHeldName;
    struct Case {
        const char* what;
        int proxyKind;          // 0: none
        const char* proxyHost;  // null: the scripted proxy's address
        bool ipv6;
    } cases[] = {
        {"site name", 0, nullptr, false},
        {"IPv6 site name", 0, nullptr, true},
        {"proxy name", ProxySocks5, held, false},
        {"SOCKS4 target name", ProxySocks4, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Repeated for each case, because the case before ended by releasing the held look-up.
        lookupwatch::Close();
        ScriptPeer proxy;
        // On the heap so that the session can be destroyed in the middle of the case while view
        // lives on to record late messages.
        auto s = std::make_unique<HeadlessSession>();
        ResolveTarget view(*s);
        s->m_notifyWnd = &view;
        if (c.proxyKind) {
            s->m_site.m_proxyType = c.proxyKind;
            SetFieldText(s->m_site.m_proxyHost, c.proxyHost ? c.proxyHost : "127.0.0.1");
            s->m_site.m_proxyPort = static_cast<std::uint32_t>(proxy.Port());
        }
        if (c.ipv6) {
            ASSERT_TRUE(s->CreateSocketForHost(held, 23));
            ASSERT_TRUE(s->ConnectAddrInfo());
        } else {
            ASSERT_TRUE(s->Start(held, 23));
        }
        // The SOCKS4 target is looked up once the proxy has accepted.
        if (c.proxyKind && !c.proxyHost) {
            ASSERT_TRUE(WaitUntil([&] { return s->ResolverRunning(); }));
        }
        // The look-up has to be under way before the session goes; otherwise there would be no
        // late answer to drop.
        ASSERT_TRUE(lookupwatch::WaitHeld(1));
        EXPECT_TRUE(s->ResolverRunning());
        s.reset();
        // Lets the look-up finish now, when the session that asked for it no longer exists.
        ASSERT_TRUE(lookupwatch::ReleaseAndWait());
        SettleWithoutExpecting(100);  // an answer that was not dropped would be delivered now
        EXPECT_TRUE(view.m_messages.empty());
    }
}

TEST_F(SessionTest, Socks5ConsumesEveryAnswerAndSendsRealIpv6Addresses) {
    ProxyRig rig(ProxySocks5);
    ASSERT_TRUE(rig.Start("::1", 23));
    ASSERT_TRUE(rig.proxy.WaitReceivedSize(3));
    // Version 5, one method offered, method 0 for no authentication, as no user name is set.
    EXPECT_EQ(rig.proxy.m_received, Bytes({5, 1, 0}));
    rig.proxy.m_received.clear();
    rig.proxy.WriteSplit({Bytes({5}), Bytes({0})});
    // Four bytes of header, 16 of IPv6 address and two of port make 22. Address type 4 marks the
    // IPv6 form.
    ASSERT_TRUE(rig.proxy.WaitReceivedSize(22));
    EXPECT_EQ(rig.proxy.m_received,
              Bytes({5, 1, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 23}));
    const std::string reply = Bytes({5, 0, 0, 4}) + std::string(16, '\0') + Bytes({0, 23});
    // The first cut falls just before the address type, the byte that decides how long the answer
    // is, so the session cannot know yet how much to wait for. The last piece completes the 22
    // bytes and brings site text along.
    rig.proxy.WriteSplit({reply.substr(0, 3), reply.substr(3, 10), reply.substr(13) + "Hi6"});
    ASSERT_TRUE(rig.s.WaitScreen("Hi6"));
    EXPECT_EQ(rig.s.m_fed, "Hi6");
    EXPECT_EQ(rig.s.m_connected, 1);
}

TEST_F(SessionTest, Socks5Failures) {
    {  // method refused
        ProxyRig rig(ProxySocks5);
        ASSERT_TRUE(rig.Start("bbs.example"));
        ASSERT_TRUE(rig.proxy.WaitReceivedSize(3));
        rig.proxy.Write(Bytes({5, 255}));
        ASSERT_TRUE(WaitUntil([&] { return !rig.s.m_errors.empty(); }));
        EXPECT_EQ(rig.s.m_errors[0], std::make_pair(-1, Gbk("Socks 代理服务器不支持的登陆方式")));
    }
    {  // user name and password refused
        ProxyRig rig(ProxySocks5, "alice", "wrong");
        ASSERT_TRUE(rig.Start("bbs.example", 2323));
        ASSERT_TRUE(rig.proxy.WaitReceivedSize(4));
        // With an account set, two methods are offered: 2, user name and password, and 0, none.
        EXPECT_EQ(rig.proxy.m_received, Bytes({5, 2, 2, 0}));
        rig.proxy.m_received.clear();
        rig.proxy.Write(Bytes({5, 2}));
        ASSERT_TRUE(rig.proxy.WaitReceivedSize(13));
        EXPECT_EQ(rig.proxy.m_received, Bytes({1, 5}) + "alice" + Bytes({5}) + "wrong");
        // A status other than 0 is a refusal of the account. It is reported with code -2, apart
        // from the refused method (-1) and the refused connect (-3).
        rig.proxy.Write(Bytes({1, 1}));
        ASSERT_TRUE(WaitUntil([&] { return !rig.s.m_errors.empty(); }));
        EXPECT_EQ(rig.s.m_errors[0], std::make_pair(-2, Gbk("Socks 代理服务器错误")));
    }
    {  // connect refused by the proxy; a name target goes as a name
        ProxyRig rig(ProxySocks5);
        ASSERT_TRUE(rig.Start("bbs.example", 23));
        ASSERT_TRUE(rig.proxy.WaitReceivedSize(3));
        rig.proxy.m_received.clear();
        rig.proxy.Write(Bytes({5, 0}));
        // Five bytes up to and including the name's length, 11 for "bbs.example" and two for the
        // port make 18. The name is left to the proxy to resolve.
        ASSERT_TRUE(rig.proxy.WaitReceivedSize(18));
        EXPECT_EQ(rig.proxy.m_received, Bytes({5, 1, 0, 3, 11}) + "bbs.example" + Bytes({0, 23}));
        rig.proxy.Write(Bytes({5, 5, 0, 1, 0, 0, 0, 0, 0, 0}));
        ASSERT_TRUE(WaitUntil([&] { return !rig.s.m_errors.empty(); }));
        EXPECT_EQ(rig.s.m_errors[0], std::make_pair(-3, Gbk("Socks 代理服务器错误")));
        EXPECT_TRUE(rig.s.m_fed.empty());
    }
    {  // three dotted numbers: no address at all
        ProxyRig rig(ProxySocks5);
        ASSERT_TRUE(rig.Start("1.2.3"));
        ASSERT_TRUE(rig.proxy.WaitReceivedSize(3));
        // The target is examined when the request is built, after the method has been agreed, so
        // the proxy has to answer first for the message box to appear.
        rig.proxy.Write(Bytes({5, 0}));
        ASSERT_TRUE(WaitUntil([&] { return !rig.s.m_boxes.empty(); }));
        EXPECT_EQ(rig.s.m_boxes[0], Gbk("目的地址错误"));
        EXPECT_FALSE(rig.s.IsOpen());
    }
    {  // a host of three characters closes instead of asking
        ProxyRig rig(ProxySocks5);
        ASSERT_TRUE(rig.Start("abc"));
        ASSERT_TRUE(rig.proxy.WaitReceivedSize(3));
        rig.proxy.m_received.clear();
        rig.proxy.Write(Bytes({5, 0}));
        ASSERT_TRUE(WaitUntil([&] { return !rig.s.IsOpen(); }));
        EXPECT_TRUE(rig.proxy.m_received.empty());
    }
}

TEST_F(SessionTest, HttpConnectWithBasicCredentialsAndItsAnswers) {
    {
        // The password contains a colon on purpose: the pair is encoded as it stands, and in Basic
        // credentials the first colon is the one that separates.
        ProxyRig rig(ProxyHttp, "user", "pa:ss");
        rig.s.m_packetLog = true;
        ASSERT_TRUE(rig.Start("bbs.example", 23));
        const std::string request =
            "CONNECT bbs.example:23 HTTP/1.0\r\nProxy-Authorization: Basic " +
            Base64Encode(std::string("user:pa:ss")) + "\r\n\r\n";
        ASSERT_TRUE(rig.proxy.WaitReceived("\r\n\r\n"));
        EXPECT_EQ(rig.proxy.m_received, request);
        // The packet log must not hold the encoded pair either, since Base64 is undone by anyone
        // who reads it.
        EXPECT_EQ(ReadWholeFile(CVexalSock::PacketLogPath())
                      .find(Base64Encode(std::string("user:pa:ss"))),
                  std::string::npos);
        rig.proxy.Write("HTTP/1.1 200 Connection established\r\n\r\n");
        ASSERT_TRUE(WaitUntil([&] { return rig.s.m_state == CProxySock::kStateProxyDone; }));
        rig.proxy.Write("Site!");
        ASSERT_TRUE(rig.s.WaitScreen("Site!"));
        EXPECT_EQ(rig.s.m_connected, 1);
    }
    // A well-formed refusal reports its own status, and 407 has a text of its own. A two-digit
    // status, or a line that is not HTTP at all, becomes -1.
    struct Case {
        const char* answer;
        int code;
        const char* text;
    } cases[] = {
        {"HTTP/1.0 407 Proxy Authentication Required\r\n\r\n", 407, "Http代理认证失败"},
        {"HTTP/1.0 403 Forbidden\r\n\r\n", 403, "Http代理服务器出错"},
        {"HTTP/1.0 20 OK\r\n\r\n", -1, "Http代理服务器出错"},
        {"SSH-2.0-OpenSSH\r\n", -1, "Http代理服务器出错"},
    };
    for (const auto& c : cases) {
        ProxyRig rig(ProxyHttp);
        ASSERT_TRUE(rig.Start("bbs.example", 23));
        ASSERT_TRUE(rig.proxy.WaitReceived("\r\n\r\n"));
        EXPECT_EQ(rig.proxy.m_received, "CONNECT bbs.example:23 HTTP/1.0\r\n\r\n");
        rig.proxy.Write(c.answer);
        ASSERT_TRUE(WaitUntil([&] { return !rig.s.m_errors.empty(); })) << c.answer;
        EXPECT_EQ(rig.s.m_errors[0], std::make_pair(c.code, Gbk(c.text))) << c.answer;
        EXPECT_TRUE(rig.s.ScreenHas(Gbk(c.text)));
    }
}

// The result is the number of parts read, so a caller has to compare it with 4 to know it has an
// IPv4 address. Text that is not numbers, or a part of four digits, gives 0; seven parts stop at
// 6, the size of the output array.
TEST(ParseDottedNumbers, Cases) {
    struct Case {
        const char* text;
        int parts;
    } cases[] = {{"1.2.3.4", 4},     {"10.0.0.255", 4}, {"1.2.3", 3}, {"1.2.3.4.5.6.7", 6},
                 {"bbs.example", 0}, {"1.2.3.4567", 0}, {"1", 1},     {"", 0}};
    for (const auto& c : cases) {
        std::uint8_t out[6] = {};
        EXPECT_EQ(CProxySock::ParseDottedNumbers(c.text, out), c.parts) << c.text;
    }
    std::uint8_t out[6] = {};
    CProxySock::ParseDottedNumbers("192.168.0.7", out);
    EXPECT_EQ(out[0], 192);
    EXPECT_EQ(out[3], 7);
}

TEST_F(SessionTest, SshChunksTakeTheReceivePathAndPlinksEndClosesTheSession) {
    HeadlessSession s;
    s.m_packetLog = true;
    // No socket is involved: the first chunk itself opens the session, as the two counters below
    // show.
    s.ReceiveSshChunk("ssh hello", 9);
    ASSERT_TRUE(s.WaitScreen("ssh hello"));
    EXPECT_EQ(s.m_connected, 1);
    EXPECT_EQ(s.m_opened, 1);
    EXPECT_EQ(ReadWholeFile(CVexalSock::PacketLogPath()), "\nRECV0000000009\nssh hello");
    s.CloseSshSession();
    EXPECT_EQ(s.m_closed, 1);
    EXPECT_EQ(s.m_connected, 0);
    EXPECT_TRUE(s.ScreenHas(Gbk("与站点的连接已断开。")));
}

TEST_F(SessionTest, ProxyThatCannotBeFoundIsAConnectError) {
    HeadlessSession s;
    s.m_site.m_proxyType = ProxySocks5;
    SetFieldText(s.m_site.m_proxyHost, "no-such-proxy.invalid");
    s.m_site.m_proxyPort = 1080;
    // Succeeds because the look-up of the proxy has merely begun; the error comes with its answer.
    ASSERT_TRUE(s.Start("bbs.example", 23));
    EXPECT_EQ(s.m_panes.front(), LoadLangString(CProxySock::kResolvingText));
    ASSERT_TRUE(WaitUntil([&] { return !s.m_errors.empty(); }));
    SettleWithoutExpecting(50);  // a second report would come now
    ASSERT_EQ(s.m_errors.size(), 1u);
    EXPECT_EQ(s.m_errors[0], std::make_pair(sockerr::kHostNotFound, Gbk("连接代理服务器失败")));
    EXPECT_TRUE(s.ScreenHas(Gbk("连接代理服务器失败")));
}

TEST_F(SessionTest, DisconnectDuringThePauseShowsItsMessageAfterTheWaitingText) {
    ScriptPeer peer;
    HeadlessSession s;
    ASSERT_TRUE(s.Start("127.0.0.1", peer.Port()));
    ASSERT_TRUE(peer.WaitClient());
    peer.Write("x\x1b[5M");
    ASSERT_TRUE(s.WaitScreen("x"));
    peer.Write("waiting");
    // The text must have been handed over before Disconnect, or the order checked at the end would
    // not be put to the test.
    ASSERT_TRUE(WaitUntil([&] { return s.m_fed.find("waiting") != std::string::npos; }));
    s.Disconnect();
    EXPECT_FALSE(s.IsOpen());
    EXPECT_FALSE(s.ScreenHas(Gbk("已断开")));
    s.m_emu.OnResumeTimer();
    ASSERT_TRUE(s.WaitScreen(Gbk("已断开")));
    EXPECT_FALSE(s.ScreenHas("waiting"));  // the message screen cleared it, in that order
    EXPECT_EQ(s.m_status.m_state, 9);
}

namespace {

// A session that records the pause its emulator asks the view's timer for.
struct PauseRecordingSession : HeadlessSession {
    // -1 means that no pause was asked for yet.
    int m_resumeMs = -1;
    void SetTimer(std::uint32_t id, int ms) override {
        // The timer is noted but not started, so the pause lasts until the test calls
        // OnResumeTimer itself.
        if (id == ID_TIMER_RESUME) m_resumeMs = ms;
    }
};

// Adds up the bytes of all queued chunks, because the bound is on bytes and not on the number of
// chunks.
std::size_t QueuedBytes(const CVexalSock& s) {
    std::size_t n = 0;
    for (const ReceiveChunk& c : s.m_recvQueue) n += c.data.size();
    return n;
}

}  // namespace

// A host that pauses the screen as long as it can and then floods it: the pause is capped, the
// client stops reading while its queue is full (the host's own writes back up), and when the
// screen goes on every byte arrives in order.
TEST_F(SessionTest, FloodDuringAHugePauseStaysBoundedAndLosesNothing) {
    ScriptPeer host;
    PauseRecordingSession s;
    ASSERT_TRUE(s.Start("127.0.0.1", host.Port()));
    ASSERT_TRUE(host.WaitClient());
    // Asks for a pause far beyond the cap; the timer must be set to kMaxPauseMs instead.
    const std::string pause = "\x1b[999999999M";
    host.Write(pause);
    ASSERT_TRUE(WaitUntil([&] { return s.m_paused; }));
    EXPECT_EQ(s.m_resumeMs, kMaxPauseMs);

    // The host keeps writing until its own send backlog stands: how much the kernels on both
    // ends absorb first depends on the machine's TCP buffer tuning, so no fixed flood size will do.
    std::string flood;
    int line = 0;
    auto topUp = [&] {
        // Nothing is added while 2 MiB wait in the host's socket, and the flood as a whole stops
        // growing at about 96 MiB, so a client that never stopped reading could not make the test
        // run on without end.
        if (host.PendingWrite() >= (qint64(2) << 20) || flood.size() >= (96u << 20)) return;
        std::string more;
        while (more.size() < (256u << 10)) more += "line " + std::to_string(line++) + "\r\n";
        // Everything written is also kept here, for the comparison byte by byte at the end.
        flood += more;
        host.Write(more);
    };
    // Until the queue is full and the host is held back, then a while longer: the queue stays
    // at its bound.
    std::size_t mostQueued = 0;
    QElapsedTimer clock;
    clock.start();
    qint64 heldAt = -1;
    // Runs for one more second after the host was first held back, or 60 seconds at most. Held at
    // 2500 ms, for example, it ends at about 3500.
    while (clock.elapsed() < 60000 && (heldAt < 0 || clock.elapsed() < heldAt + 1000)) {
        topUp();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        mostQueued = std::max(mostQueued, QueuedBytes(s));
        // The 1 MiB asked for here lies below the 2 MiB up to which topUp fills the backlog, so
        // the condition can be met.
        if (heldAt < 0 && s.ReceiveQueueFull() && host.PendingWrite() > (qint64(1) << 20))
            heldAt = clock.elapsed();
    }
    // One receive buffer is allowed on top, since a read that starts just under the bound may
    // still bring a full buffer.
    EXPECT_LE(mostQueued, CVexalSock::kMaxQueuedBytes + static_cast<std::size_t>(s.m_recvBufSize));
    EXPECT_GE(mostQueued, CVexalSock::kMaxQueuedBytes) << "the queue filled up to its bound";
    EXPECT_GT(host.PendingWrite(), qint64(1) << 20) << "TCP holds the host back";
    // The emulator holds at most the one chunk it was given when the pause began.
    EXPECT_LE(s.m_fed.size(), pause.size() + static_cast<std::size_t>(s.m_recvBufSize));

    s.m_emu.OnResumeTimer();
    ASSERT_TRUE(WaitUntil([&] { return s.m_fed.size() >= pause.size() + flood.size(); }, 120000))
        << s.m_fed.size() << " of " << pause.size() + flood.size();
    // Compared inside EXPECT_TRUE, so a failure does not print both strings, which can be many
    // megabytes long.
    EXPECT_TRUE(s.m_fed == pause + flood) << "every byte, in order";
    EXPECT_EQ(s.m_bytesReceived, static_cast<std::int64_t>(pause.size() + flood.size()));
    EXPECT_EQ(host.PendingWrite(), 0);
}

// Proxies that accept and then say nothing, or say too little: the hand-shake has a time limit
// and ends with a message on the session screen.
TEST_F(SessionTest, SilentOrDrippingProxyFailsAfterTheHandshakeTime) {
    struct Case {
        int kind;
        const char* drip;  // sent a byte at a time, with pauses; null: silence
        const char* text;
    } cases[] = {
        {ProxySocks4, nullptr, "Socks 代理服务器没有响应"},
        {ProxySocks5, nullptr, "Socks 代理服务器没有响应"},
        {ProxySocks5, "\x05", "Socks 代理服务器没有响应"},
        {ProxyHttp, nullptr, "Http代理服务器没有响应"},
        {ProxyHttp, "HTTP/1.1 200 Connection established\r\nVia: slow", "Http代理服务器没有响应"},
    };
    for (const auto& c : cases) {
        ProxyRig rig(c.kind);
        rig.s.m_handshakeTimeoutMs = 400;
        // The target is an address, so SOCKS4 has no name to look up and the time measured is the
        // proxy's silence alone.
        ASSERT_TRUE(rig.Start("10.1.2.3", 23));
        QTimer drip;
        std::size_t sent = 0;
        const std::string bytes = c.drip ? c.drip : "";
        QObject::connect(&drip, &QTimer::timeout, [&] {
            // The longest drip has 46 bytes and at 15 ms each needs about 690 ms, beyond the limit
            // of 400. The limit therefore strikes while bytes still come in: progress must not
            // start it afresh.
            if (sent < bytes.size()) rig.proxy.Write(bytes.substr(sent++, 1));
        });
        drip.start(15);
        ASSERT_TRUE(WaitUntil([&] { return !rig.s.m_errors.empty(); }, 5000)) << c.text;
        EXPECT_EQ(rig.s.m_errors[0], std::make_pair(sockerr::kTimedOut, Gbk(c.text)));
        EXPECT_TRUE(rig.s.ScreenHas(Gbk(c.text)));
        EXPECT_FALSE(rig.s.IsOpen());
        EXPECT_EQ(rig.s.m_connected, 0);
    }
    // A proxy that answers in time is not cut off later.
    ProxyRig rig(ProxyHttp);
    rig.s.m_handshakeTimeoutMs = 300;
    ASSERT_TRUE(rig.Start("bbs.example", 23));
    ASSERT_TRUE(rig.proxy.WaitReceived("\r\n\r\n"));
    rig.proxy.Write("HTTP/1.0 200 OK\r\n\r\nhello");
    ASSERT_TRUE(rig.s.WaitScreen("hello"));
    // Waits past the 300 ms limit, so a timer left running after the hand-shake would end the
    // session here.
    SettleWithoutExpecting(500);
    EXPECT_TRUE(rig.s.m_errors.empty());
    EXPECT_TRUE(rig.s.IsOpen());
}

// The proxy's status line and headers are its own: the screen shows only what the site sends,
// however the answer is cut into pieces.
TEST_F(SessionTest, HttpProxyAnswerUpToItsBlankLineNeverReachesTheScreen) {
    // The answers come in one write with the site's text, apart from it, cut inside the status
    // code and inside the closing blank line, with a header of 3000 characters, and with bare line
    // feeds for line ends.
    const std::vector<std::vector<std::string>> answers = {
        {"HTTP/1.1 200 Connection established\r\nProxy-Agent: tinyproxy/1.11\r\n\r\nWelcome"},
        {"HTTP/1.0 200 OK\r\nVia: 1.1 px\r\n\r\n", "Welcome"},
        {"HTT", "P/1.1 2", "00 OK\r", "\nX-Long: ", std::string(3000, 'h'), "\r\n", "\r", "\nWel",
         "come"},
        {"HTTP/1.0 200 OK\nServer: bare-lf\n\nWelcome"},
    };
    for (const auto& pieces : answers) {
        ProxyRig rig(ProxyHttp);
        ASSERT_TRUE(rig.Start("bbs.example", 23));
        ASSERT_TRUE(rig.proxy.WaitReceived("\r\n\r\n"));
        rig.proxy.WriteSplit(pieces, 40);
        ASSERT_TRUE(rig.s.WaitScreen("Welcome")) << pieces[0];
        EXPECT_EQ(rig.s.m_fed.find("HTTP"), std::string::npos) << pieces[0];
        EXPECT_FALSE(rig.s.ScreenHas("HTTP")) << pieces[0];
        // Every header above contains a colon and a space while the site's text does not, so this
        // catches a leaked header of whatever name.
        EXPECT_FALSE(rig.s.ScreenHas(": ")) << rig.s.Screen();
        EXPECT_EQ(rig.s.m_connected, 1);
        EXPECT_TRUE(rig.s.m_errors.empty());
    }
}

// Counters of long sessions pass 2 GiB: the report shows them whole.
TEST_F(SessionTest, ByteCountersGoPastTwoGibibytes) {
    ScriptPeer host;
    HeadlessSession s;
    ASSERT_TRUE(s.Start("127.0.0.1", host.Port()));
    ASSERT_TRUE(host.WaitClient());
    host.Write("0123456789");
    ASSERT_TRUE(s.WaitScreen("0123456789"));
    // Added to the 10 bytes already counted: 10 + 2147483648 = 2147483658, which a signed 32-bit
    // counter cannot hold.
    s.m_bytesReceived += std::int64_t(1) << 31;
    // Starts one below 4294967296, so the two bytes sent next carry the count past 32 bits to
    // 4294967297; a 32-bit counter would wrap to 1.
    s.m_bytesSent = (std::int64_t(1) << 32) - 1;
    s.Send("ab");
    host.Close();
    ASSERT_TRUE(s.WaitScreen(Gbk("与站点的连接已断开。")));
    EXPECT_EQ(s.m_bytesReceived, 2147483658);
    EXPECT_TRUE(s.ScreenHas(Gbk("下载字节数：") + "2147483658 Bytes")) << s.Screen();
    EXPECT_TRUE(s.ScreenHas(Gbk("上传字节数：") + "4294967297 Bytes")) << s.Screen();
}
