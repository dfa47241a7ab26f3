#include "web/PictureJobs.h"

#include "session/core/Options.h"
#include "session/core/ProgramPaths.h"
#include "web/HttpClient.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>
#include <strings.h>
#include <thread>
#include <utility>

std::vector<PictureJobPtr> g_picJobs;
std::recursive_mutex g_picJobLock;
std::atomic<int> g_activePicDownloads{0};
PicDownloadLimits g_picDownloadLimits;

namespace {

std::mutex g_sinkLock;
PictureEventSink g_sink;
std::mutex g_workerLock;                 // guards the wait for the last worker
std::condition_variable g_workerDone;

std::atomic<bool> g_picShutdown{false};   // no worker starts once the program closes

// What a worker reads of the options, copied when its download is asked for: the options may
// be reloaded on the UI thread while it runs. A hand-over keeps the copy.
struct PicWorkerSettings {
    bool autoRetry = false;
    static PicWorkerSettings FromOptions() { return {g_options.AutoRetryPic != 0}; }
};

void LaunchWorker(const PictureJobPtr& job, const PicWorkerSettings& settings);

void RaiseEveryStopFlag() {
    g_picShutdown = true;
    std::lock_guard lock(g_picJobLock);
    for (const PictureJobPtr& job : g_picJobs) job->m_stop = true;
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

void Notify(UINT msg, WPARAM wParam, LPARAM lParam = 0) {
    std::lock_guard lock(g_sinkLock);
    if (g_sink) g_sink(msg, wParam, lParam);
}

bool EqualNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string TrimBlanks(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The value of the first header field of that name, blanks around it removed. Field names are
// matched without regard to case, as HTTP says ("content-length" is Content-Length); the status
// line is no field.
bool HeaderValue(const std::string& headers, std::string_view name, std::string& value) {
    std::size_t line = headers.find('\n');
    while (line != std::string::npos && ++line < headers.size()) {
        std::size_t end = headers.find('\n', line);
        if (end == std::string::npos) end = headers.size();
        const std::size_t colon = line + name.size();
        if (colon < end && headers[colon] == ':' && ::strncasecmp(headers.data() + line, name.data(), name.size()) == 0) {
            value = TrimBlanks(headers.substr(colon + 1, end - colon - 1 - (headers[end - 1] == '\r' ? 1 : 0)));
            return true;
        }
        line = end;
    }
    return false;
}

bool ContainsNoCase(const std::string& text, const char* part) {
    return Lower(text).find(part) != std::string::npos;
}

constexpr const char* kPictureExtensions[] = {".jpg", ".jpeg", ".jpe", ".bmp", ".gif", ".png", ".jfif"};

// A download that ends with one of the job errors.
struct DownloadFailure { int error; };

// The file a body is received into: a temporary name in the cache, which gets the picture's name
// only once the whole body is there; removed on every other way out, so the cache never holds a
// partial picture.
class PicPartFile {
public:
    PicPartFile() = default;
    PicPartFile(const PicPartFile&) = delete;
    PicPartFile& operator=(const PicPartFile&) = delete;
    ~PicPartFile() { Discard(); }

    void Create() {
        const std::string folder = PicCacheFolder();
        ::mkdir(folder.c_str(), 0700);
        std::string path = folder + ".download-XXXXXX";
        m_fd = ::mkostemp(path.data(), O_CLOEXEC);
        if (m_fd < 0) throw DownloadFailure{kPicErrFile};
        m_path = path;
    }
    void Write(const char* data, int n) {
        for (int done = 0; done < n;) {
            const ssize_t w = ::write(m_fd, data + done, static_cast<std::size_t>(n - done));
            if (w <= 0) throw DownloadFailure{kPicErrFile};
            done += static_cast<int>(w);
        }
    }
    // The picture's final path.
    std::string Commit(const PicCacheName& name) {
        const int fd = std::exchange(m_fd, -1);
        if (::close(fd) != 0) throw DownloadFailure{kPicErrFile};
        std::string path = MovePicIntoCache(m_path, name);
        if (path.empty()) throw DownloadFailure{kPicErrFile};
        m_path.clear();
        return path;
    }
    void Discard() {
        if (m_fd >= 0) ::close(std::exchange(m_fd, -1));
        if (!m_path.empty()) ::unlink(m_path.c_str());
        m_path.clear();
    }

private:
    int m_fd = -1;
    std::string m_path;
};

// The limits every download runs under (g_picDownloadLimits): the whole request, and the rate
// of the body.
void LimitWholeDownload(HttpLimits& limits) {
    if (g_picDownloadLimits.maxSeconds > 0) limits.totalSeconds = g_picDownloadLimits.maxSeconds;
    limits.maxBodyBytes = kMaxPictureBytes;
}

void LimitBodyRate(HttpLimits& limits) {
    limits.minBodyBytesPerSecond = g_picDownloadLimits.lowSpeedBytesPerSecond;
    limits.bodyRateSeconds = g_picDownloadLimits.lowSpeedSeconds;
}

// The cap on what a body may bring, checked as it grows.
void CheckPictureBytes(long long received) {
    if (received > kMaxPictureBytes) throw DownloadFailure{kPicErrTooLarge};
}

// One download, one request: the steps of a worker with its HTTP client and file. The client
// hands the reply over line by line and piece by piece; what the reply is decides at the end of
// its header block, and the request ends there unless a picture follows.
class PicDownload {
public:
    PicDownload(PictureJobPtr job, const PicWorkerSettings& settings) : m_job(std::move(job)), m_settings(settings) {}
    void Run();

private:
    enum class Reply { Pending, Picture, NoPicture, Redirect, BadStatus };

    void Fetch();
    HttpRequest MakeRequest();
    bool OnHeader(std::string_view line);
    bool OnHeadersDone();
    void StartPicture(const std::string& name);
    bool OnBody(const char* data, std::size_t size);
    void Finish(const HttpResult& result);
    void Redirect();
    void SocketFailure(bool mayRetry);
    void Retry();
    void HandOver() { m_handedOver = true; }
    bool Stopped() const { return m_job->m_stop.load(); }
    // Runs a step inside a libcurl callback, where no exception may pass: a failure is kept
    // and ends the request.
    template <class Step> bool Guarded(Step step);

    PictureJobPtr m_job;
    const PicWorkerSettings m_settings;
    PicUrlParts m_parts;
    std::string m_headers;
    Reply m_reply = Reply::Pending;
    int m_failure = -1;          // a job error found inside a callback
    long long m_length = -1;     // the announced body length, -1 when none
    bool m_complete = false;     // every announced byte is in the file
    PicCacheName m_cacheName;
    PicPartFile m_part;
    long long m_written = 0;
    bool m_handedOver = false;
};

template <class Step> bool PicDownload::Guarded(Step step) {
    try {
        return step();
    } catch (const DownloadFailure& e) {
        m_failure = e.error;
    } catch (...) {
        m_failure = kPicErrOther;
    }
    return false;
}

void PicDownload::Run() {
    Notify(WM_PIC_COUNT, static_cast<WPARAM>(g_activePicDownloads.load()));
    try {
        Fetch();
    } catch (const DownloadFailure& e) {
        m_job->m_error = e.error;
        m_job->m_state = kPicFailed;
    } catch (...) {
        m_job->m_error = kPicErrOther;
        m_job->m_state = kPicFailed;
    }
    m_part.Discard();   // gone before anyone hears of the end
    if (!m_handedOver) {
        m_job->m_threadId = 0;
        const int state = m_job->m_state;
        if (state != kPicDownloaded && state != kPicFailed) {
            m_job->m_error = kPicErrNoPicture;
            m_job->m_state = kPicFailed;
        }
        Notify(WM_PIC_JOB, reinterpret_cast<WPARAM>(m_job.get()), 0);
    }
    const int left = --g_activePicDownloads;
    Notify(WM_PIC_COUNT, static_cast<WPARAM>(left));
    std::lock_guard lock(g_workerLock);
    g_workerDone.notify_all();
}

void PicDownload::Retry() {
    const int doubled = m_job->m_timeoutSecs * 2;
    m_job->m_timeoutSecs = doubled;
    if (doubled > 300) return;
    HandOver();
    m_job->m_error = kPicErrNone;
    m_job->m_state = kPicQueued;
    LaunchWorker(m_job, m_settings);
}

// A failure of the connection or the exchange. Only a wait that ran out, or a peer that closed
// before it answered, is tried again (with a doubled wait); a download cut by its limits is not.
void PicDownload::SocketFailure(bool mayRetry) {
    m_job->m_error = kPicErrSocket;
    m_job->m_state = kPicFailed;
    if (mayRetry && m_settings.autoRetry) Retry();
}

HttpRequest PicDownload::MakeRequest() {
    HttpRequest request;
    request.url = m_parts.Url();
    request.headers = {"Accept: */*", "Connection: Keep-Alive"};
    request.userAgent = "Vexal/3";
    request.ignoreLength = true;   // the worker reads the length itself, by its own rules
    request.limits.idleSeconds = m_job->m_timeoutSecs;
    LimitWholeDownload(request.limits);
    LimitBodyRate(request.limits);
    request.stop = [this] { return Stopped(); };
    request.onHeader = [this](std::string_view line) { return Guarded([&] { return OnHeader(line); }); };
    request.onBody = [this](const char* data, std::size_t size) { return Guarded([&] { return OnBody(data, size); }); };
    return request;
}

void PicDownload::Fetch() {
    if (!ParsePicUrl(m_job->Url(), m_parts)) return;
    CHttpClient client;
    Finish(client.Perform(MakeRequest()));
}

bool PicDownload::OnHeader(std::string_view line) {
    // A header block beyond the 4096 bytes the worker keeps is refused, not cut.
    if (m_headers.size() + line.size() >= 4096) throw std::length_error("headers");
    m_headers.append(line);
    if (line != "\r\n" && line != "\n") return true;
    const int status = m_headers.size() > 9 ? std::atoi(m_headers.c_str() + 9) : 0;
    if (status >= 100 && status < 200) {   // an interim reply: the real one follows
        m_headers.clear();
        return true;
    }
    return OnHeadersDone();
}

bool PicDownload::OnHeadersDone() {
    const int status = std::atoi(m_headers.c_str() + 9);
    if (status == 301 || status == 302) return m_reply = Reply::Redirect, false;
    if (status != 200) {
        m_job->m_error = kPicErrHttpStatus;
        m_job->m_state = kPicFailed;
        return m_reply = Reply::BadStatus, false;
    }
    std::string name;
    if (!PicNameFromHeaders(m_headers, name) && !PicNameFromUrl(m_job->Url(), name)) return m_reply = Reply::NoPicture, false;
    StartPicture(name);
    m_complete = m_length == 0;
    return !m_complete;
}

// Chunked, else by the announced length, else to the close. A length that is no length fails,
// one beyond the cap fails before a byte is read.
void PicDownload::StartPicture(const std::string& name) {
    m_reply = Reply::Picture;
    m_job->m_threadId = std::hash<std::thread::id>{}(std::this_thread::get_id()) | 1;
    m_job->m_error = kPicErrNone;
    m_job->m_state = kPicReceiving;
    m_cacheName = MakePicCacheName(name, m_parts.object, PicExtensionOfContentType(m_headers));
    m_part.Create();
    m_job->SetLocalFile(m_cacheName.Path());
    if (std::string coding; HeaderValue(m_headers, "Transfer-Encoding", coding) && ContainsNoCase(coding, "chunked")) return;
    switch (ParseContentLength(m_headers, m_length)) {
    case PicBodyLength::None: m_length = -1; return;
    case PicBodyLength::Invalid: throw DownloadFailure{kPicErrNoPicture};
    case PicBodyLength::Length: CheckPictureBytes(m_length); return;
    }
}

bool PicDownload::OnBody(const char* data, std::size_t size) {
    if (m_reply != Reply::Picture) return false;
    long long n = static_cast<long long>(size);
    if (m_length >= 0) n = std::min(n, m_length - m_written);   // bytes beyond the length are no part of it
    m_written += n;
    CheckPictureBytes(m_written);
    m_part.Write(data, static_cast<int>(n));
    m_complete = m_length >= 0 && m_written == m_length;
    return !m_complete;
}

void PicDownload::Finish(const HttpResult& result) {
    if (m_failure >= 0) throw DownloadFailure{m_failure};
    if (Stopped()) return;   // state 0 or 1 stays: the end step makes it error 1
    if (!result.opened) throw DownloadFailure{kPicErrOther};
    switch (m_reply) {
    case Reply::Pending:
        if (result.TooLarge()) throw DownloadFailure{kPicErrTooLarge};
        if (result.CertificateRefused()) throw DownloadFailure{kPicErrCertificate};   // not worth a retry
        return SocketFailure(result.idle || result.NothingReceived());
    case Reply::Picture:
        if (!m_complete && (!result.Ok() || m_length >= 0)) {
            if (result.TooLarge()) throw DownloadFailure{kPicErrTooLarge};
            return SocketFailure(result.idle);   // a body cut short is a failed download
        }
        m_job->SetLocalFile(m_part.Commit(m_cacheName));
        m_job->m_error = kPicErrNone;
        m_job->m_state = kPicDownloaded;
        return;
    case Reply::Redirect: return Redirect();
    case Reply::NoPicture:
    case Reply::BadStatus: return;
    }
}

void PicDownload::Redirect() {
    std::string location;
    if (!HeaderValue(m_headers, "Location", location)) return;
    const std::string target = PicRedirectTarget(location, m_parts);
    m_job->m_error = kPicErrNone;
    m_job->m_state = kPicFailed;
    HandOver();
    // A loop, or a chain of ever new targets that would never end, fails the job with error 0.
    if (m_job->IsRedirectLoop(target) || m_job->RedirectCount() >= kMaxPicRedirects) {
        m_job->m_threadId = 0;
        Notify(WM_PIC_JOB, reinterpret_cast<WPARAM>(m_job.get()), 0);
        return;
    }
    m_job->SetUrl(target);
    m_job->AppendRedirect(target);
    m_job->m_state = kPicQueued;
    LaunchWorker(m_job, m_settings);
}

// Starts one worker on the job. A hand-over inside a worker keeps the job's stop flag: a stop
// request reaches the new worker as well. After shut-down nothing starts and the job fails.
void LaunchWorker(const PictureJobPtr& job, const PicWorkerSettings& settings) {
    if (g_picShutdown || job->m_stop) {
        job->m_state = kPicFailed;
        job->m_error = kPicErrNoPicture;
        Notify(WM_PIC_JOB, reinterpret_cast<WPARAM>(job.get()), 0);
        return;
    }
    ++g_activePicDownloads;   // counted before the thread runs, so an exit wait sees it
    Workers().Start([job, settings] { PicDownload(job, settings).Run(); });
}

}  // namespace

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

std::string PicCacheFolder() { return g_programDir + "PicCache/"; }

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

bool StopAllPicDownloads(int timeoutMs) {
    RaiseEveryStopFlag();
    std::unique_lock lock(g_workerLock);
    return g_workerDone.wait_for(lock, std::chrono::milliseconds(timeoutMs), [] { return g_activePicDownloads.load() == 0; });
}

void ResumePicDownloads() { g_picShutdown = false; }

void FreeAllPictureJobs() {
    std::lock_guard lock(g_picJobLock);
    g_picJobs.clear();
}

bool IsPictureExtension(const std::string& extensionWithDot) {
    const std::string lower = Lower(extensionWithDot);
    return std::any_of(std::begin(kPictureExtensions), std::end(kPictureExtensions), [&](const char* e) { return lower == e; });
}

bool PicNameFromHeaders(const std::string& headers, std::string& name) {
    std::string value;
    std::size_t fileName = std::string::npos;
    if (HeaderValue(headers, "Content-Disposition", value) && (fileName = Lower(value).find("filename=")) != std::string::npos) {
        value.erase(0, fileName + std::strlen("filename="));
        // A quoted file name (filename="a.jpg") is the usual form: the quotes are no part of it.
        if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.find('"', 1) == std::string::npos ? std::string::npos : value.find('"', 1) - 1);
        const std::size_t dot = value.rfind('.');
        if (dot != std::string::npos && IsPictureExtension(value.substr(dot))) {
            name = value.substr(0, dot) + Lower(value.substr(dot));
            return true;
        }
    }
    if (HeaderValue(headers, "Content-Type", value) && ContainsNoCase(value, "image")) {
        name.clear();
        return true;
    }
    return false;
}

std::string PicExtensionOfContentType(const std::string& headers) {
    std::string value;
    if (!HeaderValue(headers, "Content-Type", value)) return {};
    value = Lower(value);
    static const std::pair<const char*, const char*> kTypes[] = {
        {"image/png", ".png"}, {"image/gif", ".gif"}, {"image/jpeg", ".jpg"}, {"image/jpg", ".jpg"},
        {"image/pjpeg", ".jpg"}, {"image/bmp", ".bmp"}, {"image/x-ms-bmp", ".bmp"}};
    for (const auto& [type, extension] : kTypes)
        if (value.rfind(type, 0) == 0) return extension;
    return {};
}

bool PicNameFromUrl(const std::string& url, std::string& name) {
    const std::size_t dot = url.rfind('.');
    const std::size_t slash = url.rfind('/');
    if (dot == std::string::npos || slash == std::string::npos) return false;
    std::string extension = url.substr(dot + 1);
    while (!extension.empty() && (extension.back() == ' ' || extension.back() == '\t')) extension.pop_back();
    extension = Lower(extension);
    static const char* kUrlExtensions[] = {"jpg", "jpeg", "bmp", "gif", "png", "jfif"};
    if (std::none_of(std::begin(kUrlExtensions), std::end(kUrlExtensions), [&](const char* e) { return extension == e; })) return false;
    name = url.substr(slash + 1);
    return true;
}

namespace {

// Double-byte pairs stay; a lone lead byte and the byte after it, and the nine characters file
// names cannot hold, become "-".
std::string CleanStem(const std::string& stem) {
    std::string out = stem;
    bool open = false;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(out[i]);
        if (c & 0x80) { open = !open; continue; }
        if (open) { out[i - 1] = '-'; out[i] = '-'; open = false; continue; }
        if (std::strchr("\"*/:<>?\\|", c) || c < 0x20) out[i] = '-';
    }
    if (open) out.back() = '-';
    if (out.empty() || out == "." || out == "..") out = "pic" + out;
    return out;
}

}  // namespace

PicCacheName MakePicCacheName(const std::string& name, const std::string& objectPath, const std::string& typeExtension) {
    std::string file = name;
    if (file.empty()) {
        const std::size_t slash = objectPath.rfind('/');
        file = slash == std::string::npos ? objectPath : objectPath.substr(slash + 1);
    }
    const std::size_t dot = file.rfind('.');
    PicCacheName result;
    result.stem = dot == std::string::npos ? file : file.substr(0, dot);
    result.extension = dot == std::string::npos ? std::string() : file.substr(dot);
    // Only a picture extension reaches the disk: the name and the desktop's opener go by it.
    if (!IsPictureExtension(result.extension)) {
        if (dot != std::string::npos) result.stem = file;
        result.extension = typeExtension;
    }
    result.stem = CleanStem(result.stem);
    return result;
}

std::string PicCacheName::Path() const { return PicCacheFolder() + stem + extension; }

std::string PicCacheName::Numbered(int n) const {
    char numbered[512];
    std::snprintf(numbered, sizeof numbered, "%s(%d)%s", stem.c_str(), n, extension.c_str());
    return PicCacheFolder() + numbered;
}

std::string MovePicIntoCache(const std::string& temp, const PicCacheName& name) {
    thread_local std::mt19937 random{std::random_device{}()};
    std::string path = name.Path();
    for (int attempt = 0; attempt < 1000; ++attempt) {
        if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return path;
        if (errno != EEXIST) return {};
        path = name.Numbered(static_cast<int>(random() % 32768));
    }
    return {};
}

PicBodyLength ParseContentLength(const std::string& headers, long long& length) {
    std::string value;
    if (!HeaderValue(headers, "Content-Length", value)) return PicBodyLength::None;
    if (value == "-1") return PicBodyLength::None;
    if (value.empty() || value.size() > 18 || !std::all_of(value.begin(), value.end(), ::isdigit)) return PicBodyLength::Invalid;
    length = std::atoll(value.c_str());
    return PicBodyLength::Length;
}

bool ParsePicUrl(const std::string& url, PicUrlParts& parts) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos) return false;
    const std::string name = Lower(url.substr(0, scheme));
    if (name != "http" && name != "https") return false;
    parts.scheme = name;
    // Bytes a request line cannot carry would change the request: such a URL is refused.
    if (std::any_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; })) return false;
    const std::size_t hostStart = scheme + 3;
    std::size_t pathStart = url.find_first_of("/?#", hostStart);
    if (pathStart == std::string::npos) pathStart = url.size();
    std::string authority = url.substr(hostStart, pathStart - hostStart);
    if (const std::size_t at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
    parts.port = name == "https" ? 443 : 80;
    if (const std::size_t colon = authority.rfind(':'); colon != std::string::npos) {
        const std::string port = authority.substr(colon + 1);
        if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), ::isdigit)) return false;
        parts.port = std::atoi(port.c_str());
        if (parts.port <= 0 || parts.port > 65535) return false;
        authority.resize(colon);
    }
    if (authority.empty()) return false;
    parts.server = authority;
    std::string object = url.substr(pathStart);
    if (const std::size_t hash = object.find('#'); hash != std::string::npos) object.resize(hash);
    if (object.empty() || object[0] != '/') object = "/" + object;
    parts.object = object;
    return true;
}

std::string PicUrlParts::Url() const { return scheme + "://" + server + ":" + std::to_string(port) + object; }

std::string PicRedirectTarget(const std::string& location, const PicUrlParts& from) {
    if (location.find("://") != std::string::npos) return location;
    std::string target = from.scheme + "://" + from.server + ":" + std::to_string(from.port);
    if (!location.empty() && location[0] != '/') target += "/";
    return target + location;
}
