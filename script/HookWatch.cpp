#include "script/HookWatch.h"

#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <vector>

namespace vexal_script {

namespace {

using Clock = std::chrono::steady_clock;

// While the signal stays unanswered (the thread was inside a call that does not break on
// signals), it is sent again this often.
constexpr std::chrono::milliseconds kResend{250};

struct Run {
    Clock::duration left;
    Clock::time_point since;
    bool paused = false;
    StopReason reason = StopReason::None;
};

// Python thread only, but for the atomics, which the termination handler reads.
struct Watch {
    bool installed = false;
    timer_t timer{};
    pthread_t pythonThread{};
    int signalNumber = 0;
    std::chrono::milliseconds limit{5000};
    std::vector<Run> runs;
    std::atomic<int> depth{0};
    std::atomic<bool> exitAsked{false};
};

// Constant-initialised: the termination handler may be the first to look at it.
constinit Watch g_watch;

Watch& State() { return g_watch; }

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "read and written from a signal handler");

timespec ToTimespec(Clock::duration d) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
    timespec t{};
    t.tv_sec = static_cast<time_t>(ns / 1000000000);
    t.tv_nsec = static_cast<long>(ns % 1000000000);
    return t;
}

void Arm(Clock::duration after) {
    Watch& w = State();
    if (!w.installed) return;
    itimerspec timing{};
    timing.it_value =
        ToTimespec(after > Clock::duration::zero() ? after : std::chrono::nanoseconds(1));
    timing.it_interval = ToTimespec(kResend);
    timer_settime(w.timer, 0, &timing, nullptr);
}

void Disarm() {
    Watch& w = State();
    if (!w.installed) return;
    itimerspec timing{};
    timer_settime(w.timer, 0, &timing, nullptr);
}

}  // namespace

bool InstallHookWatch(int signalNumber) {
    Watch& w = State();
    if (w.installed) return true;
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = signalNumber;
    event._sigev_un._tid =
        static_cast<pid_t>(::syscall(SYS_gettid));  // glibc names no macro for it
    if (timer_create(CLOCK_MONOTONIC, &event, &w.timer) != 0) return false;
    w.pythonThread = pthread_self();
    w.signalNumber = signalNumber;
    w.installed = true;
    return true;
}

void SetHookTimeLimit(std::chrono::milliseconds limit) { State().limit = limit; }
std::chrono::milliseconds HookTimeLimit() { return State().limit; }

WatchedRun::WatchedRun(std::chrono::milliseconds limit) {
    Watch& w = State();
    // A termination request that came while no Python code ran is the event loop's to handle.
    if (w.runs.empty()) w.exitAsked.store(false);
    w.runs.push_back(Run{limit, Clock::now()});
    m_depth = w.runs.size();
    w.depth.store(static_cast<int>(m_depth));
    Arm(limit);
}

WatchedRun::~WatchedRun() {
    Watch& w = State();
    Disarm();
    w.runs.resize(m_depth - 1);
    w.depth.store(static_cast<int>(w.runs.size()));
    // The run this one nested in is inside a call into the program and stays paused; were it
    // not, its own time goes on.
    if (!w.runs.empty() && !w.runs.back().paused) {
        const Run& outer = w.runs.back();
        Arm(outer.left - (Clock::now() - outer.since));
    }
}

StopReason WatchedRun::Reason() const { return State().runs[m_depth - 1].reason; }

UnwatchedCall::UnwatchedCall() {
    Watch& w = State();
    if (w.runs.empty()) return;
    Run& run = w.runs.back();
    if (run.paused) return;
    run.left -= Clock::now() - run.since;
    run.paused = true;
    Disarm();
}

UnwatchedCall::~UnwatchedCall() {
    Watch& w = State();
    if (w.runs.empty()) return;
    Run& run = w.runs.back();
    if (!run.paused) return;
    run.paused = false;
    run.since = Clock::now();
    // A stop asked for meanwhile is answered as soon as the script runs again.
    Arm(run.reason != StopReason::None || w.exitAsked.load() ? Clock::duration::zero() : run.left);
}

bool StopDueNow() {
    Watch& w = State();
    if (w.runs.empty()) return false;  // a late signal of a run that has ended
    Run& run = w.runs.back();
    if (run.reason != StopReason::None) return true;
    if (w.exitAsked.exchange(false)) {
        run.reason = StopReason::Exit;
        return true;
    }
    if (!run.paused && Clock::now() - run.since >= run.left) {
        run.reason = StopReason::TimeLimit;
        return true;
    }
    return false;
}

void InterruptRunForExit() noexcept {
    Watch& w = State();
    if (!w.installed) return;
    w.exitAsked.store(true);
    if (w.depth.load() > 0) pthread_kill(w.pythonThread, w.signalNumber);
}

}  // namespace vexal_script
