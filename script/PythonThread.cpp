#include "script/PythonThread.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vexal_script {

namespace {

using Clock = std::chrono::steady_clock;

// After a termination request a job still gets this long: one stopped by the signal returns
// at once, one stuck in C code does not return at all.
constexpr std::chrono::milliseconds kExitGrace{1500};

struct Job {
    std::function<void()> work;
    bool taken = false;
    bool finished = false;
    bool givenUp = false;
};

// A call into the program, handed from a job to the user-interface thread.
struct Call {
    const std::function<void()>* work = nullptr;
    bool started = false;
    bool done = false;
    bool refused = false;
};

struct Channel {
    std::mutex lock;
    std::condition_variable changed;  // the Python thread waits on it
    int wake = -1;                    // eventfd: the user-interface thread waits on it
    bool threadStarted = false;
    std::thread::id pythonThread;
    std::shared_ptr<Job> next;                  // posted, not yet taken
    std::vector<std::shared_ptr<Job>> running;  // the Python thread's stack of jobs
    int heldBy = 0;                             // jobs given up that still run
    int uiWaits = 0;                            // waits of the user-interface thread in progress
    Call* call = nullptr;                       // posted, not yet started
};

// Never destroyed: a job given up may still run while the process exits.
Channel& C() {
    static Channel* channel = new Channel;
    return *channel;
}

// Constant-initialised for the signal handler, which may come before anything else here.
constinit std::atomic<int> g_wakeFd{-1};
constinit std::atomic<unsigned> g_exitRequests{0};

void Wake(Channel& c) {
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(c.wake, &one, sizeof one);
}

void Drain(Channel& c) {
    std::uint64_t count = 0;
    [[maybe_unused]] ssize_t n = ::read(c.wake, &count, sizeof count);
}

// Python thread, lock held: runs the posted job, the lock released meanwhile.
void RunNext(Channel& c, std::unique_lock<std::mutex>& hold) {
    std::shared_ptr<Job> job = std::move(c.next);
    job->taken = true;
    c.running.push_back(job);
    hold.unlock();
    job->work();
    job->work = nullptr;  // what it owns goes now, on this thread
    hold.lock();
    c.running.pop_back();
    job->finished = true;
    if (job->givenUp) --c.heldBy;
    Wake(c);
}

void ServeForever() {
    Channel& c = C();
    std::unique_lock<std::mutex> hold(c.lock);
    for (;;) {
        c.changed.wait(hold, [&] { return c.next != nullptr; });
        RunNext(c, hold);
    }
}

bool StartThread(Channel& c) {
    if (c.threadStarted) return true;
    c.wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (c.wake < 0) return false;
    g_wakeFd.store(c.wake);
    std::thread thread(ServeForever);
    c.pythonThread = thread.get_id();
    thread.detach();
    c.threadStarted = true;
    return true;
}

// User-interface thread, lock held: runs the posted call, the lock released meanwhile.
void ServeCall(Channel& c, std::unique_lock<std::mutex>& hold) {
    Call* call = c.call;
    c.call = nullptr;
    call->started = true;
    hold.unlock();
    (*call->work)();
    hold.lock();
    call->done = true;
    c.changed.notify_all();
}

}  // namespace

PythonWait RunOnPythonThread(std::function<void()> work, std::chrono::milliseconds deadline) {
    Channel& c = C();
    std::unique_lock<std::mutex> hold(c.lock);
    if (!StartThread(c)) {
        // Without the thread the job runs here, as it would have without a deadline.
        hold.unlock();
        work();
        return PythonWait::Done;
    }
    if (c.heldBy > 0 || c.next) return PythonWait::Held;
    auto job = std::make_shared<Job>();
    job->work = std::move(work);
    c.next = job;
    ++c.uiWaits;
    c.changed.notify_all();
    const unsigned exitsBefore = g_exitRequests.load();
    Clock::duration left = deadline;
    bool exitSeen = false;
    for (;;) {
        if (job->finished) break;
        if (c.call) {
            ServeCall(c, hold);
            continue;  // the time in the program does not count
        }
        if (!exitSeen && g_exitRequests.load() != exitsBefore) {
            exitSeen = true;
            if (left > kExitGrace) left = kExitGrace;
        }
        if (left <= Clock::duration::zero()) {
            if (!job->taken) c.next = nullptr;
            job->givenUp = true;
            if (job->taken) ++c.heldBy;
            --c.uiWaits;
            if (c.call) {
                c.call->refused = true;
                c.call = nullptr;
                c.changed.notify_all();
            }
            return job->taken ? PythonWait::GivenUp : PythonWait::Held;
        }
        const auto since = Clock::now();
        hold.unlock();
        pollfd p{c.wake, POLLIN, 0};
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        ::poll(&p, 1, int(ms > 60000 ? 60000 : ms));
        Drain(c);
        hold.lock();
        left -= Clock::now() - since;
    }
    --c.uiWaits;
    return PythonWait::Done;
}

bool OnPythonThread() {
    Channel& c = C();
    std::lock_guard<std::mutex> hold(c.lock);
    return c.threadStarted && std::this_thread::get_id() == c.pythonThread;
}

bool HandToWaitingUi(const std::function<void()>& work) {
    Channel& c = C();
    std::unique_lock<std::mutex> hold(c.lock);
    if (c.running.empty() || c.running.back()->givenUp || c.uiWaits == 0) return false;
    Call call;
    call.work = &work;
    c.call = &call;
    Wake(c);
    for (;;) {
        c.changed.wait(hold, [&] { return call.done || call.refused || c.next != nullptr; });
        if (call.done || call.refused) break;
        // The call's dialog started another job: it runs here, on top of this one.
        RunNext(c, hold);
    }
    return call.done;
}

bool JobGivenUp() {
    Channel& c = C();
    std::lock_guard<std::mutex> hold(c.lock);
    return !c.running.empty() && c.running.back()->givenUp;
}

int JobDepth() {
    Channel& c = C();
    std::lock_guard<std::mutex> hold(c.lock);
    return c.threadStarted && std::this_thread::get_id() == c.pythonThread ? int(c.running.size())
                                                                           : 0;
}

void WakeWaitForExit() noexcept {
    g_exitRequests.fetch_add(1);
    const int fd = g_wakeFd.load();
    if (fd < 0) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(fd, &one, sizeof one);
}

}  // namespace vexal_script
