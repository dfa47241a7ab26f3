// The downloads against the real servers of the real-site stage (tests/realsites: KBS and
// PttBBS with the stage's content), through the real dialogs on a real session view, each
// case timed twice: the engine's own run, and the floor, the same keys sent from the same
// screen as soon as each answer is whole (every byte the engine's run got for them has come),
// by nothing but the session's connection. Run by hand with the stage's servers up:
//
//   VEXAL_REALSITES_STATE=build-test/realsites/state.json build-test/bench/download_bench
//
// Counters: engine_s and floor_s (seconds per run), ratio (engine / floor), steps (keys sent)
// and late (answers the floor took as whole only after a quiet spell: fewer bytes came than in
// the engine's run). Without the stage every case says why and skips.
#include "bbs/download/DownloadDialogs.h"
#include "session/core/Options.h"
#include "session/net/VexalSock.h"
#include "tests/realsites/RealSite.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// One key string of a run and how many bytes answered it before the next went.
struct Step {
    std::string keys;
    std::int64_t answer = 0;
};

// The packet log's entries since `from`: "\nSEND0000000012\n" or "\nRECV...\n", then the bytes.
std::vector<Step> StepsLogged(std::size_t from) {
    std::ifstream in(CVexalSock::PacketLogPath(), std::ios::binary);
    std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<Step> steps;
    for (std::size_t at = from; at + 16 <= log.size();) {
        if (log[at] != '\n') {
            ++at;
            continue;
        }
        const std::string tag = log.substr(at + 1, 4);
        const std::size_t length = std::stoul(log.substr(at + 5, 10));
        const std::size_t body = at + 16;
        if (tag == "SEND")
            steps.push_back({log.substr(body, length), 0});
        else if (tag == "RECV" && !steps.empty())
            steps.back().answer += std::int64_t(length);
        at = body + length;
    }
    return steps;
}

std::size_t LogSize() {
    std::ifstream in(CVexalSock::PacketLogPath(), std::ios::binary | std::ios::ate);
    return in ? std::size_t(in.tellg()) : 0;
}

// The same keys by the connection alone, each as soon as its answer is whole.
double RunFloor(realsite::Session& s, const std::vector<Step>& steps, int& late) {
    CVexalSession& session = s.view->Session();
    QElapsedTimer clock;
    clock.start();
    for (const Step& step : steps) {
        const std::int64_t base = session.m_bytesReceived;
        session.CVexalSock::Send(step.keys.data(), int(step.keys.size()), 0);
        if (step.answer == 0) continue;
        // A quiet spell ends the wait when the answer came shorter this time (a clock drawn
        // with other digits).
        std::int64_t seen = base;
        QElapsedTimer quiet;
        quiet.start();
        WaitFor(
            [&] {
                if (session.m_bytesReceived != seen) {
                    seen = session.m_bytesReceived;
                    quiet.restart();
                }
                const bool whole = seen - base >= step.answer && session.m_recvQueue.empty();
                if (!whole && quiet.elapsed() >= 300) ++late;
                return whole || quiet.elapsed() >= 300;
            },
            10000);
    }
    return clock.elapsed() / 1000.0;
}

enum class Case { Article, Board, Digest };

void StartListWalk(CDLListDlg& dlg, const std::string& index) {
    dlg.show();
    dlg.m_destination->setText(QString::fromStdString(index));
    dlg.m_startNumber->setText("1");
    dlg.m_start->click();
}

void StartDigestWalk(CDLDigestDlg& dlg, const std::string& index) {
    dlg.show();
    dlg.m_destination->setText(QString::fromStdString(index));
    dlg.m_start->click();
}

// From the main menu to where the case starts: the board's list with the cursor on article 15
// (the article) or on its last article (the board), or the board's digest area.
bool ToStart(realsite::Session& s, Case c) {
    if (c == Case::Digest) {
        s.Keys(s.site == "kbs" ? "x" : "z");
        return WaitFor([&] {
            return s.view->PageState() == PageList &&
                   s.view->Session().m_status.m_subState == SubDigest;
        });
    }
    const std::string n = c == Case::Article ? "15" : "32";
    s.Keys(n + s.Enter());
    return WaitFor([&] {
        return s.view->PageState() == PageList &&
               s.view->Session()
                       .m_emu.GetRowText(s.view->Session().m_emu.CursorRow())
                       .find(" " + n + " ") != std::string::npos;
    });
}

// The engine's run: the dialog from the start screen to its end. True when it ended.
bool RunEngine(realsite::Session& s, Case c, const std::string& dir, double& seconds) {
    QElapsedTimer clock;
    clock.start();
    bool ended = false;
    if (c == Case::Article) {
        CDLArticleDlg dlg(s.view.get());
        dlg.show();
        ended = WaitFor([&] { return dlg.m_download.m_done; }, 60000);
        seconds = clock.elapsed() / 1000.0;
        WaitFor([&] { return s.view->PageState() == PageList; }, 5000);
        dlg.reject();
    } else if (c == Case::Board) {
        CDLListDlg dlg(s.view.get());
        StartListWalk(dlg, dir + "index.htm");
        ended = WaitFor([&] { return !dlg.isVisible(); }, 300000);
        seconds = clock.elapsed() / 1000.0;
    } else {
        CDLDigestDlg dlg(s.view.get());
        StartDigestWalk(dlg, dir + "index.htm");
        ended = WaitFor([&] { return !dlg.isVisible(); }, 300000);
        seconds = clock.elapsed() / 1000.0;
    }
    return ended;
}

void BM_Download(benchmark::State& state, const char* site, Case c) {
    const std::string why = realsite::WhyNot(site);
    if (!why.empty()) {
        state.SkipWithError(("real-site stage absent: " + why).c_str());
        for (auto _ : state) {}
        return;
    }
    QTemporaryDir out;
    const std::string dir = out.path().toStdString() + "/";
    g_options.DownTimeout = 100;  // the program's own pace
    g_options.AskDlg = 3;
    g_options.AnsiLog = true;  // the keys and answer sizes of the engine's run
    DownloadFileDialogs::s_hook = [](bool, const QString&, const QString&) { return QString(); };
    DownloadQuestions::s_hook = [](const QString&) { return true; };
    realsite::Session s;
    if (!s.Open(site) || !s.ToBoard(realsite::Board())) {
        state.SkipWithError("could not reach the board");
        for (auto _ : state) {}
        return;
    }
    double engine = 0, floor = 0;
    int late = 0, steps = 0, runs = 0;
    for (auto _ : state) {
        const std::string runDir = dir + std::to_string(runs) + "/";
        QDir().mkpath(QString::fromStdString(runDir));
        if (!ToStart(s, c)) {
            state.SkipWithError(("no start screen\n" + s.Dump()).c_str());
            break;
        }
        Pump(300);
        const std::size_t from = LogSize();
        double seconds = 0;
        if (!RunEngine(s, c, runDir, seconds)) {
            state.SkipWithError(("the engine did not end\n" + s.Dump()).c_str());
            break;
        }
        Pump(300);
        const std::vector<Step> run = StepsLogged(from);
        // Back to where the engine started, and the same keys again.
        if (c == Case::Digest) {
            s.Keys(s.site == "kbs" ? "\x1b[D" : "q");
            Pump(500);
        }
        if (!ToStart(s, c)) {
            state.SkipWithError(("no start screen for the floor\n" + s.Dump()).c_str());
            break;
        }
        Pump(300);
        g_options.AnsiLog = false;
        const double f = RunFloor(s, run, late);
        g_options.AnsiLog = true;
        Pump(300);
        if (c == Case::Digest) {
            s.Keys(s.site == "kbs" ? "\x1b[D" : "q");
            Pump(500);
        }
        state.SetIterationTime(seconds);
        engine += seconds;
        floor += f;
        steps += int(run.size());
        ++runs;
    }
    if (runs == 0) return;
    state.counters["engine_s"] = engine / runs;
    state.counters["floor_s"] = floor / runs;
    state.counters["ratio"] = floor > 0 ? engine / floor : 0;
    state.counters["steps"] = double(steps) / runs;
    state.counters["late"] = double(late) / runs;
    DownloadFileDialogs::s_hook = nullptr;
    DownloadQuestions::s_hook = nullptr;
}

#define DOWNLOAD_CASE(name, site, c)                                                               \
    BENCHMARK_CAPTURE(BM_Download, name, site, c)                                                  \
        ->Iterations(3)                                                                            \
        ->UseManualTime()                                                                          \
        ->Unit(benchmark::kMillisecond)

DOWNLOAD_CASE(kbs_article, "kbs", Case::Article);
DOWNLOAD_CASE(kbs_board, "kbs", Case::Board);
DOWNLOAD_CASE(kbs_digest, "kbs", Case::Digest);
DOWNLOAD_CASE(ptt_article, "ptt", Case::Article);
DOWNLOAD_CASE(ptt_board, "ptt", Case::Board);
DOWNLOAD_CASE(ptt_digest, "ptt", Case::Digest);

}  // namespace
