// The time limit of the Python code that the program waits for: the hooks and the import of
// `globals`. They run on the Python thread (script/PythonThread.h) while the user-interface
// thread waits, so an endless loop or a long sleep in them would hold the program.
//
// A run arms a POSIX timer that sends the stop signal to the Python thread when the run passes
// its limit; a termination request sends the same signal at once. The interpreter's own
// handler of that signal (installed by the host) asks StopDueNow on that thread and raises: the
// signal also breaks a sleep or a blocking wait of the script. Calls from the script into the
// program (a file dialog, say) do not count against the limit. No thread watches, and nothing
// wakes while no Python code runs. Code stuck inside C code never sees the signal: the waiting
// user-interface thread gives it up.
#pragma once

#include <chrono>

namespace vexal_script {

enum class StopReason { None, TimeLimit, Exit };

// Python thread, once, before any run: the signal the timer sends to this thread.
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

// For the stop signal's handler, on the Python thread: whether the innermost run must
// end now (and from then on it always must).
bool StopDueNow();

// Async-signal-safe: a termination request stops the run in progress at once.
void InterruptRunForExit() noexcept;

}  // namespace vexal_script
