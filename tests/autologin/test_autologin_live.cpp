// Automatic log-in against the scripted test BBS host, for every BBS kind.
#include "../bbshost/BbsHostProcess.h"
#include "../net/NetTestKit.h"

#include "session/core/LoginPromptTable.h"
#include "tests/lib/WholeFile.h"

#include <QTemporaryDir>

#include <fstream>
#include <sstream>

using namespace nettest;

namespace {

// The host's "recv" log lines joined: every byte the client sent, still escaped.
std::string SentBytes(const std::string& logPath) {
    std::ifstream in(logPath);
    std::string line, all;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string time, conn, event;
        fields >> time >> conn >> event;
        if (event != "recv") continue;
        std::string payload;
        std::getline(fields, payload);
        if (!payload.empty() && payload[0] == ' ') payload.erase(0, 1);
        all += payload;
    }
    return all;
}

std::string Utf8Of(const std::string& gbk) { return GbkToUtf8(gbk); }

bool LogHas(const std::string& logPath, const std::string& needle) {
    return ReadWholeFile(logPath).find(needle) != std::string::npos;
}

class TestHost {
public:
    explicit TestHost(int kind) {
        m_log = m_dir.filePath("host.log").toStdString();
        m_port = m_host.Start({"--kind", QString::number(kind), "--port", "0", "--log",
                               QString::fromStdString(m_log), "--user", "guest", "--password", "pw",
                               "--idle-timeout", "20"});
    }
    int Port() const { return m_port; }
    const std::string& Log() const { return m_log; }

private:
    QTemporaryDir m_dir;
    BbsHostProcess m_host;
    std::string m_log;
    int m_port = 0;
};

void PrepareSite(SiteRecord& site, int kind, int port) {
    site.InitFromUrl("127.0.0.1:" + std::to_string(port), 23, kind);
    SetFieldText(site.m_user, "guest");
    SetFieldText(site.m_password, "pw");
    site.m_autoLoginOn = 1;
    site.m_autoLogin.LoadDefaults(kind);
    site.m_autoLogin.m_owner = &site;
}

TEST(AutoLoginLive, EachKindLogsInOnceAndAgainAfterReconnect) {
    App();
    for (int kind = 1; kind <= 5; ++kind) {
        SCOPED_TRACE("kind " + std::to_string(kind));
        TestHost host(kind);
        ASSERT_GT(host.Port(), 0) << "the test BBS host did not start";
        SiteRecord saved;
        PrepareSite(saved, kind, host.Port());
        const int loginCount = saved.m_autoLogin.m_count;

        for (int connection = 1; connection <= 2; ++connection) {
            HeadlessSession session;
            session.m_site.CopyFrom(saved);
            // What a reconnect restores: the table's count and the user-name mark.
            session.m_site.m_autoLogin.m_count = loginCount;
            session.m_site.m_autoLogin.m_userSent = 0;
            session.m_site.m_autoLogin.m_owner = &session.m_site;
            ASSERT_TRUE(session.Start("127.0.0.1", host.Port()));
            const std::string marker = "c" + std::to_string(connection) + " login guest";
            ASSERT_TRUE(WaitUntil([&] { return LogHas(host.Log(), marker); }, 8000))
                << Utf8Of(session.Screen()) << "\nhost log:\n"
                << ReadWholeFile(host.Log());
            // Wait until the log-in ended at the menu, then give any late reply the time to
            // arrive.
            EXPECT_TRUE(WaitUntil([&] { return session.m_site.m_autoLogin.m_count == 0; }, 8000))
                << "log-in must end itself\n"
                << Utf8Of(session.Screen());
            SettleWithoutExpecting(300);
            session.Close();
            const std::string closed = "c" + std::to_string(connection) + " close";
            WaitUntil([&] { return LogHas(host.Log(), closed); });
        }
        // Exactly the id, the password and one Enter a page before the menu, once per
        // connection: YTHT shows two pages that wait for a key before its last-login page.
        const std::string once = kind == SiteYTHT ? R"(guest\npw\n\n\n\n)" : R"(guest\npw\n\n)";
        EXPECT_EQ(SentBytes(host.Log()), once + once);
    }
}

}  // namespace
