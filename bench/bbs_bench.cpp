// One recognition pass per received chunk runs on the user-interface thread: how long a pass
// takes on the host's screens, and how fast list rows parse.
#include "session/page/EntryParsers.h"
#include "session/page/ViewStatus.h"
#include "session/emu/AnsiEmulator.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

// The least a recognition pass needs of a session: one object is the emulator's host and observer
// and the page state's host, always online and never replaying.
class Session : public ITerminalHost, public IEmulatorObserver, public IPageStateHost {
public:
    explicit Session(int kind) : m_kind(kind) {
        EmulatorSettings s;
        s.siteType = kind;
        m_emu.SetOverlay(&m_overlay);
        m_emu.SetSettings(s);
        m_emu.Reset();
        m_status.Attach(&m_emu, this);
    }
    bool IsOnline() const override { return true; }
    int ReplayMode() const override { return 0; }
    void SetStatusText(int, const std::string&) override {}
    int SiteKind() const override { return m_kind; }

    int m_kind;
    // Declared before the emulator that is handed its address, so it is destroyed after it.
    CScreenOverlay m_overlay;  // the recogniser's read mark, as in a session
    CAnsiEmulator m_emu{this, this};
    CViewSTatus m_status;
};

// Kind 2 and "article" name k2_article.ans, read in binary so its bytes come through unchanged. A
// file that can't be opened gives an empty string.
std::string Dump(int kind, const char* name) {
    std::ifstream in(std::string(VEXAL_SOURCE_DIR) + "/tests/data/bbs/screens/k" +
                         std::to_string(kind) + "_" + name + ".ans",
                     std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The benchmark's second argument indexes this list, so its ten names must match the 0 to 9 range
// registered below.
const char* const kScreens[] = {"menu",        "boards", "articles", "digest", "article",
                                "article_end", "editor", "talk",     "chat",   "prompt"};

void BM_RecognizePass(benchmark::State& state) {
    const int kind = int(state.range(0));
    const char* screen = kScreens[state.range(1)];
    Session s(kind);
    // The screen is fed once, outside the timed loop, so only the passes are measured.
    s.m_emu.Feed(Dump(kind, screen));
    for (auto _ : state) benchmark::DoNotOptimize(s.m_status.Recognize());
    state.SetLabel(std::string(screen) + (kind == 2 ? " maple" : " firebird"));
}
BENCHMARK(BM_RecognizePass)->ArgsProduct({{1, 2}, benchmark::CreateDenseRange(0, 9, 1)});

void BM_ParseArticleRow(benchmark::State& state) {
    std::string row =
        "     2 + guest        Dec 15  \xA1\xF1 \xB2\xE2\xCA\xD4 <b> & \xB7\xFB\xBA\xC5";
    // Padded with spaces to the 80 columns of a full terminal row.
    row.resize(80, ' ');
    for (auto _ : state) {
        // A fresh entry per pass keeps one parse from seeing another's fields; its construction
        // counts in the time.
        ArticleListEntry e;
        benchmark::DoNotOptimize(e.Parse(row, 0));
    }
}
BENCHMARK(BM_ParseArticleRow);

}  // namespace

BENCHMARK_MAIN();
