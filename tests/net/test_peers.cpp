// Sessions against real servers on loopback: the system telnet server (terminal type and
// window size as the far side sees them, keys arriving, the host's close), dante for SOCKS4
// and SOCKS5 (also with a user name and password, and a wrong password) and tinyproxy for
// HTTP CONNECT with Basic credentials (and the 407 answer). Each test starts its peers and
// stops them; a peer that cannot start skips its test with the reason.
#include "LookUpWatch.h"
#include "NetTestKit.h"
#include "PeerProcess.h"

#include "session/core/ProgramPaths.h"
#include "session/core/TextHelpers.h"

#include <QTemporaryDir>

#include <memory>

using namespace nettest;

namespace {

const std::string kPeers = VEXAL_TEST_DATA "/../peers/";

class PeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        ASSERT_TRUE(m_dir.isValid());
        g_programDir = m_dir.path().toStdString() + "/";
        m_mainThreadLookUps = lookupwatch::OnMainThread();
    }
    void TearDown() override {
        EXPECT_EQ(lookupwatch::OnMainThread(), m_mainThreadLookUps)
            << "a name was looked up on the UI thread";
    }

    // The telnet server with the login program that reports what was negotiated.
    int StartTelnetd() {
        m_telnetd = std::make_unique<PeerProcess>(
            QString::fromStdString(kPeers + "telnetd-peer.py"),
            QStringList{"127.0.0.1", QString::fromStdString(kPeers + "telnet-login.sh"),
                        QString::number(kPeerLifetimeSeconds - 5)});
        std::string why;
        const int port = m_telnetd->ReadPort(why);
        if (port == 0) m_skip = "telnet server cannot start: " + why;
        return port;
    }
    int StartDante(const std::string& mode, const QStringList& account = {}) {
        const int port = FreePort();
        QStringList args{QString::fromStdString(mode), QString::number(port),
                         m_dir.path() + "/dante-" + QString::fromStdString(mode)};
        args += account;
        m_dante.push_back(
            std::make_unique<PeerProcess>(QString::fromStdString(kPeers + "danted-peer.sh"), args));
        std::string why;
        if (!m_dante.back()->WaitListening(port, why)) {
            m_skip = "dante cannot start: " + why;
            return 0;
        }
        return port;
    }
    int StartTinyproxy() {
        const int port = FreePort();
        m_tinyproxy = std::make_unique<PeerProcess>(
            QString::fromStdString(kPeers + "tinyproxy-peer.sh"),
            QStringList{QString::number(port), m_dir.path() + "/tinyproxy", kHttpUser,
                        kHttpPassword});
        std::string why;
        if (!m_tinyproxy->WaitListening(port, why)) {
            m_skip = "tinyproxy cannot start: " + why;
            return 0;
        }
        return port;
    }

    // Runs the login dialogue of the telnet peer and checks what the far side saw.
    static void ExpectTelnetLogin(HeadlessSession& s, const std::string& seen) {
        ASSERT_TRUE(s.WaitScreen(seen, 10000)) << s.Screen();
        ASSERT_TRUE(s.WaitScreen("login: ")) << s.Screen();
        s.Send("hello\r");
        ASSERT_TRUE(s.WaitScreen("GOT:hello")) << s.Screen();
        // The login program ends: the host closes and the report is shown.
        ASSERT_TRUE(WaitUntil([&] { return s.m_closed == 1; }, 10000));
        EXPECT_EQ(s.m_connected, 0);
        EXPECT_TRUE(s.ScreenHas(Gbk("与站点的连接已断开。")));
    }

    static HeadlessSession& Proxied(HeadlessSession& s, int kind, int proxyPort,
                                    const std::string& user = "", const std::string& password = "",
                                    const std::string& proxyHost = "127.0.0.1") {
        s.m_site.m_proxyType = kind;
        SetFieldText(s.m_site.m_proxyHost, proxyHost);
        s.m_site.m_proxyPort = static_cast<std::uint32_t>(proxyPort);
        SetFieldText(s.m_site.m_proxyUser, user);
        SetFieldText(s.m_site.m_proxyPassword, password);
        return s;
    }

    static inline const QString kHttpUser = "vexal";
    static inline const QString kHttpPassword = "Tp-secret-7";
    static inline const char* kSocksUser = "vexalsocks";
    static inline const char* kSocksPassword = "Vx-socks-9";

    QTemporaryDir m_dir;
    int m_mainThreadLookUps = 0;
    std::string m_skip;
    std::unique_ptr<PeerProcess> m_telnetd, m_tinyproxy;
    std::vector<std::unique_ptr<PeerProcess>> m_dante;
};

}  // namespace

TEST_F(PeerTest, TelnetServerSeesTheTerminalTypeAndSize) {
    const int port = StartTelnetd();
    if (!port) GTEST_SKIP() << m_skip;
    HeadlessSession s(100, 30);
    s.m_termType = "xterm";
    ASSERT_TRUE(s.Start("127.0.0.1", port));
    ExpectTelnetLogin(s, "TERM=xterm SIZE=30x100");
}

TEST_F(PeerTest, TelnetServerAtTheDefaultSizeGetsNoWindowSize) {
    const int port = StartTelnetd();
    if (!port) GTEST_SKIP() << m_skip;
    HeadlessSession s(80, 24);
    ASSERT_TRUE(s.Start("localhost", port));
    // Without NAWS the pseudo terminal keeps the server's own size; the type is the default.
    ASSERT_TRUE(s.WaitScreen("TERM=vt100", 10000)) << s.Screen();
    EXPECT_FALSE(s.ScreenHas("SIZE=24x80"));
}

TEST_F(PeerTest, Socks4AndSocks5ThroughDante) {
    const int telnet = StartTelnetd();
    if (!telnet) GTEST_SKIP() << m_skip;
    const int dante = StartDante("none");
    if (!dante) GTEST_SKIP() << m_skip;
    {
        HeadlessSession s(100, 30);
        Proxied(s, ProxySocks4, dante, "anyone");
        ASSERT_TRUE(s.Start("127.0.0.1", telnet));
        ExpectTelnetLogin(s, "SIZE=30x100");
        // The proxy's answer never reached the screen.
        EXPECT_EQ(s.m_fed.find(std::string("\0\x5a", 2)), std::string::npos);
    }
    {
        HeadlessSession s(100, 30);
        Proxied(s, ProxySocks5, dante);
        ASSERT_TRUE(s.Start("127.0.0.1", telnet));
        ExpectTelnetLogin(s, "SIZE=30x100");
        EXPECT_EQ(s.m_fed.rfind("\x05\x00", 0), std::string::npos);
    }
    // Nothing listens there: dante's refusal of the connect says why (SOCKS4 knows less).
    const struct {
        int kind;
        const char* reason;
    } downCases[] = {{ProxySocks4, "代理服务器拒绝了连接，或连不上站点"},
                     {ProxySocks5, "站点拒绝连接：站点的这个端口上没有服务在运行"}};
    for (const auto& c : downCases) {
        HeadlessSession s;
        Proxied(s, c.kind, dante);
        ASSERT_TRUE(s.Start("127.0.0.1", FreePort()));
        ASSERT_TRUE(WaitUntil([&] { return !s.m_errors.empty(); }, 10000));
        EXPECT_EQ(s.m_errors[0], std::make_pair(-3, Gbk("Socks 代理服务器错误")));
        EXPECT_EQ(s.m_reasons[0], Gbk(c.reason)) << c.kind;
        EXPECT_TRUE(s.ScreenHas(Gbk("原因：") + Gbk(c.reason))) << s.Screen();
    }
}

TEST_F(PeerTest, Socks5UserNameAndPasswordThroughDante) {
    const int telnet = StartTelnetd();
    if (!telnet) GTEST_SKIP() << m_skip;
    const int dante = StartDante("username", {kSocksUser, kSocksPassword});
    if (!dante) GTEST_SKIP() << m_skip;
    struct Cleanup {
        ~Cleanup() {
            QProcess::execute(
                "sh", {QString::fromStdString(kPeers + "danted-peer.sh"), "cleanup", kSocksUser});
        }
    } cleanup;
    {
        HeadlessSession s(100, 30);
        s.m_packetLog = true;
        Proxied(s, ProxySocks5, dante, kSocksUser, kSocksPassword);
        ASSERT_TRUE(s.Start("127.0.0.1", telnet));
        ExpectTelnetLogin(s, "SIZE=30x100");
    }
    {
        HeadlessSession s;
        Proxied(s, ProxySocks5, dante, kSocksUser, "wrong-password");
        ASSERT_TRUE(s.Start("127.0.0.1", telnet));
        ASSERT_TRUE(WaitUntil([&] { return !s.m_errors.empty(); }, 10000));
        EXPECT_EQ(s.m_errors[0], std::make_pair(-2, Gbk("Socks 代理服务器错误")));
        EXPECT_TRUE(s.ScreenHas(Gbk("Socks 代理服务器错误")));
        EXPECT_TRUE(s.ScreenHas(Gbk("原因：代理服务器不接受这个用户名或密码"))) << s.Screen();
        EXPECT_EQ(s.m_panes.back(), Gbk("connect error: -2 (代理服务器不接受这个用户名或密码)"));
    }
    {  // no account given to a proxy that wants one
        HeadlessSession s;
        Proxied(s, ProxySocks5, dante);
        ASSERT_TRUE(s.Start("127.0.0.1", telnet));
        ASSERT_TRUE(WaitUntil([&] { return !s.m_errors.empty(); }, 10000));
        EXPECT_EQ(s.m_errors[0], std::make_pair(-1, Gbk("Socks 代理服务器不支持的登陆方式")));
        EXPECT_EQ(s.m_reasons[0], Gbk("代理服务器要求用户名和密码"));
    }
}

TEST_F(PeerTest, HttpConnectThroughTinyproxy) {
    const int telnet = StartTelnetd();
    if (!telnet) GTEST_SKIP() << m_skip;
    const int proxy = StartTinyproxy();
    if (!proxy) GTEST_SKIP() << m_skip;
    {
        HeadlessSession s(100, 30);
        Proxied(s, ProxyHttp, proxy, kHttpUser.toStdString(), kHttpPassword.toStdString());
        ASSERT_TRUE(s.Start("127.0.0.1", telnet));
        ExpectTelnetLogin(s, "SIZE=30x100");
    }
    {  // no credentials: 407
        HeadlessSession s;
        Proxied(s, ProxyHttp, proxy);
        ASSERT_TRUE(s.Start("127.0.0.1", telnet));
        ASSERT_TRUE(WaitUntil([&] { return !s.m_errors.empty(); }, 10000));
        EXPECT_EQ(s.m_errors[0], std::make_pair(407, Gbk("Http代理认证失败")));
        EXPECT_TRUE(s.ScreenHas(Gbk("Http代理认证失败")));
        EXPECT_EQ(s.m_reasons[0], Gbk("代理服务器要求用户名和密码"));
    }
    {  // wrong credentials: this proxy answers 401, a plain proxy error
        HeadlessSession s;
        Proxied(s, ProxyHttp, proxy, kHttpUser.toStdString(), "wrong");
        ASSERT_TRUE(s.Start("127.0.0.1", telnet));
        ASSERT_TRUE(WaitUntil([&] { return !s.m_errors.empty(); }, 10000));
        EXPECT_EQ(s.m_errors[0], std::make_pair(401, Gbk("Http代理服务器出错")));
        EXPECT_TRUE(s.ScreenHas(Gbk("原因：代理服务器不接受这个用户名或密码"))) << s.Screen();
        EXPECT_EQ(s.m_panes.back(), Gbk("connect error: 401 (代理服务器不接受这个用户名或密码)"));
    }
}

// Proxy and site both named "localhost": each name is looked up off the user-interface thread
// (the proxy's here, a SOCKS4 target here too; SOCKS5 and HTTP hand the name to the proxy),
// and every kind still reaches the site.
TEST_F(PeerTest, ProxyAndSiteGivenByName) {
    const int telnet = StartTelnetd();
    if (!telnet) GTEST_SKIP() << m_skip;
    const int dante = StartDante("none");
    if (!dante) GTEST_SKIP() << m_skip;
    const int http = StartTinyproxy();
    if (!http) GTEST_SKIP() << m_skip;
    const struct {
        int kind, port;
        std::string user, password;
    } cases[] = {{ProxySocks4, dante, "anyone", ""},
                 {ProxySocks5, dante, "", ""},
                 {ProxyHttp, http, kHttpUser.toStdString(), kHttpPassword.toStdString()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        HeadlessSession s(100, 30);
        Proxied(s, c.kind, c.port, c.user, c.password, "localhost");
        ASSERT_TRUE(s.Start("localhost", telnet));
        EXPECT_EQ(s.m_panes.front(), LoadLangString(CProxySock::kResolvingText));
        ExpectTelnetLogin(s, "SIZE=30x100");
    }
    {  // a telnet proxy: the telnet server itself, its first line the end of the dialogue
        HeadlessSession s(100, 30);
        Proxied(s, ProxyTelnet, telnet, "", "", "localhost");
        SetFieldText(s.m_site.m_proxyEndMarker, "TERM=");
        ASSERT_TRUE(s.Start("localhost", telnet));
        ExpectTelnetLogin(s, "SIZE=30x100");
    }
}
