// The time limit of Python code that runs on the user-interface thread: the hooks and the
// import of `globals`. Such code holds the whole program while it runs, so an endless loop or a
// long sleep in it would freeze the window for good, and with it the termination request.
//
// A run arms a POSIX timer that sends the stop signal to the user-interface thread when the run
// passes its limit; a termination request sends the same signal at once. The interpreter's own
// handler of that signal (installed by the host) asks StopDueNow on that thread and raises: the
// signal also breaks a sleep or a blocking wait of the script. Calls from the script into the
// program (a file dialog, say) do not count against the limit. No thread watches, and nothing
// wakes while no Python code runs.
#pragma once

#include <chrono>

namespace vexal_script {

enum class StopReason { None, TimeLimit, Exit };

// User-interface thread, once, before any run: the signal the timer sends to this thread.
bool InstallHookWatch(int signalNumber);
// Default 5 s for a hook; the import of `globals` gets four times as long.
void SetHookTimeLimit(std::chrono::milliseconds limit);
std::chrono::milliseconds HookTimeLimit();

// One watched run; runs nest (a hook may fire while a file dialog of another one is open).
class WatchedRun {
public:
    explicit WatchedRun(std::chrono::milliseconds limit);
    ~WatchedRun();
    WatchedRun(const WatchedRun&) = delete;
    WatchedRun& operator=(const WatchedRun&) = delete;
    StopReason Reason() const;

private:
    std::size_t m_depth;
};

// While a run calls into the program: the time spent there does not count.
class UnwatchedCall {
public:
    UnwatchedCall();
    ~UnwatchedCall();
    UnwatchedCall(const UnwatchedCall&) = delete;
    UnwatchedCall& operator=(const UnwatchedCall&) = delete;
};

// For the stop signal's handler, on the user-interface thread: whether the innermost run must
// end now (and from then on it always must).
bool StopDueNow();

// Async-signal-safe: a termination request stops the run in progress at once.
void InterruptRunForExit() noexcept;

}  // namespace vexal_script
