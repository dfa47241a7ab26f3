// Asking the maker's web host whether a newer version exists.
//
// The check runs on a worker of its own and never touches the user interface: it fetches
// "version.txt" (and "whatsnew.txt" when the host has a newer version) and hands back what it
// found; the user-interface thread then opens the notice, shows the dialog, writes the skipped
// version and opens the download page. Every transfer has bounded time-outs and ends soon after
// the stop flag is set.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

using VersionNumbers = std::array<int, 4>;

// "version.txt": "%d.%d.%d.%d %d" (the newest version and a notice number) and, from byte 10
// on, the address of a notice page.
struct UpdateVersionFile {
    VersionNumbers version{};
    int noticeNumber = 0;
    std::string noticeUrl;
};
std::optional<UpdateVersionFile> ParseVersionFile(std::string_view data);

// The first differing number decides; equal versions are not newer.
bool IsNewerVersion(const VersionNumbers& remote, const VersionNumbers& local);
// "temp/update.log": the version the user chose to skip ("%d.%d.%d.%d").
std::optional<VersionNumbers> ReadSkippedVersion(const std::string& path);
bool WriteSkippedVersion(const std::string& path, const VersionNumbers& version);
std::string VersionText(const VersionNumbers& version);
// Only an http or https address is ever handed to the desktop as a notice.
bool IsWebAddress(std::string_view text);

// A GET without following redirects; the body only for a 200 answer, at most maxBytes of it.
struct HttpGetResult {
    int code = -3;    // 0 sent and 200, -1 not an HTTP URL, -2 transfer error, -3 other failure
    long status = 0;  // the HTTP status
    std::string body;
};
HttpGetResult HttpGetRequest(const std::string& url, size_t maxBytes,
                             const std::atomic<bool>& stop);

// What one check found.
struct UpdateCheckResult {
    enum Outcome { Failed, UpToDate, Found, SkippedBefore, Stopped };
    Outcome outcome = Failed;
    VersionNumbers remote{};
    std::optional<UpdateVersionFile> versionFile;  // for the notice
    std::string whatsNew;                          // at most 65535 bytes
};

struct UpdateCheckInput {
    std::string host;  // scheme and host ending in "/"
    VersionNumbers programVersion{};
    bool silent = false;
    std::string skipLogPath;  // read in a quiet check
};
// The worker's whole job.
UpdateCheckResult RunUpdateCheck(const UpdateCheckInput& input, const std::atomic<bool>& stop);

// At most one check at a time, on its own thread. The finished callback runs on the worker and
// must only hand the result over to the user-interface thread.
class CUpdateCheck {
public:
    ~CUpdateCheck();
    // False when a check runs already.
    bool Start(UpdateCheckInput input,
               std::function<void(const UpdateCheckResult&, bool silent)> finished);
    bool Running() const;
    // Sets the stop flag and waits at most timeoutMs; true when the worker ended.
    bool Stop(int timeoutMs);

private:
    // Shared with the worker, which may outlive a time-out at exit.
    struct State {
        std::atomic<bool> stop{false};
        std::atomic<bool> running{false};
    };
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

// What the user-interface thread does with a result: the notice page (once per notice number,
// only a web address), the question and its answer, or the menu check's message (UTF-8 text).
struct UpdateUi {
    std::string host;
    std::string skipLogPath;
    int* msgNo = nullptr;
    // Opens the question and returns at once; the answer (true: "是(&Y)") comes later, or never
    // when the program ends first.
    std::function<void(const std::string& whatsNew, std::function<void(bool)> answered)>
        askDownload;
    std::function<void(const std::string& utf8Text)> message;
    std::function<void(const std::string& url)> open;
};
void ApplyUpdateResult(const UpdateCheckResult& result, bool silent, const UpdateUi& ui);
