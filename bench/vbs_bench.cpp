// What a VBScript run costs the user-interface thread: a counting loop (statements per
// second, breaths included), building a string piece by piece, and recursive calls.
#include "tests/vbs/RecordingSite.h"

#include <benchmark/benchmark.h>

namespace {

void RunScript(benchmark::State& state, const QString& text, std::int64_t itemsPerRun) {
    RecordingSite site;
    auto engine = ConnectedEngine(site);
    for (auto _ : state) {
        if (!engine->ParseScriptText(text) || !site.errors.empty())
            state.SkipWithError("script failed");
    }
    state.SetItemsProcessed(state.iterations() * itemsPerRun);
}

void BM_CountingLoop(benchmark::State& state) {
    RunScript(state, "n = 0\nFor i = 1 To 10000\n  n = n + i\nNext", 10000);
}
BENCHMARK(BM_CountingLoop);

void BM_StringBuilding(benchmark::State& state) {
    RunScript(state,
              "s = \"\"\nFor i = 1 To 2000\n  s = s & Chr(65 + i Mod 26)\nNext\nn = Len(Replace(s, "
              "\"A\", \"aa\"))",
              2000);
}
BENCHMARK(BM_StringBuilding);

void BM_RecursiveCalls(benchmark::State& state) {
    RunScript(state,
              "Function Fib(n)\n  If n < 2 Then Fib = n Else Fib = Fib(n - 1) + Fib(n - 2)\nEnd "
              "Function\nx = Fib(15)",
              1973);  // calls of Fib(15)
}
BENCHMARK(BM_RecursiveCalls);

}  // namespace

BENCHMARK_MAIN();
