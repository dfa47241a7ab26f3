// The thread on which all Python code that the user-interface thread asks for runs: the start of
// the interpreter, the import of `globals`, the hooks, the start of script threads, the stop.
//
// A hook may be stuck where no signal reaches it: inside C code that never returns to the
// interpreter (a consumer of an endless iterator, a regular expression that backtracks for
// ever), which holds the interpreter lock too. Run on the user-interface thread it would hold
// the window for good. Here the user-interface thread only waits, with a deadline, and serves
// meanwhile the module calls the job hands back to it (their time is not counted); a job past
// its deadline is given up, and while it still runs the thread takes no other job.
//
// The thread is the interpreter's main thread: the time limit's signal (script/HookWatch.h)
// is answered there, as Python answers signals only on its main thread.
#pragma once

#include <chrono>
#include <functional>

namespace vexal_script {

enum class PythonWait {
    Done,     // the job ran to its end
    GivenUp,  // past its deadline (or the program is ending): left running, not waited for
    Held,     // nothing ran: a job given up before still holds the thread
};

// User-interface thread. The job must own everything it uses: once given up it may run on
// after this returns. Waits may nest (a job's call into the program opens a dialog whose
// event loop starts another job).
PythonWait RunOnPythonThread(std::function<void()> job, std::chrono::milliseconds deadline);

// Whether this is the Python thread.
bool OnPythonThread();
// Python thread, inside a job, interpreter lock released: runs `work` on the user-interface
// thread, which waits for this job, and returns when it is done. False, with nothing run, when
// the user-interface thread does not wait for the job (it gave the job up).
bool HandToWaitingUi(const std::function<void()>& work);
// Python thread, inside a job: whether the user-interface thread gave it up.
bool JobGivenUp();
// How many jobs are on the Python thread's stack (a job waiting for a call runs the nested
// one); 0 off that thread.
int JobDepth();

// Async-signal-safe, for a termination request: the wait in progress gives its job a short
// grace and then gives it up.
void WakeWaitForExit() noexcept;

}  // namespace vexal_script
