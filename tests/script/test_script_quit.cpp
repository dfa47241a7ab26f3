// Quitting the program while scripts run: the host must neither hang nor finalise the
// interpreter under a thread that still uses it. Each case runs in a process of its own (the
// interpreter is finalised, or deliberately left running, at the end).
#include "tests/script/TestBridge.h"

#include "script/PythonHost.h"
#include "script/ScriptHooks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

namespace {

// Runs first in this process: with EnablePython off nothing is started at all.
TEST(HostOff, NothingStartsWithEnablePythonOff) {
    std::string dir = MakeProgramFolder("from Vexal import *\n");
    CTestBridge bridge(dir);
    ScriptHostOptions off;
    off.enablePython = false;
    bridge.SetOptions(off);
    SetScriptBridge(&bridge);
    InitPythonHost();
    EXPECT_FALSE(PythonHostInitialised());
    EXPECT_TRUE(bridge.m_status.empty());
    EXPECT_FALSE(CallScriptHook("OnKeyDown", {1, 1, 1, 1}));
    RunScriptCode("x = 1\n", 1);
    EXPECT_EQ(RunningScriptCount(), 0);
    ShutdownPythonHost();
    SetScriptBridge(nullptr);
    std::filesystem::remove_all(dir);
}

class QuitTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "test_script_quit";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QCoreApplication>(argc, argv);
        m_dir = MakeProgramFolder("from Vexal import *\n");
        m_bridge = std::make_unique<CTestBridge>(m_dir);
        m_bridge->AddSession(1).SetRow(0, "screen");
        SetScriptBridge(m_bridge.get());
        InitPythonHost();
        ASSERT_TRUE(PythonGlobalsLoaded());
    }

    // Waits until the script has written its marker file.
    bool WaitForMarker(const std::string& name) {
        return PumpUntil([&] { return std::filesystem::exists(m_dir + name); }, 5000);
    }

    std::unique_ptr<QCoreApplication> m_app;
    std::string m_dir;
    std::unique_ptr<CTestBridge> m_bridge;
};

// The script is blocked inside GetText: its work waits for an event loop that never runs again.
TEST_F(QuitTest, QuitWhileAScriptWaitsInsideAModuleCall) {
    RunScriptCode(
        "import threading\n"
        "w = GetWorkDir()\n"
        "def wait_in_calls(name):\n"
        "    try:\n"
        "        while True:\n"
        "            GetText(1, 0)\n"
        "    except RuntimeError as e:\n"
        "        open(w + name, 'w').write(str(e))\n"
        "threading.Thread(target=wait_in_calls, args=('raised-helper',), daemon=True).start()\n"
        "open(w + 'started', 'w').close()\n"
        "wait_in_calls('raised')\n",
        1);
    ASSERT_TRUE(WaitForMarker("started"));
    // Both threads are inside GetText, its work queued for an event loop that no longer runs.
    ASSERT_TRUE(WaitWithoutEvents([] { return ScriptCallsWaitingForUi() == 2; }));

    auto t0 = std::chrono::steady_clock::now();
    ShutdownPythonHost();
    auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_LT(took, std::chrono::seconds(3));
    EXPECT_EQ(RunningScriptCount(), 0);
    EXPECT_FALSE(PythonHostInitialised()) << "nothing ran any more, so it was finalised";
    EXPECT_NE(ReadWholeFile(m_dir + "raised").find("shutting down"), std::string::npos);
    EXPECT_NE(ReadWholeFile(m_dir + "raised-helper").find("shutting down"), std::string::npos)
        << "a thread the script started is waited for too";
    EXPECT_FALSE(CallScriptHook("OnKeyDown", {1, 1, 1, 1}));
    QCoreApplication::processEvents();  // the dropped call must not run
    EXPECT_EQ(g_offThreadCalls.load(), 0);
    SetScriptBridge(nullptr);
    std::filesystem::remove_all(m_dir);
}

// A script that will not stop keeps the interpreter: shut-down returns after its bounded wait,
// the module refuses every call, and the process still exits cleanly.
TEST_F(QuitTest, QuitWhileAScriptRefusesToStop) {
    SetScriptStopTimeout(400);
    RunScriptCode("import time\n"
                  "open(GetWorkDir() + 'started', 'w').close()\n"
                  "refused = 0\n"
                  "while True:\n"
                  "    try:\n"
                  "        time.sleep(0.01)\n"
                  "        GetSessionNum()\n"
                  "    except BaseException:\n"
                  "        refused += 1\n"
                  "        if refused == 5:\n"
                  "            open('" +
                      m_dir + "refused', 'w').close()\n",
                  1);
    ASSERT_TRUE(WaitForMarker("started"));
    auto t0 = std::chrono::steady_clock::now();
    ShutdownPythonHost();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    EXPECT_TRUE(PythonHostInitialised()) << "not finalised under a running thread";
    EXPECT_EQ(RunningScriptCount(), 1);
    EXPECT_FALSE(ScriptingActive());
    // The bridge goes away as it does at exit; the script only ever meets the closed gate.
    SetScriptBridge(nullptr);
    m_bridge.reset();
    EXPECT_TRUE(PumpUntil([&] { return std::filesystem::exists(m_dir + "refused"); }));
}

}  // namespace
