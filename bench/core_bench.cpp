// Costs of the core helpers on the hot paths: every received chunk is converted for display,
// every auto-login chunk searched, every option read through the INI layer.
#include <benchmark/benchmark.h>

#include <QString>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <ctime>

#include <cstdlib>

#include <cstdio>
#include <string>

#include "platform/IniFile.h"
#include "session/core/Charset.h"
#include "session/core/SiteRecord.h"
#include "session/core/TextHelpers.h"

namespace {

std::string ScreenRow() {
    return Utf8ToGbk("\x1b[1;33m【 水木社区 】\x1b[m 欢迎光临，请输入代号: guest  \x1b[5C末尾");
}

void BM_GbkToQString(benchmark::State& state) {
    const std::string row = ScreenRow();
    for (auto _ : state) benchmark::DoNotOptimize(GbkToQString(row));
}
BENCHMARK(BM_GbkToQString);

void BM_Big5ToGb(benchmark::State& state) {
    const std::string big5 = Utf8ToBig5("國際體驗 繁體中文站點的一行文字 ok");
    for (auto _ : state) {
        std::string t = big5;
        Big5ToGb(t);
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_Big5ToGb);

void BM_StripAnsi(benchmark::State& state) {
    const std::string row = ScreenRow();
    for (auto _ : state) benchmark::DoNotOptimize(StripAnsi(row));
}
BENCHMARK(BM_StripAnsi);

void BM_FindNoCase(benchmark::State& state) {
    std::string chunk;
    for (int i = 0; i < 40; ++i) chunk += ScreenRow();
    const std::string needle = Utf8ToGbk("上次连线时间");
    for (auto _ : state) benchmark::DoNotOptimize(FindNoCase(needle, chunk));
}
BENCHMARK(BM_FindNoCase);

void BM_SiteRecordCopy(benchmark::State& state) {
    SiteRecord a;
    for (auto _ : state) {
        SiteRecord b(a);
        benchmark::DoNotOptimize(b);
    }
}
BENCHMARK(BM_SiteRecordCopy);

// A settings file of 200 keys; settled ages it past the time the read cache waits for before it
// trusts a file (a file written just now is read from disk every time).
std::string MakeSettingsFile(bool settled) {
    char path[] = "/tmp/vexal-bench-XXXXXX";
    int fd = mkstemp(path);
    close(fd);
    for (int i = 0; i < 200; ++i) WriteIniInt("Setup", "Key" + std::to_string(i), i, path);
    if (settled) {
        const struct timespec old[2] = {{std::time(nullptr) - 60, 0}, {std::time(nullptr) - 60, 0}};
        utimensat(AT_FDCWD, path, old, 0);
    }
    return path;
}

void BM_ProfileIntCached(benchmark::State& state) {
    const std::string path = MakeSettingsFile(true);
    GetPrivateProfileInt("Setup", "Key150", 0, path);  // the read that fills the cache
    for (auto _ : state) benchmark::DoNotOptimize(GetPrivateProfileInt("Setup", "Key150", 0, path));
    std::remove(path.c_str());
}
BENCHMARK(BM_ProfileIntCached);

void BM_ProfileIntFreshFile(benchmark::State& state) {
    const std::string path = MakeSettingsFile(false);
    for (auto _ : state) benchmark::DoNotOptimize(GetPrivateProfileInt("Setup", "Key150", 0, path));
    std::remove(path.c_str());
}
BENCHMARK(BM_ProfileIntFreshFile);

}  // namespace

BENCHMARK_MAIN();
