// What a script hook costs the user-interface thread: one call of a trivial hook, the look-up
// of a hook that is not there, and the receive path (emulator plus "OnDataCome") with and
// without a hook, in bytes per second.
#include "tests/script/TestBridge.h"

#include "script/PythonHost.h"
#include "script/ScriptHooks.h"
#include "session/emu/AnsiEmulator.h"

#include <benchmark/benchmark.h>

namespace {

struct Host {
    Host() {
        m_dir = MakeProgramFolder("def OnDataCome(serial):\n    pass\n");
        m_bridge = std::make_unique<CTestBridge>(m_dir);
        SetScriptBridge(m_bridge.get());
        InitPythonHost();
    }
    ~Host() {
        ShutdownPythonHost();
        SetScriptBridge(nullptr);
        std::filesystem::remove_all(m_dir);
    }
    std::string m_dir;
    std::unique_ptr<CTestBridge> m_bridge;
};

Host& TheHost() {
    static Host host;
    return host;
}

std::string Screen() {
    std::string s = ReadWholeFile(std::string(VEXAL_TEST_DATA) + "/bbs/screens/k1_articles.ans");
    if (s.empty()) {
        for (int r = 0; r < 24; ++r) s += "\x1b[1;33m" + std::string(70, 'x') + "\x1b[m\r\n";
    }
    return s;
}

void BM_HookCall(benchmark::State& state) {
    TheHost();
    for (auto _ : state) benchmark::DoNotOptimize(CallScriptHook("OnDataCome", {1}));
}
BENCHMARK(BM_HookCall);

void BM_MissingHook(benchmark::State& state) {
    TheHost();
    for (auto _ : state) benchmark::DoNotOptimize(CallScriptHook("OnTimer", {1}));
}
BENCHMARK(BM_MissingHook);

// range(0): 0 no hook fired, 1 the trivial "OnDataCome" after every chunk.
void BM_ReceivePath(benchmark::State& state) {
    TheHost();
    const std::string screen = Screen();
    CAnsiEmulator emu;
    emu.Reset();
    const bool hook = state.range(0) != 0;
    for (auto _ : state) {
        emu.UseFullLevel();
        emu.Feed(screen);
        if (hook) CallScriptHook("OnDataCome", {1});
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(screen.size()));
}
BENCHMARK(BM_ReceivePath)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
