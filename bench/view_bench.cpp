// Painting cost of the terminal view offscreen: a fully dirty 80x24 colour GBK screen, and
// one dirty line of it (warm tile cache); the same screen painted cold (empty cache); and a
// screen of 960 different characters (every paint after the first finds them cached, as long
// as the cache holds them).
#include "session/core/Charset.h"
#include "session/view/VexalView.h"
#include "session/view/ViewGlyphs.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

CVexalView* MakeView() {
    static CVexalView* view = [] {
        SiteRecord site;
        SetFieldText(site.m_name, "bench");
        auto* v = new CVexalView(site);
        v->LoadViewSiteOptions(true);
        v->Session().m_emu.Reset();
        v->Session().m_started = 1;
        v->resize(80 * 8, 24 * 16);
        v->show();
        v->RefreshLayout(0);  // fonts for 8 x 16 cells even before the first resize event
        std::string screen = "\x1b[2J";
        for (int row = 0; row < 24; ++row) {
            screen += "\x1b[" + std::to_string(row + 1) + ";1H";
            for (int c = 0; c < 10; ++c) {
                screen += "\x1b[" + std::to_string(30 + (row + c) % 8) + ";" +
                          std::to_string(40 + (row * 3 + c) % 8) + (c % 3 == 0 ? ";1" : "") + "m";
                screen += Utf8ToGbk("中文字") + "ab";
            }
        }
        v->Session().m_emu.Feed(screen);
        if (!v->Fonts().SlotAsIs(0).wide.isValid()) std::abort();
        return v;
    }();
    return view;
}

void BM_PaintFullScreen(benchmark::State& state) {
    CVexalView* v = MakeView();
    for (auto _ : state) {
        v->Session().m_emu.MarkLinesDirty(0, 23);
        v->PaintLines(0, 0, 80, 23);
    }
}
BENCHMARK(BM_PaintFullScreen)->Unit(benchmark::kMicrosecond);

void BM_PaintOneLine(benchmark::State& state) {
    CVexalView* v = MakeView();
    for (auto _ : state) {
        v->Session().m_emu.MarkLinesDirty(11, 11);
        v->PaintLines(0, 11, 80, 11);
    }
}
BENCHMARK(BM_PaintOneLine)->Unit(benchmark::kMicrosecond);

void BM_PaintFullScreenCold(benchmark::State& state) {
    CVexalView* v = MakeView();
    for (auto _ : state) {
        TileCache::Shared().Clear();
        v->Session().m_emu.MarkLinesDirty(0, 23);
        v->PaintLines(0, 0, 80, 23);
    }
}
BENCHMARK(BM_PaintFullScreenCold)->Unit(benchmark::kMicrosecond);

// 24 rows of 40 different GB2312 characters (rows 0xB0.. of the code table).
std::string VariedScreen(int offset) {
    std::string screen = "\x1b[H";
    for (int row = 0; row < 24; ++row) {
        screen +=
            "\x1b[" + std::to_string(row + 1) + ";1H\x1b[" + std::to_string(31 + row % 7) + "m";
        for (int c = 0; c < 40; ++c) {
            const int n = (offset + row * 40 + c) % (39 * 94);
            screen += static_cast<char>(0xB0 + n / 94);
            screen += static_cast<char>(0xA1 + n % 94);
        }
    }
    return screen;
}

void BM_PaintVariedCharacters(benchmark::State& state) {
    CVexalView* v = MakeView();
    int offset = 0;
    for (auto _ : state) {
        state.PauseTiming();
        v->Session().m_emu.Feed(
            VariedScreen(offset));  // (the feed paints too; only the repaint is timed)
        offset += 960;
        state.ResumeTiming();
        v->Session().m_emu.MarkLinesDirty(0, 23);
        v->PaintLines(0, 0, 80, 23);
    }
    state.counters["tile_cache_bytes"] = static_cast<double>(TileCache::Shared().Bytes());
}
BENCHMARK(BM_PaintVariedCharacters)->Unit(benchmark::kMicrosecond);

}  // namespace
