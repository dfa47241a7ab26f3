// The job list and its public calls: a job's guarded strings, finding and adding the job of a
// URL, asking for a download, whether a job's picture is in the cache, and the viewer's sink the
// workers report through. The workers themselves are in PicWorkers.cpp.
#include "web/PictureJobs.h"

#include "session/core/Options.h"
#include "session/core/ProgramPaths.h"
#include "web/PicJobsInternal.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <strings.h>
#include <utility>

using picjobs::LaunchWorker;
using picjobs::Notify;
using picjobs::PicWorkerSettings;

PictureJobList g_picJobs;

namespace {

std::mutex g_sinkLock;
PictureEventSink g_sink;

bool EqualNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

void picjobs::Notify(UINT msg, WPARAM wParam, LPARAM lParam) {
    std::lock_guard lock(g_sinkLock);
    if (g_sink) g_sink(msg, wParam, lParam);
}

PictureJob::PictureJob() : m_timeoutSecs(g_options.PicTimeOut > 0 ? g_options.PicTimeOut : 5) {}

std::string PictureJob::Url() const {
    std::lock_guard l(m_lock);
    return m_url;
}
void PictureJob::SetUrl(const std::string& url) {
    std::lock_guard l(m_lock);
    m_url = url;
}
std::string PictureJob::LocalFile() const {
    std::lock_guard l(m_lock);
    return m_localFile;
}
void PictureJob::SetLocalFile(const std::string& path) {
    std::lock_guard l(m_lock);
    m_localFile = path;
}
std::string PictureJob::Title() const {
    std::lock_guard l(m_lock);
    return m_title;
}
void PictureJob::SetTitle(const std::string& title) {
    std::lock_guard l(m_lock);
    m_title = title;
}
std::vector<std::string> PictureJob::Redirects() const {
    std::lock_guard l(m_lock);
    return m_redirects;
}
void PictureJob::AppendRedirect(const std::string& url) {
    std::lock_guard l(m_lock);
    m_redirects.push_back(url);
}
std::size_t PictureJob::RedirectCount() const {
    std::lock_guard l(m_lock);
    return m_redirects.size();
}

bool PictureJob::MatchesUrl(const std::string& url) const {
    if (url.empty()) return false;
    std::lock_guard l(m_lock);
    if (!m_redirects.empty())
        return std::find(m_redirects.begin(), m_redirects.end(), url) != m_redirects.end();
    return EqualNoCase(m_url, url);
}

bool PictureJob::IsRedirectLoop(const std::string& url) const { return MatchesUrl(url); }

bool PictureJob::ChangeStatusFrom(int from, int state, int error) {
    std::uint64_t seen = m_status.load();
    while (Unpack(seen).state == from)
        if (m_status.compare_exchange_weak(seen, Pack({state, error}))) return true;
    return false;
}

// Built before main, so on the thread that runs the event loop.
PictureJobList::PictureJobList() : m_uiThread(std::this_thread::get_id()) {}

void PictureJobList::CheckUiThread(const char* call) const {
    if (std::this_thread::get_id() == m_uiThread) return;
    std::fprintf(stderr, "Vexal: the picture job list's %s was called off the UI thread\n", call);
    std::abort();
}

int PictureJobList::Size() const {
    CheckUiThread("Size");
    std::lock_guard lock(m_lock);
    return static_cast<int>(m_jobs.size());
}

PictureJobPtr PictureJobList::At(int pos) const {
    CheckUiThread("At");
    std::lock_guard lock(m_lock);
    return pos >= 0 && pos < static_cast<int>(m_jobs.size()) ? m_jobs[static_cast<std::size_t>(pos)]
                                                             : nullptr;
}

int PictureJobList::Find(const std::string& url) const {
    CheckUiThread("Find");
    std::lock_guard lock(m_lock);
    for (std::size_t i = 0; i < m_jobs.size(); ++i)
        if (m_jobs[i]->MatchesUrl(url)) return static_cast<int>(i);
    return -1;
}

PictureJobPtr PictureJobList::Of(const PictureJob* raw) const {
    CheckUiThread("Of");
    std::lock_guard lock(m_lock);
    for (const PictureJobPtr& job : m_jobs)
        if (job.get() == raw) return job;
    return nullptr;
}

int PictureJobList::Append(PictureJobPtr job) {
    CheckUiThread("Append");
    std::lock_guard lock(m_lock);
    m_jobs.push_back(std::move(job));
    return static_cast<int>(m_jobs.size()) - 1;
}

void PictureJobList::Remove(int pos) {
    CheckUiThread("Remove");
    std::lock_guard lock(m_lock);
    if (pos >= 0 && pos < static_cast<int>(m_jobs.size())) m_jobs.erase(m_jobs.begin() + pos);
}

void PictureJobList::Clear() {
    CheckUiThread("Clear");
    std::lock_guard lock(m_lock);
    m_jobs.clear();
}

void PictureJobList::ForEachJob(const std::function<void(PictureJob&)>& f) const {
    std::lock_guard lock(m_lock);
    for (const PictureJobPtr& job : m_jobs) f(*job);
}

void SetPictureEventSink(PictureEventSink sink) {
    std::lock_guard lock(g_sinkLock);
    g_sink = std::move(sink);
}

void PostPictureEvent(UINT msg, WPARAM wParam, LPARAM lParam) { Notify(msg, wParam, lParam); }

bool IsPictureCached(const PictureJob& job) {
    std::string file = job.LocalFile();
    if (file.empty()) return false;
    if (!IsAbsolutePath(file)) file = PicCacheFolder() + file;
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The state is taken from 2, 3 or 5 to 0 in one step: a status a worker writes meanwhile is
// never overwritten, and a job that a worker has taken on is never given a second one.
void StartPicDownload(const PictureJobPtr& job) {
    const auto startFrom = [&](int state) {
        return job->ChangeStatusFrom(state, kPicQueued, kPicErrNone);
    };
    if (!startFrom(kPicDownloaded) && !startFrom(kPicFailed) && !startFrom(kPicShown)) return;
    job->m_stop = false;
    LaunchWorker(job, PicWorkerSettings::FromOptions());
}

int RequestPicture(PictureJobPtr job, int& pos, bool force) {
    if (!job) return kPicNone;
    pos = g_picJobs.Find(job->Url());
    if (const PictureJobPtr found = g_picJobs.At(pos)) {
        if (!job->Title().empty()) found->SetTitle(job->Title());
        if (!force) return found->State();
        StartPicDownload(found);
        return 0;
    }
    const bool cached = IsPictureCached(*job);
    job->SetStatus(cached ? kPicDownloaded : kPicQueued, kPicErrNone);
    pos = g_picJobs.Append(job);
    // A cached picture shows at once (answering 0 would leave it waiting for a download that
    // never starts).
    if (cached && !force) return kPicDownloaded;
    LaunchWorker(
        job, PicWorkerSettings::
                 FromOptions());  // a cached job keeps state 2 until its new worker sees the reply
    return 0;
}

std::string GetPicFileOfUrl(const std::string& url) {
    const PictureJobPtr job = g_picJobs.At(g_picJobs.Find(url));
    return job ? job->LocalFile() : std::string();
}

void FreeAllPictureJobs() { g_picJobs.Clear(); }
