// The job list and its public calls: a job's guarded strings, finding and adding the job of a
// URL, asking for a download, whether a job's picture is in the cache, and the viewer's sink the
// workers report through. The workers themselves are in PicWorkers.cpp.
#include "web/PictureJobs.h"

#include "session/core/Options.h"
#include "session/core/ProgramPaths.h"
#include "web/PicJobsInternal.h"

#include <sys/stat.h>

#include <algorithm>
#include <strings.h>
#include <utility>

using picjobs::LaunchWorker;
using picjobs::Notify;
using picjobs::PicWorkerSettings;

std::vector<PictureJobPtr> g_picJobs;
std::recursive_mutex g_picJobLock;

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

std::string PictureJob::Url() const { std::lock_guard l(m_lock); return m_url; }
void PictureJob::SetUrl(const std::string& url) { std::lock_guard l(m_lock); m_url = url; }
std::string PictureJob::LocalFile() const { std::lock_guard l(m_lock); return m_localFile; }
void PictureJob::SetLocalFile(const std::string& path) { std::lock_guard l(m_lock); m_localFile = path; }
std::string PictureJob::Title() const { std::lock_guard l(m_lock); return m_title; }
void PictureJob::SetTitle(const std::string& title) { std::lock_guard l(m_lock); m_title = title; }
std::vector<std::string> PictureJob::Redirects() const { std::lock_guard l(m_lock); return m_redirects; }
void PictureJob::AppendRedirect(const std::string& url) { std::lock_guard l(m_lock); m_redirects.push_back(url); }
std::size_t PictureJob::RedirectCount() const { std::lock_guard l(m_lock); return m_redirects.size(); }

bool PictureJob::MatchesUrl(const std::string& url) const {
    if (url.empty()) return false;
    std::lock_guard l(m_lock);
    if (!m_redirects.empty()) return std::find(m_redirects.begin(), m_redirects.end(), url) != m_redirects.end();
    return EqualNoCase(m_url, url);
}

bool PictureJob::IsRedirectLoop(const std::string& url) const { return MatchesUrl(url); }

void SetPictureEventSink(PictureEventSink sink) {
    std::lock_guard lock(g_sinkLock);
    g_sink = std::move(sink);
}

void PostPictureEvent(UINT msg, WPARAM wParam, LPARAM lParam) { Notify(msg, wParam, lParam); }

int FindPictureJob(const std::string& url) {
    std::lock_guard lock(g_picJobLock);
    for (std::size_t i = 0; i < g_picJobs.size(); ++i)
        if (g_picJobs[i]->MatchesUrl(url)) return static_cast<int>(i);
    return -1;
}

PictureJobPtr PictureJobAt(int pos) {
    std::lock_guard lock(g_picJobLock);
    return pos >= 0 && pos < static_cast<int>(g_picJobs.size()) ? g_picJobs[static_cast<std::size_t>(pos)] : nullptr;
}

PictureJobPtr PictureJobOf(const PictureJob* raw) {
    std::lock_guard lock(g_picJobLock);
    for (const PictureJobPtr& job : g_picJobs)
        if (job.get() == raw) return job;
    return nullptr;
}

bool IsPictureCached(const PictureJob& job) {
    std::string file = job.LocalFile();
    if (file.empty()) return false;
    if (!IsAbsolutePath(file)) file = PicCacheFolder() + file;
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void StartPicDownload(const PictureJobPtr& job) {
    const int state = job->m_state;
    if (state != kPicDownloaded && state != kPicFailed && state != kPicShown) return;
    job->m_error = kPicErrNone;
    job->m_state = kPicQueued;
    job->m_stop = false;
    LaunchWorker(job, PicWorkerSettings::FromOptions());
}

int RequestPicture(PictureJobPtr job, int& pos, bool force) {
    if (!job) return kPicNone;
    std::unique_lock lock(g_picJobLock);
    pos = FindPictureJob(job->Url());
    if (pos >= 0) {
        const PictureJobPtr& found = g_picJobs[static_cast<std::size_t>(pos)];
        if (!job->Title().empty()) found->SetTitle(job->Title());
        if (!force) return found->m_state;
        StartPicDownload(found);
        return 0;
    }
    job->m_error = kPicErrNone;
    const bool cached = IsPictureCached(*job);
    job->m_state = cached ? kPicDownloaded : kPicQueued;
    g_picJobs.push_back(job);
    pos = static_cast<int>(g_picJobs.size()) - 1;
    lock.unlock();
    // A cached picture shows at once (answering 0 would leave it waiting for a download that
    // never starts).
    if (cached && !force) return kPicDownloaded;
    LaunchWorker(job, PicWorkerSettings::FromOptions());   // a cached job keeps state 2 until its new worker sees the reply
    return 0;
}

std::string GetPicFileOfUrl(const std::string& url) {
    const PictureJobPtr job = PictureJobAt(FindPictureJob(url));
    return job ? job->LocalFile() : std::string();
}

void FreeAllPictureJobs() {
    std::lock_guard lock(g_picJobLock);
    g_picJobs.clear();
}
