// The worker threads: starting one on a job (or failing the job once the program closes), the
// stop flags raised at the close and the bounded wait for the last worker, and the join of every
// thread left at the end of the run, before the statics the workers use are gone.
#include "web/PictureJobs.h"

#include "web/PicJobsInternal.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

std::atomic<int> g_activePicDownloads{0};

namespace {

std::mutex g_workerLock;  // guards the wait for the last worker
std::condition_variable g_workerDone;

std::atomic<bool> g_picShutdown{false};  // no worker starts once the program closes

void RaiseEveryStopFlag() {
    g_picShutdown = true;
    g_picJobs.ForEachJob([](PictureJob& job) { job.m_stop = true; });
}

// Every worker's thread. The exit wait is bounded, but the program's statics (the sink, the
// options, the program folder) must outlive every worker that may touch them, so the end of
// the run joins whatever is left; a worker's thread is joined at the next start once it ended.
class PicWorkerThreads {
public:
    void Start(std::function<void()> work) {
        std::call_once(m_atExit, [] { std::atexit(JoinAtExit); });
        auto ended = std::make_shared<std::atomic<bool>>(false);
        std::lock_guard lock(m_lock);
        JoinEnded();
        m_workers.push_back({std::thread([work = std::move(work), ended] {
                                 work();
                                 *ended = true;
                             }),
                             ended});
    }

    // Joins every worker, the ones they hand over to as well.
    void JoinAll() {
        for (;;) {
            std::vector<Worker> left;
            {
                std::lock_guard lock(m_lock);
                left.swap(m_workers);
            }
            if (left.empty()) return;
            for (Worker& worker : left) worker.thread.join();
        }
    }

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };

    // Registered after the statics the workers use were built, so it runs before they go.
    static void JoinAtExit();

    void JoinEnded() {
        auto ended = [](const Worker& worker) { return worker.ended->load(); };
        for (Worker& worker : m_workers)
            if (ended(worker)) worker.thread.join();
        std::erase_if(m_workers, ended);
    }

    std::once_flag m_atExit;
    std::mutex m_lock;
    std::vector<Worker> m_workers;
};

// Never destroyed: the end of the run waits on it.
PicWorkerThreads& Workers() {
    static auto* workers = new PicWorkerThreads;
    return *workers;
}

void PicWorkerThreads::JoinAtExit() {
    RaiseEveryStopFlag();
    Workers().JoinAll();
}

}  // namespace

// Starts one worker on the job. A hand-over inside a worker keeps the job's stop flag: a stop
// request reaches the new worker as well. After shut-down nothing starts and the job fails.
void picjobs::LaunchWorker(const PictureJobPtr& job, const PicWorkerSettings& settings) {
    if (g_picShutdown || job->m_stop) {
        job->SetStatus(kPicFailed, kPicErrNoPicture);
        Notify(WM_PIC_JOB, reinterpret_cast<WPARAM>(job.get()), 0);
        return;
    }
    ++g_activePicDownloads;  // counted before the thread runs, so an exit wait sees it
    Workers().Start([job, settings] { RunPicDownload(job, settings); });
}

void picjobs::WakeStopWait() {
    std::lock_guard lock(g_workerLock);
    g_workerDone.notify_all();
}

bool StopAllPicDownloads(int timeoutMs) {
    RaiseEveryStopFlag();
    std::unique_lock lock(g_workerLock);
    return g_workerDone.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [] { return g_activePicDownloads.load() == 0; });
}

void ResumePicDownloads() { g_picShutdown = false; }
