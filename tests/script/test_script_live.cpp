// Scripts against a live session: the scripted test BBS host on loopback, a real socket, the real
// emulator, and a script thread that reads the screen and sends keys while the receive path
// fires "OnDataCome" on this thread.
#include "tests/script/EmuSession.h"
#include "tests/bbshost/BbsHostProcess.h"

#include "script/PythonHost.h"

#include <gtest/gtest.h>

namespace {

// Runs Python scripts against a real emulator session, once connected to a host process and once
// fed from a screen dump. Each test starts a script with RunScriptCode, then pumps events on its
// own thread until no script is running and the expected status texts have arrived. The bridge
// owns the session and collects those texts, so the checks index its status list from the size it
// had before the run.
const char* const kMenuTitle = "[\xd6\xf7\xd1\xa1\xb5\xa5]";                    // "[主选单]"
const char* const kBoardsTitle = "[\xcc\xd6\xc2\xdb\xc7\xf8\xc1\xd0\xb1\xed]";  // "[讨论区列表]"

class ProcessEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        // QCoreApplication keeps references to argc and argv, so both must outlive SetUp; hence
        // the statics.
        static char name[] = "test_script_live";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QCoreApplication>(argc, argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    std::unique_ptr<QCoreApplication> m_app;
};
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new ProcessEnvironment);

const char* const kGlobals = R"PY(
from Vexal import *
seen = []

def OnDataCome(serial):
    seen.append(GetText(serial, 0).strip())
)PY";

class LiveScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = MakeProgramFolder(kGlobals);
        m_bridge = std::make_unique<CTestBridge>(m_dir);
        SetScriptBridge(m_bridge.get());
        // TearDown leaves the Python host running, so it is reinitialised here, after the new
        // bridge is installed, rather than reused from an earlier test.
        ReinitPythonHost();
        ASSERT_TRUE(PythonGlobalsLoaded());
        g_offThreadCalls = 0;
    }

    void TearDown() override {
        // Scripts must finish before the bridge they call into goes away. An expectation rather
        // than an assertion, so the clean-up below still runs after a timeout.
        EXPECT_TRUE(PumpUntil([] { return RunningScriptCount() == 0; }));
        EXPECT_EQ(g_offThreadCalls.load(), 0);
        SetScriptBridge(nullptr);
        m_bridge.reset();
        m_host.Stop();
        std::filesystem::remove_all(m_dir);
    }

    // Starts the host; 0 when it cannot start.
    quint16 StartHost() {
        // The folder path already ends in a separator; file names are appended directly.
        m_log = m_dir + "host.log";
        return quint16(
            m_host.Start({"--kind", "firebird", "--port", "0", "--no-login", "--once",
                          "--idle-timeout", "30", "--log", QString::fromStdString(m_log)}));
    }

    std::string m_dir, m_log;
    std::unique_ptr<CTestBridge> m_bridge;
    BbsHostProcess m_host;
};

TEST_F(LiveScriptTest, ScriptThreadReadsTheScreenAndSendsToTheHost) {
    quint16 port = StartHost();
    if (port == 0) GTEST_SKIP() << "the test BBS host did not start (python3 missing?)";
    CEmuSession& s = m_bridge->Add(std::make_unique<CEmuSession>(1));
    ASSERT_TRUE(s.ConnectTo(port));
    ASSERT_TRUE(
        PumpUntil([&] { return s.m_emu.GetRowText(0).find(kMenuTitle) != std::string::npos; }));

    // Setup may already have left status texts, so the checks count from here: before + 0 is the
    // run's own text, + 1 and + 2 are the script's.
    size_t before = m_bridge->m_status.size();
    // The top row is read before 'B' is sent, otherwise the new screen could be taken for the old
    // one. The loop sleeps at most 200 * 0.02 = 4 seconds, inside the 10-second pump, and then
    // reports whatever row is there.
    RunScriptCode("import sys, time\n"
                  "sid = int(sys.argv[0])\n"
                  "top = GetText(sid, 0)\n"
                  "SendString(sid, 'B')\n"
                  "for i in range(200):\n"
                  "    if GetText(sid, 0) != top:\n"
                  "        break\n"
                  "    time.sleep(0.02)\n"
                  "SetScriptInfo(GetText(sid, 0).strip())\n"
                  "SetScriptInfo(str(len(seen) > 0 and seen[-1] == GetText(sid, 0).strip()))\n",
                  1);
    // The run's text, the script's two texts; its last one stays (no " 完成" after it).
    ASSERT_TRUE(PumpUntil(
        [&] { return RunningScriptCount() == 0 && m_bridge->m_status.size() >= before + 3; },
        10000));
    // Gives a surplus status text the chance to arrive before the exact count is checked.
    QCoreApplication::processEvents();
    const auto& status = m_bridge->m_status;
    EXPECT_EQ(status.size(), before + 3) << status.back().second;
    EXPECT_EQ(status[before + 1].second.rfind(kBoardsTitle, 0), 0u)
        << "the script read the new screen";
    EXPECT_EQ(status[before + 2].second, "True") << "OnDataCome ran on every chunk and saw it too";
    EXPECT_GT(s.m_chunks, 0);
    EXPECT_EQ(s.m_sent, std::vector<std::string>{"B"});
    // The host writes its log in another process, so the entry may lag behind the screen. The
    // result is ignored because the next check repeats the search and prints the log on failure.
    PumpUntil([&] { return ReadWholeFile(m_log).find(" recv B") != std::string::npos; }, 3000);
    EXPECT_NE(ReadWholeFile(m_log).find(" recv B"), std::string::npos) << ReadWholeFile(m_log);
}

TEST_F(LiveScriptTest, ScreenReadersOverTheEmulator) {
    const std::string screen =
        ReadWholeFile(std::string(VEXAL_TEST_DATA) + "/bbs/screens/k1_menu.ans");
    if (screen.empty()) GTEST_SKIP() << "no screen dump";
    CEmuSession& s = m_bridge->Add(std::make_unique<CEmuSession>(4));
    s.FeedScreen(screen);
    // The escape sequence counts from 1 and the caret functions from 0: row 6, column 9 is read
    // back as CaretX 8, CaretY 5.
    s.FeedScreen("\x1b[6;9H");
    size_t before = m_bridge->m_status.size();
    RunScriptCode(
        "t = GetAttrText(4, 0, 1)\n"
        "SetScriptInfo('%d %d %d %s' % (CaretX(4), CaretY(4), t.count('\\r\\n'), '\\x1b[' in t))\n"
        "SetScriptInfo(GetText(4, 0, 1))\n",
        4);
    ASSERT_TRUE(PumpUntil(
        [&] { return RunningScriptCount() == 0 && m_bridge->m_status.size() >= before + 3; }));
    // Rows 0 to 1 are inclusive, so two rows are joined by one line break, the third value.
    EXPECT_EQ(m_bridge->m_status[before + 1].second, "8 5 1 True");
    EXPECT_EQ(m_bridge->m_status[before + 2].second, s.m_emu.GetRowsText(0, 1));
}

}  // namespace
