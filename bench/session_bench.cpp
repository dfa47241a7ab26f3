// Whole sessions end to end: real terminal views connected to a host on 127.0.0.1 that sends a
// generated GBK BBS stream, with everything a received byte goes through (socket, telnet
// filter, receive queue, emulator, page-state step, painting, the window's paint events).
// Reported as Google Benchmark counters:
//   cpu_s_per_MB     CPU seconds of the user-interface thread per MB received (the host's
//                    sending threads are not counted)
//   paints_per_MB    paint events the views' windows got per MB
//   frames_per_MB    back-buffer repaints of received screens per MB
// and the memory of whole views: after a flood, a plain-telnet session whose 65535-slot ring
// has been filled, and 50 sessions after 5 MB each.
#include "session/view/VexalView.h"
#include "session/view/ViewGlyphs.h"

#include "BbsStream.h"
#include "LoopbackStreamer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr double kMB = 1024.0 * 1024.0;
constexpr int kTimeoutMs = 120000;

double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Heap in use: small blocks and the mapped large ones (back buffers, tiles).
double HeapMB() {
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / kMB;
}

double RssMB() {
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / kMB;
}

double PeakRssMB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

// Counts the paint events of the windows it watches.
class PaintCounter : public QObject {
public:
    long count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++count;
        return QObject::eventFilter(watched, event);
    }
};

// Runs the event loop (sleeping while nothing happens) until done() or the time runs out.
bool RunUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    QTimer wake;  // looks at the clock now and then while the loop sleeps
    wake.start(100);
    while (!done()) {
        if (clock.elapsed() > kTimeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Views connected to one loopback host. With a parent window the views are its children, all
// shown and stacked as a main window's session windows are: each new one is the active one on
// top and the one before goes behind it, covered, not hidden. Otherwise each view is a window
// of its own.
class Sessions {
public:
    Sessions(const LoopbackStreamer& host, int count, int siteType, QWidget* parent = nullptr) {
        for (int i = 0; i < count; ++i) {
            SiteRecord site;
            site.InitFromUrl("127.0.0.1", static_cast<std::uint32_t>(host.Port()), siteType);
            site.m_siteType = static_cast<std::uint8_t>(siteType);
            SetFieldText(site.m_name, "bench");
            auto view = std::make_unique<CVexalView>(site, parent);
            view->resize(80 * 8, 24 * 16);
            view->show();
            view->RefreshLayout(0);  // fonts for 8 x 16 cells before the first resize event
            if (parent && !m_views.empty()) m_views.back()->SetOnTop(false);
            view->installEventFilter(&paints);
            m_views.push_back(std::move(view));
        }
    }
    ~Sessions() {
        for (auto& view : m_views) view->CloseSession();
    }
    void Connect() {
        for (auto& view : m_views) view->Connect();
    }
    // Every view has taken the given number of bytes through its emulator and shows the last
    // screen.
    bool Received(std::size_t bytesEach) const {
        for (const auto& view : m_views)
            if (view->Session().m_bytesReceived < static_cast<std::int64_t>(bytesEach) ||
                !view->Session().m_recvQueue.empty() || !view->Session().m_emu.IsReady() ||
                view->RepaintPending())
                return false;
        return true;
    }
    bool Flood(std::size_t bytesEach) {
        Connect();
        return RunUntil([&] { return Received(bytesEach); });
    }
    const std::vector<std::unique_ptr<CVexalView>>& Views() const { return m_views; }
    int BackBuffers() const {
        int count = 0;
        for (const auto& view : m_views) count += view->HasBackBuffer() ? 1 : 0;
        return count;
    }
    PaintCounter paints;

private:
    std::vector<std::unique_ptr<CVexalView>> m_views;
};

// What the program sets up once for its first view (font database, glyph tables) is not any
// one view's memory: a view is made and closed before a memory figure's first reading.
void WarmUp(const LoopbackStreamer& host) {
    Sessions warm(host, 1, SiteFireBird);
    warm.Connect();
    RunUntil([&] { return warm.Received(1); });
}

const std::string& StreamOf4MB() {
    static const std::string stream = BbsStreamOfSize(4u << 20, 20261216);
    return stream;
}

// Receive-to-screen cost of one or more views, each fed the whole stream at once.
void BM_SessionStream(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    LoopbackStreamer host(StreamOf4MB());
    double cpu = 0, megabytes = 0;
    long paints = 0;
    std::uint64_t frames = 0;
    for (auto _ : state) {
        Sessions sessions(host, count, SiteFireBird);
        const double start = ThreadCpuSeconds();
        if (!sessions.Flood(host.StreamBytes())) {
            state.SkipWithError("the stream did not arrive in time");
            return;
        }
        cpu += ThreadCpuSeconds() - start;
        megabytes += double(host.StreamBytes()) * count / kMB;
        paints += sessions.paints.count;
        for (const auto& view : sessions.Views()) frames += view->FramesPainted();
    }
    state.counters["cpu_s_per_MB"] = cpu / megabytes;
    state.counters["paints_per_MB"] = double(paints) / megabytes;
    state.counters["frames_per_MB"] = double(frames) / megabytes;
    state.SetBytesProcessed(static_cast<std::int64_t>(megabytes * kMB));
}
BENCHMARK(BM_SessionStream)
    ->ArgName("views")
    ->Arg(1)
    ->Arg(4)
    ->Arg(8)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One view's memory: everything the program holds for it after the first screen and after a
// flood of 20 MB. The tile cache is shared by every view and bounded; it is shown on its own.
void BM_ViewMemoryAfterFlood(benchmark::State& state) {
    LoopbackStreamer host(BbsStreamOfSize(20u << 20, 20261217));
    for (auto _ : state) {
        WarmUp(host);
        TileCache::Shared().Clear();
        malloc_trim(0);
        const double heapBefore = HeapMB(), rssBefore = RssMB();
        Sessions sessions(host, 1, SiteFireBird);
        sessions.Connect();
        if (!RunUntil([&] { return sessions.Received(1); })) {
            state.SkipWithError("no first screen");
            return;
        }
        const double heapOpen = HeapMB() - TileCache::Shared().Bytes() / kMB;
        if (!RunUntil([&] { return sessions.Received(host.StreamBytes()); })) {
            state.SkipWithError("the flood did not arrive in time");
            return;
        }
        const double tiles = TileCache::Shared().Bytes() / kMB;
        const double heapAfter = HeapMB();
        state.counters["view_heap_MB"] = heapAfter - heapBefore - tiles;
        state.counters["flood_growth_MB"] = heapAfter - tiles - heapOpen;
        state.counters["tile_cache_MB"] = tiles;
        state.counters["rss_growth_MB"] = RssMB() - rssBefore;
        state.counters["peak_rss_MB"] = PeakRssMB();
    }
}
BENCHMARK(BM_ViewMemoryAfterFlood)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A plain telnet site keeps 65535 line slots; more lines than that scroll through it.
void BM_PlainTelnetRingFilled(benchmark::State& state) {
    LoopbackStreamer host(ScrollingLines(70000, 20261218));
    for (auto _ : state) {
        WarmUp(host);
        TileCache::Shared().Clear();
        malloc_trim(0);
        const double heapBefore = HeapMB();
        Sessions sessions(host, 1, SiteTelnet);
        if (!sessions.Flood(host.StreamBytes())) {
            state.SkipWithError("the lines did not arrive in time");
            return;
        }
        const CVexalView& view = *sessions.Views().front();
        state.counters["line_slots"] = view.Session().m_maxHistLine;
        state.counters["screen_buffer_MB"] = view.Session().m_emu.ScreenBytes() / kMB;
        state.counters["view_heap_MB"] = HeapMB() - heapBefore - TileCache::Shared().Bytes() / kMB;
        state.counters["tile_cache_MB"] = TileCache::Shared().Bytes() / kMB;
    }
}
BENCHMARK(BM_PlainTelnetRingFilled)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Fifty sessions in one main window, 5 MB each: the program's whole memory for them.
void BM_FiftySessions(benchmark::State& state) {
    constexpr int kSessions = 50;
    LoopbackStreamer host(BbsStreamOfSize(5u << 20, 20261219));
    for (auto _ : state) {
        WarmUp(host);
        TileCache::Shared().Clear();
        malloc_trim(0);
        const double heapBefore = HeapMB(), rssBefore = RssMB();
        QWidget frame;
        frame.resize(80 * 8, 24 * 16);
        frame.show();
        Sessions sessions(host, kSessions, SiteFireBird, &frame);
        if (!sessions.Flood(host.StreamBytes())) {
            state.SkipWithError("the streams did not arrive in time");
            return;
        }
        // The views behind have let their back buffers go once their release delay is over.
        RunUntil([&] { return sessions.BackBuffers() <= 1; });
        state.counters["back_buffers"] = sessions.BackBuffers();
        state.counters["rss_growth_MB"] = RssMB() - rssBefore;
        state.counters["heap_MB"] = HeapMB() - heapBefore;
        state.counters["heap_per_session_MB"] = (HeapMB() - heapBefore) / kSessions;
        state.counters["tile_cache_MB"] = TileCache::Shared().Bytes() / kMB;
        state.counters["peak_rss_MB"] = PeakRssMB();
    }
}
BENCHMARK(BM_FiftySessions)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
