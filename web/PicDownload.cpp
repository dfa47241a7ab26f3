// One transfer: the request a worker makes for its job, the reply read as it comes (headers,
// then the body into a part file in the cache, under the size and rate limits), its end that
// sets the job's state and error, a redirect or a retry handed over to a new worker, and the
// report of the end.
#include "web/PictureJobs.h"

#include "web/HttpClient.h"
#include "web/PicJobsInternal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <thread>
#include <utility>

using picjobs::ContainsNoCase;
using picjobs::HeaderValue;
using picjobs::LaunchWorker;
using picjobs::Notify;
using picjobs::PicWorkerSettings;
using picjobs::WakeStopWait;

PicDownloadLimits g_picDownloadLimits;

namespace {

// A download that ends with one of the job errors.
struct DownloadFailure {
    int error;
};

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
    PicDownload(PictureJobPtr job, const PicWorkerSettings& settings)
        : m_job(std::move(job)), m_settings(settings) {}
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
    bool Retry();
    void FailUnlessEnded();
    int OtherFailure() const;
    void HandOver() { m_handedOver = true; }
    bool Stopped() const { return m_job->m_stop.load(); }
    // Runs a step inside a libcurl callback, where no exception may pass: a failure is kept
    // and ends the request.
    template <class Step>
    bool Guarded(Step step);

    PictureJobPtr m_job;
    const PicWorkerSettings m_settings;
    PicUrlParts m_parts;
    std::string m_headers;
    Reply m_reply = Reply::Pending;
    int m_failure = -1;       // a job error found inside a callback
    long long m_length = -1;  // the announced body length, -1 when none
    bool m_complete = false;  // every announced byte is in the file
    PicCacheName m_cacheName;
    PicPartFile m_part;
    long long m_written = 0;
    bool m_handedOver = false;
};

template <class Step>
bool PicDownload::Guarded(Step step) {
    try {
        return step();
    } catch (const DownloadFailure& e) {
        m_failure = e.error;
    } catch (...) {
        m_failure = OtherFailure();
    }
    return false;
}

// Bytes of a URL fit for one log line.
std::string Printable(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return text;
}

// Any other failure inside the worker is error 8; the code alone tells nobody what went wrong,
// so the log gets it. Called inside a catch handler only.
int PicDownload::OtherFailure() const {
    std::string what = "an unknown exception";
    try {
        throw;
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {}
    std::fprintf(stderr, "Vexal: the picture download of %s failed: %s\n",
                 Printable(m_job->Url()).c_str(), what.c_str());
    return kPicErrOther;
}

// The end of a download that set no end of its own (stopped, or no picture came) fails with
// error 1; a status another thread set meanwhile stays as it is.
void PicDownload::FailUnlessEnded() {
    for (int running : {kPicQueued, kPicReceiving, kPicShown})
        if (m_job->ChangeStatusFrom(running, kPicFailed, kPicErrNoPicture)) return;
}

void PicDownload::Run() {
    Notify(WM_PIC_COUNT, static_cast<WPARAM>(g_activePicDownloads.load()));
    try {
        Fetch();
    } catch (const DownloadFailure& e) {
        m_job->SetStatus(kPicFailed, e.error);
    } catch (...) {
        m_job->SetStatus(kPicFailed, OtherFailure());
    }
    m_part.Discard();  // gone before anyone hears of the end
    if (!m_handedOver) {
        m_job->m_threadId = 0;
        FailUnlessEnded();
        Notify(WM_PIC_JOB, reinterpret_cast<WPARAM>(m_job.get()), 0);
    }
    const int left = --g_activePicDownloads;
    Notify(WM_PIC_COUNT, static_cast<WPARAM>(left));
    WakeStopWait();
}

// True when a new worker took the job over. The job goes straight from running to queued: seen
// failed in between, it could be started a second time from the viewer.
bool PicDownload::Retry() {
    const int doubled = m_job->m_timeoutSecs * 2;
    m_job->m_timeoutSecs = doubled;
    if (doubled > 300) return false;
    HandOver();
    m_job->SetStatus(kPicQueued, kPicErrNone);
    LaunchWorker(m_job, m_settings);
    return true;
}

// A failure of the connection or the exchange. Only a wait that ran out, or a peer that closed
// before it answered, is tried again (with a doubled wait); a download cut by its limits is not.
void PicDownload::SocketFailure(bool mayRetry) {
    if (mayRetry && m_settings.autoRetry && Retry()) return;
    m_job->SetStatus(kPicFailed, kPicErrSocket);
}

HttpRequest PicDownload::MakeRequest() {
    HttpRequest request;
    request.url = m_parts.Url();
    request.headers = {"Accept: */*", "Connection: Keep-Alive"};
    request.userAgent = "Vexal/3";
    request.ignoreLength = true;  // the worker reads the length itself, by its own rules
    request.limits.idleSeconds = m_job->m_timeoutSecs;
    LimitWholeDownload(request.limits);
    LimitBodyRate(request.limits);
    request.stop = [this] { return Stopped(); };
    request.onHeader = [this](std::string_view line) {
        return Guarded([&] { return OnHeader(line); });
    };
    request.onBody = [this](const char* data, std::size_t size) {
        return Guarded([&] { return OnBody(data, size); });
    };
    return request;
}

void PicDownload::Fetch() {
    if (!ParsePicUrl(m_job->Url(), m_parts)) return;
    CHttpClient client;
    Finish(client.Perform(MakeRequest()));
}

bool PicDownload::OnHeader(std::string_view line) {
    // A header block beyond the 4096 bytes the worker keeps is refused, not cut.
    if (m_headers.size() + line.size() >= 4096)
        throw std::length_error("a header block beyond 4096 bytes");
    m_headers.append(line);
    if (line != "\r\n" && line != "\n") return true;
    const int status = m_headers.size() > 9 ? std::atoi(m_headers.c_str() + 9) : 0;
    if (status >= 100 && status < 200) {  // an interim reply: the real one follows
        m_headers.clear();
        return true;
    }
    return OnHeadersDone();
}

bool PicDownload::OnHeadersDone() {
    const int status = std::atoi(m_headers.c_str() + 9);
    if (status == 301 || status == 302) return m_reply = Reply::Redirect, false;
    if (status != 200) {
        m_job->SetStatus(kPicFailed, kPicErrHttpStatus);
        return m_reply = Reply::BadStatus, false;
    }
    std::string name;
    if (!PicNameFromHeaders(m_headers, name) && !PicNameFromUrl(m_job->Url(), name))
        return m_reply = Reply::NoPicture, false;
    StartPicture(name);
    m_complete = m_length == 0;
    return !m_complete;
}

// Chunked, else by the announced length, else to the close. A length that is no length fails,
// one beyond the cap fails before a byte is read.
void PicDownload::StartPicture(const std::string& name) {
    m_reply = Reply::Picture;
    m_job->m_threadId = std::hash<std::thread::id>{}(std::this_thread::get_id()) | 1;
    m_job->SetStatus(kPicReceiving, kPicErrNone);
    m_cacheName = MakePicCacheName(name, m_parts.object, PicExtensionOfContentType(m_headers));
    m_part.Create();
    m_job->SetLocalFile(m_cacheName.Path());
    if (std::string coding;
        HeaderValue(m_headers, "Transfer-Encoding", coding) && ContainsNoCase(coding, "chunked"))
        return;
    switch (ParseContentLength(m_headers, m_length)) {
    case PicBodyLength::None: m_length = -1; return;
    case PicBodyLength::Invalid: throw DownloadFailure{kPicErrNoPicture};
    case PicBodyLength::Length: CheckPictureBytes(m_length); return;
    }
}

bool PicDownload::OnBody(const char* data, std::size_t size) {
    if (m_reply != Reply::Picture) return false;
    long long n = static_cast<long long>(size);
    if (m_length >= 0)
        n = std::min(n, m_length - m_written);  // bytes beyond the length are no part of it
    m_written += n;
    CheckPictureBytes(m_written);
    m_part.Write(data, static_cast<int>(n));
    m_complete = m_length >= 0 && m_written == m_length;
    return !m_complete;
}

void PicDownload::Finish(const HttpResult& result) {
    if (m_failure >= 0) throw DownloadFailure{m_failure};
    if (Stopped()) return;  // state 0 or 1 stays: the end step makes it error 1
    if (!result.opened) throw DownloadFailure{kPicErrOther};
    switch (m_reply) {
    case Reply::Pending:
        if (result.TooLarge()) throw DownloadFailure{kPicErrTooLarge};
        if (result.CertificateRefused())
            throw DownloadFailure{kPicErrCertificate};  // not worth a retry
        return SocketFailure(result.idle || result.NothingReceived());
    case Reply::Picture:
        if (!m_complete && (!result.Ok() || m_length >= 0)) {
            if (result.TooLarge()) throw DownloadFailure{kPicErrTooLarge};
            return SocketFailure(result.idle);  // a body cut short is a failed download
        }
        m_job->SetLocalFile(m_part.Commit(m_cacheName));
        m_job->SetStatus(kPicDownloaded, kPicErrNone);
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
    HandOver();
    // A loop, or a chain of ever new targets that would never end, fails the job with error 0.
    if (m_job->IsRedirectLoop(target) || m_job->RedirectCount() >= kMaxPicRedirects) {
        m_job->m_threadId = 0;
        m_job->SetStatus(kPicFailed, kPicErrNone);
        Notify(WM_PIC_JOB, reinterpret_cast<WPARAM>(m_job.get()), 0);
        return;
    }
    m_job->SetUrl(target);
    m_job->AppendRedirect(target);
    m_job->SetStatus(kPicQueued, kPicErrNone);  // straight on, as a retry does
    LaunchWorker(m_job, m_settings);
}

}  // namespace

void picjobs::RunPicDownload(const PictureJobPtr& job, const PicWorkerSettings& settings) {
    PicDownload(job, settings).Run();
}
