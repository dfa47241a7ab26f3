// The update check against a real HTTP server on 127.0.0.1 serving version.txt and whatsnew.txt.
#include "web/UpdateCheck.h"

#include "tests/lib/TempHome.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>

// Runs the update check against a spawned Python HTTP server whose folder the tests rewrite
// between requests. In the fixture, Serve sets what the server offers, Check fetches and judges
// it, and Apply turns the result into a list of the callbacks it caused. The site folder,
// update.log and m_msgNo carry over from one step to the next within a test, so the order of
// statements matters. The stop test uses CUpdateCheck instead, because it needs a check that runs
// in the background. The last test parses texts without a server.
extern char** environ;

namespace {

class UpdateServer {
public:
    // Starts the script with the folder and a port file, then polls that file until it holds a
    // port. 2400 rounds of 25 ms make the minute. If the spawn fails, m_pid is 0, the loop is
    // skipped and Up() stays false.
    explicit UpdateServer(const std::string& folder) {
        const std::string portFile = folder + "/.port";
        const std::string script = VEXAL_TEST_DATA "/../web/update_server.py";
        const char* argv[] = {"python3", script.c_str(), folder.c_str(), portFile.c_str(), nullptr};
        if (posix_spawnp(&m_pid, "python3", nullptr, nullptr, const_cast<char**>(argv), environ) !=
            0)
            m_pid = 0;
        // A loaded machine only makes the wait longer: up to a minute, or until the server ends.
        for (int i = 0; i < 2400 && m_port.empty() && m_pid > 0; ++i) {
            m_port = ReadWholeFile(portFile);
            if (!m_port.empty()) break;
            // WNOHANG returns at once, and returns the pid only when the server has ended. That
            // call also reaps it, so m_pid is cleared to end the loop and to keep the destructor
            // from signalling a pid that may belong to another process by then.
            if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) m_pid = 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }
    // The second waitpid blocks, so the server is gone before m_site and m_home, declared ahead of
    // m_server, are destroyed.
    ~UpdateServer() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    std::string Host() const { return "http://127.0.0.1:" + m_port + "/"; }
    bool Up() const { return !m_port.empty(); }

private:
    pid_t m_pid = 0;
    std::string m_port;
};

class UpdateCheckTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so m_home and m_site must stay above m_server. The
    // comma expression writes a file under the site folder first and then yields m_site, which
    // puts the write before the spawn.
    UpdateCheckTest()
        : m_site(m_home.Dir() + "/site"),
          m_server((TempHome::WriteFile(m_site + "/x", ""), m_site)) {}
    // A fatal failure here skips the test body, so no test waits on a server that didn't start.
    void SetUp() override { ASSERT_TRUE(m_server.Up()); }

    // An empty whatsNew leaves an earlier whatsnew.txt in place; a test that needs it gone has to
    // remove it.
    void Serve(const std::string& version, const std::string& whatsNew = "new things") {
        TempHome::WriteFile(m_site + "/version.txt", version);
        if (!whatsNew.empty()) TempHome::WriteFile(m_site + "/whatsnew.txt", whatsNew);
    }
    UpdateCheckResult Check(bool silent, const std::string& path = "") {
        UpdateCheckInput input;
        input.host = m_server.Host() + path;
        input.programVersion = {3, 2, 6, 0};
        input.silent = silent;
        input.skipLogPath = m_home.Dir() + "/update.log";
        std::atomic<bool> stop{false};
        return RunUpdateCheck(input, stop);
    }
    // Applies a result the way the main window does, recording what it would show and open.
    std::vector<std::string> Apply(const UpdateCheckResult& result, bool silent, bool answerYes) {
        std::vector<std::string> seen;
        UpdateUi ui;
        ui.host = "http://h/";
        ui.skipLogPath = m_home.Dir() + "/update.log";
        // Points at the fixture's member, so a notice number stored by one Apply is seen by the
        // next.
        ui.msgNo = &m_msgNo;
        // Answers inside the callback, so the list is complete when Apply returns. Only the size
        // of the text is recorded, which keeps the 64 KB case readable.
        ui.askDownload = [&](const std::string& text, std::function<void(bool)> answered) {
            seen.push_back("ask " + std::to_string(text.size()));
            answered(answerYes);
        };
        ui.message = [&](const std::string& text) { seen.push_back("message " + text); };
        ui.open = [&](const std::string& url) { seen.push_back("open " + url); };
        ApplyUpdateResult(result, silent, ui);
        return seen;
    }

    TempHome m_home;
    std::string m_site;
    UpdateServer m_server;
    int m_msgNo = 100;
};

using Seen = std::vector<std::string>;

TEST_F(UpdateCheckTest, ComparesVersionsAndTellsOnlyTheMenuCheck) {
    Serve("3.2.6.0 0");
    EXPECT_EQ(Apply(Check(false), false, true),
              Seen{"message 目前最新版本是3.2.6.0。不需要更新。"});
    EXPECT_EQ(Apply(Check(true), true, true), Seen{});
    Serve("3.2.5.9 0");
    EXPECT_EQ(Check(false).outcome, UpdateCheckResult::UpToDate);
    Serve("garbage");
    EXPECT_EQ(Apply(Check(false), false, true), Seen{"message 检查更新失败！"});
    EXPECT_EQ(Apply(Check(true), true, true), Seen{});
    // A 404 answer is a failure, never a version or what's new.
    EXPECT_EQ(Check(false, "missing/").outcome, UpdateCheckResult::Failed);
}

TEST_F(UpdateCheckTest, NewerVersionAsksAndRemembersADeclinedOne) {
    // 70 * 1024 is 71680 bytes, more than the check keeps: the result is cut to 65535.
    Serve("3.3.0.0 0", std::string(70 * 1024, 'w'));
    const UpdateCheckResult found = Check(true);
    ASSERT_EQ(found.outcome, UpdateCheckResult::Found);
    EXPECT_EQ(found.whatsNew.size(), 65535u);
    EXPECT_EQ(Apply(found, true, true), (Seen{"ask 65535", "open http://h/down.htm"}));
    // Declining is what writes update.log, so this has to come before the SkippedBefore check
    // below.
    EXPECT_EQ(Apply(found, true, false), Seen{"ask 65535"});
    EXPECT_EQ(ReadWholeFile(m_home.Dir() + "/update.log"), "3.3.0.0\n");
    EXPECT_EQ(Check(true).outcome, UpdateCheckResult::SkippedBefore);  // quiet: not asked again
    EXPECT_EQ(Check(false).outcome, UpdateCheckResult::Found);         // the menu asks again
    Serve("3.3.0.1 0");
    EXPECT_EQ(Check(true).outcome, UpdateCheckResult::Found);  // newer than the skipped one
    // Without what's new the menu check says it failed.
    std::remove((m_site + "/whatsnew.txt").c_str());
    EXPECT_EQ(Apply(Check(false), false, true), Seen{"message 检查更新失败！"});
}

TEST_F(UpdateCheckTest, NoticeOpensOnceAndOnlyAWebAddress) {
    Serve("3.2.6.0 1 http://h/notice.htm");
    // Notice 1 opens although m_msgNo starts at 100: a lower number still counts as new. The
    // repeat finds 1 already stored and opens nothing.
    EXPECT_EQ(Apply(Check(true), true, true), Seen{"open http://h/notice.htm"});
    EXPECT_EQ(m_msgNo, 1);
    EXPECT_EQ(Apply(Check(true), true, true), Seen{});
    Serve("3.2.6.0 2 /usr/bin/xterm");
    EXPECT_EQ(Apply(Check(true), true, true), Seen{});
    // The number is stored even though the address was refused.
    EXPECT_EQ(m_msgNo, 2);
    // Notice number 0 opens nothing, even with a web address and a stored number that differs.
    Serve("3.2.6.0 0 http://h/zero.htm");
    EXPECT_EQ(Apply(Check(true), true, true), Seen{});
}

TEST_F(UpdateCheckTest, StopEndsAHeldTransferInSeconds) {
    Serve("3.3.0.0 0");
    CUpdateCheck check;
    UpdateCheckInput input;
    input.host = m_server.Host() + "hold/";
    // Atomic because the callback may run on another thread than the test.
    std::atomic<int> finished{0};
    ASSERT_TRUE(check.Start(input, [&](const UpdateCheckResult&, bool) { ++finished; }));
    EXPECT_FALSE(check.Start(input, nullptr));  // one check at a time
    // Stopped while the server holds the request, not before it went out.
    for (int i = 0; i < 2400 && !std::filesystem::exists(m_site + "/.held"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_TRUE(std::filesystem::exists(m_site + "/.held"))
        << "the held request never reached the server";
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(check.Stop(5000));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(finished, 0);  // nothing reaches the user interface after a stop
}

TEST(UpdateFiles, ParsesVersionFileAndSkipLog) {
    // The line ending must not end up in noticeUrl.
    const auto file = ParseVersionFile("3.2.6.0 1 http://h/n.htm\r\n");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->version, (VersionNumbers{3, 2, 6, 0}));
    EXPECT_EQ(file->noticeNumber, 1);
    EXPECT_EQ(file->noticeUrl, "http://h/n.htm");
    EXPECT_FALSE(ParseVersionFile("3.2.6 1"));
    // The first part that differs decides: 3 against 2 in second place outweighs the 9s that
    // follow.
    EXPECT_TRUE(IsNewerVersion({3, 3, 0, 0}, {3, 2, 9, 9}));
    EXPECT_FALSE(IsNewerVersion({3, 2, 6, 0}, {3, 2, 6, 0}));
    EXPECT_FALSE(IsNewerVersion({2, 9, 9, 9}, {3, 0, 0, 0}));
    EXPECT_FALSE(ReadSkippedVersion("/nonexistent/update.log"));
    std::atomic<bool> stop{false};
    // Only the scheme is at issue here: a file address gives -1 instead of the file's contents.
    EXPECT_EQ(HttpGetRequest("file:///etc/passwd", 100, stop).code, -1);
}

}  // namespace
