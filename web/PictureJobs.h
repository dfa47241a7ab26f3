// Picture downloads: one PictureJob per picture for the whole run in g_picJobs, one worker
// thread per request that fetches the URL with an HTTP/1.1 GET (plain or TLS) into "PicCache/".
//
// Jobs are shared between the list, the viewer and the workers (std::shared_ptr), so neither a
// delete in the viewer nor the end of the run frees a job a worker still uses. Each job has its
// own lock for its strings and its own stop flag; StopAllPicDownloads raises every flag and waits
// (bounded) until no worker runs. A worker reads the options as they were when its download was
// asked for, and the end of the run joins every worker before the statics they use go.
//
// The thread rule: the list belongs to the UI thread. Only that thread adds, removes, finds or
// counts jobs, and the list checks it on every such call; workers never touch the list, they
// only write their own job's status, thread id, strings and time-out.
#pragma once

#include "platform/Messages.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

enum PictureJobState : int {
    kPicQueued = 0,
    kPicReceiving = 1,
    kPicDownloaded = 2,
    kPicFailed = 3,
    kPicShown = 5,
    kPicNone = 6,
};

enum PictureJobError : int {
    kPicErrNone = 0,
    kPicErrNoPicture = 1,
    kPicErrHttpStatus = 2,
    kPicErrSocket = 3,
    kPicErrFile = 4,
    kPicErrThreadDecode = 5,
    kPicErrDecode = 6,
    kPicErrDecodeTimeout = 7,
    kPicErrOther = 8,
    kPicErrTooLarge = 9,      // the download or the picture is beyond the size caps below
    kPicErrCertificate = 10,  // the server's certificate is not trusted
};

// Caps on what a download may bring: bytes of a file and pixels of a picture.
constexpr std::int64_t kMaxPictureBytes = 32 * 1024 * 1024;
constexpr std::int64_t kMaxPicturePixels = 40LL * 1000 * 1000;
// A chain of redirects to ever new URLs ends after this many.
constexpr int kMaxPicRedirects = 10;

// What one download (one request) may take beyond each wait's time-out (PictureJob::m_timeoutSecs):
// all of it, from the connect to the last byte, and the lowest rate of its body, measured over a
// window. A download beyond either ends with error 3 and is not tried again.
struct PicDownloadLimits {
    int maxSeconds = 300;
    int lowSpeedBytesPerSecond = 1024;
    int lowSpeedSeconds = 30;
};
extern PicDownloadLimits g_picDownloadLimits;  // tests shorten them

// A job's state (PictureJobState) and error (PictureJobError), always read and written together:
// a reader never sees the state of one write with the error of another.
struct PicStatus {
    int state = kPicFailed;
    int error = kPicErrNone;
    bool operator==(const PicStatus&) const = default;
};

class PictureJob {
public:
    PictureJob();

    PicStatus Status() const { return Unpack(m_status.load()); }
    int State() const { return Status().state; }
    int Error() const { return Status().error; }
    void SetStatus(int state, int error) { m_status.store(Pack({state, error})); }
    // Sets the status only while the state is still `from` (whatever its error): false when it
    // was another, for instance because a worker changed it meanwhile.
    bool ChangeStatusFrom(int from, int state, int error);

    // Strings are copied out and in under the job's lock: workers rewrite them while the viewer
    // reads them.
    std::string Url() const;
    void SetUrl(const std::string& url);
    std::string LocalFile() const;
    void SetLocalFile(const std::string& path);
    std::string Title() const;
    void SetTitle(const std::string& title);
    std::vector<std::string> Redirects() const;
    bool MatchesUrl(const std::string& url) const;

    std::atomic<std::uint64_t> m_threadId{0};
    std::atomic<int> m_timeoutSecs;
    std::atomic<bool> m_stop{false};   // the worker should give up as soon as it can
    std::atomic<int> m_generation{0};  // raised by every decode the viewer starts

    void AppendRedirect(const std::string& url);
    bool IsRedirectLoop(const std::string& url) const;
    std::size_t RedirectCount() const;

private:
    // The state in the high half, the error in the low half: one store, one load.
    static constexpr std::uint64_t Pack(PicStatus s) {
        return std::uint64_t(std::uint32_t(s.state)) << 32 | std::uint32_t(s.error);
    }
    static constexpr PicStatus Unpack(std::uint64_t v) {
        return {static_cast<std::int32_t>(v >> 32), static_cast<std::int32_t>(v & 0xFFFFFFFFu)};
    }

    std::atomic<std::uint64_t> m_status{Pack({})};
    mutable std::mutex m_lock;
    std::string m_url;
    std::string m_localFile;
    std::string m_title;
    std::vector<std::string> m_redirects;
};

using PictureJobPtr = std::shared_ptr<PictureJob>;

// Every job of the run, in the order of the first request; the viewer walks it by position.
// Each call but ForEachJob checks that it runs on the UI thread (the thread that built the list,
// before main) and ends the program with a message when it does not: a list changed under a
// reader on another thread would be read torn. The lock keeps ForEachJob, the one call open to
// any thread (the stop at exit), from meeting a change.
class PictureJobList {
public:
    PictureJobList();
    PictureJobList(const PictureJobList&) = delete;
    PictureJobList& operator=(const PictureJobList&) = delete;

    int Size() const;
    PictureJobPtr At(int pos) const;                // null outside the list
    int Find(const std::string& url) const;         // the first job MatchesUrl holds for, or -1
    PictureJobPtr Of(const PictureJob* raw) const;  // the listed job of a raw pointer, or null
    int Append(PictureJobPtr job);                  // the new job's position
    void Remove(int pos);
    void Clear();
    // Any thread: calls f on every job under the lock.
    void ForEachJob(const std::function<void(PictureJob&)>& f) const;

private:
    void CheckUiThread(const char* call) const;

    const std::thread::id m_uiThread;
    mutable std::recursive_mutex m_lock;
    std::vector<PictureJobPtr> m_jobs;
};

extern PictureJobList g_picJobs;
extern std::atomic<int> g_activePicDownloads;

// Where the workers report: WM_PIC_JOB (wParam the job's raw pointer, lParam 0) when a download
// ended, WM_PIC_COUNT (wParam the running count). The viewer installs a sink that posts to itself;
// a receiver must look the pointer up in g_picJobs before it uses it.
using PictureEventSink = std::function<void(UINT msg, WPARAM wParam, LPARAM lParam)>;
void SetPictureEventSink(PictureEventSink sink);
// Reports through the sink (from any thread); dropped when none is set.
void PostPictureEvent(UINT msg, WPARAM wParam, LPARAM lParam);

// Finds or adds the job for job->Url() and starts its download when needed. Returns 6 without a
// job, the found job's state for a known URL without force, else 0. pos receives the position.
int RequestPicture(PictureJobPtr job, int& pos, bool force);
bool IsPictureCached(const PictureJob& job);
void StartPicDownload(const PictureJobPtr& job);
std::string GetPicFileOfUrl(const std::string& url);
// Raises every job's stop flag and waits at most timeoutMs until no worker runs; true when
// none is left. The jobs themselves stay listed until FreeAllPictureJobs.
bool StopAllPicDownloads(int timeoutMs);
void FreeAllPictureJobs();
// Lets downloads start again after StopAllPicDownloads (tests run several programs' lives).
void ResumePicDownloads();

// Pieces of the worker, open for tests.
std::string PicCacheFolder();  // g_programDir + "PicCache/"
// The name from the reply's headers: true with a name (possibly empty: take it from the path).
bool PicNameFromHeaders(const std::string& headers, std::string& name);
bool PicNameFromUrl(const std::string& url, std::string& name);
// The extension for an image Content-Type (".png", ".jpg", ...), or empty.
std::string PicExtensionOfContentType(const std::string& headers);
// A picture's name in the cache: the name (else the object path's last part) with its stem
// cleaned and a picture extension (its own, else the one of the Content-Type).
struct PicCacheName {
    std::string stem, extension;
    std::string Path() const;           // in PicCacheFolder()
    std::string Numbered(int n) const;  // stem(n).extension, in PicCacheFolder()
};
PicCacheName MakePicCacheName(const std::string& name, const std::string& objectPath,
                              const std::string& typeExtension);
// Moves a finished download into the cache under its name, or under a numbered one when that
// exists; never replaces a file. The final path, or empty when it cannot be moved.
std::string MovePicIntoCache(const std::string& temp, const PicCacheName& name);
// The body length a reply announces, read as a whole number: none (also -1, as some servers
// send), the length, or a value that is no length.
enum class PicBodyLength { None, Length, Invalid };
PicBodyLength ParseContentLength(const std::string& headers, long long& length);
bool IsPictureExtension(const std::string& extensionWithDot);

struct PicUrlParts {
    std::string scheme = "http";  // "http" or "https"
    std::string server;
    std::string object;  // path and query, starting with "/"
    int port = 80;
    std::string Url() const;  // what is fetched: scheme, server, port and object
};
bool ParsePicUrl(const std::string& url, PicUrlParts& parts);
// The URL a Location value leads to from the given server.
std::string PicRedirectTarget(const std::string& location, const PicUrlParts& from);
