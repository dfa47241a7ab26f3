// Throughput of the terminal emulator on a realistic BBS stream, next to libvterm fed the same
// screens in UTF-8, and the buffer memory a session costs.
#include "session/emu/AnsiEmulator.h"

#include "BbsStream.h"

#include <benchmark/benchmark.h>
#include <iconv.h>

extern "C" {
#include <vterm.h>
}

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

namespace {

// The cut is by byte count alone, so a chunk can end inside a two-byte character or an escape
// sequence.
constexpr std::size_t kChunk = 64 * 1024;
constexpr int kScreens = 400;

// Built on the first call and then shared, so both benchmarks, the byte rates and the memory
// measurement work from the same bytes.
const std::string& GbkStream() {
    static const std::string stream = BbsScreens(kScreens, 20261215);
    return stream;
}

const std::string& Utf8Stream() {
    static const std::string stream = [] {
        const std::string& in = GbkStream();
        // A two-byte GBK character takes at most three bytes in UTF-8 and ASCII stays at one, so
        // twice the input is enough. The room matters: the loop below takes every failure for a
        // bad byte.
        std::string out(in.size() * 2, '\0');
        iconv_t cd = iconv_open("UTF-8", "GBK");
        char* src = const_cast<char*>(in.data());
        std::size_t srcLeft = in.size();
        char* dst = out.data();
        std::size_t dstLeft = out.size();
        // iconv moves the pointers and counts itself, so after a failure the next call resumes
        // just past the skipped byte.
        while (srcLeft > 0 && iconv(cd, &src, &srcLeft, &dst, &dstLeft) == std::size_t(-1)) {
            ++src;  // the generator makes only mapped pairs; never loop on a bad byte
            --srcLeft;
        }
        iconv_close(cd);
        // dstLeft is the unused tail: 100 bytes in give a 200-byte buffer, and if 80 are left over
        // the result is 120 bytes.
        out.resize(out.size() - dstLeft);
        return out;
    }();
    return stream;
}

void BM_VexalEmulator(benchmark::State& state) {
    const std::string& s = GbkStream();
    CAnsiEmulator emu;
    EmulatorSettings settings;
    emu.SetSettings(settings);
    emu.Reset();
    for (auto _ : state) {
        // The last chunk is the remainder: 150000 bytes go in as 65536, 65536 and 18928.
        for (std::size_t i = 0; i < s.size(); i += kChunk)
            emu.Feed(s.data() + i, int(std::min(kChunk, s.size() - i)), true);
        benchmark::DoNotOptimize(emu.RowCells(0));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(s.size()));
    state.counters["screens/s"] =
        benchmark::Counter(double(state.iterations()) * kScreens, benchmark::Counter::kIsRate);
}

void BM_LibVTerm(benchmark::State& state) {
    const std::string& s = Utf8Stream();
    VTerm* vt = vterm_new(24, 80);
    vterm_set_utf8(vt, 1);
    // The screen layer makes libvterm keep cells instead of only parsing; it belongs to vt and
    // goes with vterm_free.
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    for (auto _ : state) {
        for (std::size_t i = 0; i < s.size(); i += kChunk)
            vterm_input_write(vt, s.data() + i, std::min(kChunk, s.size() - i));
        vterm_screen_flush_damage(screen);
    }
    vterm_free(vt);
    // Counted in GBK bytes although UTF-8 is fed, so that both benchmarks' byte rates refer to the
    // same screens.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(GbkStream().size()));
    state.counters["screens/s"] =
        benchmark::Counter(double(state.iterations()) * kScreens, benchmark::Counter::kIsRate);
}

// Several repetitions each; the best of each is compared, which keeps the ratio steady on a
// busy machine.
BENCHMARK(BM_VexalEmulator)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_LibVTerm)->Unit(benchmark::kMillisecond)->Repetitions(5);

// Keeps each run's screens per second so the ratio can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> screensPerSecond;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            // Repetitions also yield aggregate rows such as mean and standard deviation; these
            // must not compete for the best.
            if (r.run_type != Run::RT_Iteration) continue;
            auto it = r.counters.find("screens/s");
            if (it == r.counters.end()) continue;
            // The function name carries no repetition suffix, so all repetitions share one entry,
            // which starts at zero.
            double& best = screensPerSecond[r.run_name.function_name];
            best = std::max(best, it->second.value);
        }
    }
};

struct SessionMemory {
    std::size_t buffer;   // screen lines and slot arrays on the heap
    std::size_t session;  // the emulator object (link table included) plus the buffer
};

SessionMemory MeasureSession(int siteType) {
    auto emu = std::make_unique<CAnsiEmulator>();
    EmulatorSettings s;
    s.siteType = siteType;
    emu->SetSettings(s);
    emu->Reset();
    emu->Feed(GbkStream().substr(0, 200000));  // a busy screen allocates nothing further
    const std::size_t buffer = emu->ScreenBytes();
    return {buffer, sizeof(CAnsiEmulator) + buffer};
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Asking for both sizes here also builds both streams before any benchmark starts.
    std::printf("stream: %d screens, %zu GBK bytes (%zu as UTF-8), fed in %zu-byte chunks\n",
                kScreens, GbkStream().size(), Utf8Stream().size(), kChunk);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A benchmark left out by a command-line filter has no entry and reads as 0, hence the check
    // before dividing by ref.
    const double ours = reporter.screensPerSecond["BM_VexalEmulator"];
    const double ref = reporter.screensPerSecond["BM_LibVTerm"];
    // Screens per second times the average bytes per screen: 1000 screens/s of an 800000-byte
    // stream is 1000 * 800000 / 400 / 1e6 = 2 MB/s.
    const double mb = ours * double(GbkStream().size()) / kScreens / 1e6;
    const double refMb = ref * double(GbkStream().size()) / kScreens / 1e6;
    std::printf("\nemulator: %.1f MB/s, %.0f screens/s\n", mb, ours);
    std::printf("libvterm: %.1f MB/s (of the GBK stream), %.0f screens/s\n", refMb, ref);
    if (ref > 0) std::printf("ratio: %.2fx libvterm (target >= 3x)\n", ours / ref);
    const SessionMemory bbs = MeasureSession(1);
    const SessionMemory telnet = MeasureSession(0);
    std::printf(
        "memory per session: BBS site %zu bytes (screen buffer %zu); plain telnet site with "
        "its 65535-slot ring %zu bytes (screen buffer %zu); a ring made up front would hold "
        "%zu bytes of lines\n",
        bbs.session, bbs.buffer, telnet.session, telnet.buffer,
        std::size_t(65535) * sizeof(CScreenLine));
    benchmark::Shutdown();
    return 0;
}
