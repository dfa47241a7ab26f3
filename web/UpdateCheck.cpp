/*
 * Runs an update check on a worker thread and turns its result into user-interface actions. Start
 * launches RunUpdateCheck, which fetches and parses the version file, compares versions and
 * fetches the news text only when there is something to offer. The result goes to the finished
 * callback, and ApplyUpdateResult acts on it through the UpdateUi callbacks. Owner and worker
 * share only a State with two atomic flags: stop asks the worker to end, running tells that it has
 * not finished yet.
 */
#include "web/UpdateCheck.h"

#include "platform/RegularFile.h"
#include "platform/SafeFile.h"
#include "session/core/LinkOpen.h"

#include "web/HttpClient.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// Limits both the download and the part that ParseVersionFile looks at.
constexpr size_t kVersionFileBytes = 100;
constexpr size_t kNoticeUrlAt = 10;
constexpr size_t kWhatsNewBytes = 65535;
constexpr long kConnectTimeoutSeconds = 10;
constexpr long kTransferTimeoutSeconds = 30;

std::string TrimText(std::string_view text) {
    const auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0';
    };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

}  // namespace

// The copy gives sscanf the terminating zero that a string_view need not have. All five numbers
// must be present, or the whole file is refused; a missing address only leaves noticeUrl empty.
std::optional<UpdateVersionFile> ParseVersionFile(std::string_view data) {
    const std::string text(data.substr(0, kVersionFileBytes));
    UpdateVersionFile file;
    auto& v = file.version;
    if (std::sscanf(text.c_str(), "%d.%d.%d.%d %d", &v[0], &v[1], &v[2], &v[3],
                    &file.noticeNumber) != 5)
        return std::nullopt;
    if (text.size() > kNoticeUrlAt)
        file.noticeUrl = TrimText(std::string_view(text).substr(kNoticeUrlAt));
    return file;
}

bool IsNewerVersion(const VersionNumbers& remote, const VersionNumbers& local) {
    for (size_t i = 0; i < remote.size(); ++i)
        if (remote[i] != local[i]) return remote[i] > local[i];
    return false;
}

std::string VersionText(const VersionNumbers& v) {
    return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." +
           std::to_string(v[3]);
}

// An empty file or a line with fewer than four numbers counts as no skipped version, so a silent
// check then goes on to offer the update.
std::optional<VersionNumbers> ReadSkippedVersion(const std::string& path) {
    std::string head;
    ReadRegularFileHead(path, head, 64);  // one short line; never a FIFO or a device
    std::istringstream in(head);
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    VersionNumbers v{};
    if (std::sscanf(line.c_str(), "%d.%d.%d.%d", &v[0], &v[1], &v[2], &v[3]) != 4)
        return std::nullopt;
    return v;
}

bool WriteSkippedVersion(const std::string& path, const VersionNumbers& version) {
    return WriteFileWhole(path, VersionText(version) + "\n");
}

// The scheme alone is not enough: "http:host" is refused because it has no "://".
bool IsWebAddress(std::string_view text) {
    const std::string scheme = LinkScheme(text);
    return (scheme == "http" || scheme == "https") && text.find("://") != std::string_view::npos;
}

HttpGetResult HttpGetRequest(const std::string& url, size_t maxBytes,
                             const std::atomic<bool>& stop) {
    HttpGetResult result;
    if (!IsWebAddress(url)) {
        result.code = -1;
        return result;
    }
    HttpRequest request;
    request.url = url;
    request.headers = {"Accept: text/*"};
    request.userAgent = "HttpClient";
    request.limits.connectTimeoutMs = kConnectTimeoutSeconds * 1000;
    request.limits.totalSeconds = kTransferTimeoutSeconds;
    request.stop = [&stop] { return stop.load(); };
    // With maxBytes 100, chunks of 60 and 70 bytes add 60 and then 40, and later ones add nothing.
    // The inner min keeps the unsigned subtraction from wrapping below zero.
    request.onBody = [&](const char* data, size_t size) {
        // The rest is read and dropped, so a long text is cut, not an error.
        result.body.append(data, std::min(size, maxBytes - std::min(maxBytes, result.body.size())));
        return true;
    };
    const HttpResult done = CHttpClient().Perform(request);
    result.status = done.status;
    if (!done.opened)
        result.code = -3;
    else if (!done.Ok())
        result.code = -2;
    else if (result.status != 200)
        result.code = -3;  // an error page is not the file asked for
    else
        result.code = 0;
    // Callers get either a body from a 200 answer or none, never an error page or a broken-off
    // part. The status stays for them to look at.
    if (result.code != 0) result.body.clear();
    return result;
}

// The outcome starts as Failed, so the plain returns report a failure. versionFile is filled
// before the later steps, which lets ApplyUpdateResult handle the notice even when the news text
// could not be fetched.
UpdateCheckResult RunUpdateCheck(const UpdateCheckInput& input, const std::atomic<bool>& stop) {
    UpdateCheckResult result;
    const HttpGetResult version =
        HttpGetRequest(input.host + "version.txt", kVersionFileBytes, stop);
    // Tested before the code, since a stopped transfer may also come back as an error and would
    // then be reported as Failed.
    if (stop) return result.outcome = UpdateCheckResult::Stopped, result;
    if (version.code != 0) return result;
    result.versionFile = ParseVersionFile(version.body);
    if (!result.versionFile) return result;
    result.remote = result.versionFile->version;
    if (!IsNewerVersion(result.remote, input.programVersion))
        return result.outcome = UpdateCheckResult::UpToDate, result;
    if (input.silent) {
        const std::optional<VersionNumbers> skipped = ReadSkippedVersion(input.skipLogPath);
        if (skipped && !IsNewerVersion(result.remote, *skipped))
            return result.outcome = UpdateCheckResult::SkippedBefore, result;
    }
    const HttpGetResult whatsNew =
        HttpGetRequest(input.host + "whatsnew.txt", kWhatsNewBytes, stop);
    if (stop) return result.outcome = UpdateCheckResult::Stopped, result;
    if (whatsNew.code != 0) return result;
    result.whatsNew = whatsNew.body;
    result.outcome = UpdateCheckResult::Found;
    return result;
}

// A std::thread destroyed while joinable ends the program, so Stop(0) joins a finished worker or
// detaches a busy one without waiting.
CUpdateCheck::~CUpdateCheck() { Stop(0); }

bool CUpdateCheck::Running() const { return m_state && m_state->running; }

bool CUpdateCheck::Start(UpdateCheckInput input,
                         std::function<void(const UpdateCheckResult&, bool)> finished) {
    if (Running()) return false;
    // A finished worker stays joinable until it is joined, and assigning a new thread over a
    // joinable one would end the program.
    if (m_thread.joinable()) m_thread.join();
    // A fresh State keeps an old stop request from reaching the new check. running is set here,
    // not in the worker, so Running() is true as soon as the thread exists.
    m_state = std::make_shared<State>();
    m_state->running = true;
    // The lambda owns copies of all it uses and does not capture this, so it can outlive the
    // CUpdateCheck object.
    m_thread =
        std::thread([state = m_state, input = std::move(input), finished = std::move(finished)] {
            const UpdateCheckResult result = RunUpdateCheck(input, state->stop);
            // Once asked to stop, nothing more reaches the user interface.
            if (!state->stop && finished) finished(result, input.silent);
            // Cleared after the callback, so a worker seen as not running has also left finished.
            state->running = false;
        });
    return true;
}

bool CUpdateCheck::Stop(int timeoutMs) {
    if (!m_thread.joinable()) return true;
    m_state->stop = true;
    // std::thread has no join with a time limit, so the flag is polled every 20 ms. A time-out of
    // 0 skips the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (m_state->running && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (m_state->running) {
        m_thread.detach();  // it holds its own state and ends at the next time-out
        return false;
    }
    m_thread.join();
    return true;
}

void ApplyUpdateResult(const UpdateCheckResult& result, bool silent, const UpdateUi& ui) {
    if (result.outcome == UpdateCheckResult::Stopped) return;
    // The notice is handled before the outcome, in silent checks too. Its number is stored even
    // when the address is refused, so the same notice is not tried again.
    if (const auto& file = result.versionFile;
        file && file->noticeNumber > 0 && file->noticeNumber != *ui.msgNo) {
        // A notice text that is no web address (a path, a program) is never opened.
        if (IsWebAddress(file->noticeUrl)) ui.open(file->noticeUrl);
        *ui.msgNo = file->noticeNumber;
    }
    switch (result.outcome) {
    case UpdateCheckResult::Found:
        // The answer may come after this function has returned, so the handler holds its own
        // copies instead of references to ui or result. A "no" writes the version that
        // ReadSkippedVersion finds in the next silent check.
        ui.askDownload(result.whatsNew, [download = ui.host + "down.htm", skipLog = ui.skipLogPath,
                                         remote = result.remote, open = ui.open](bool yes) {
            if (yes)
                open(download);
            else
                WriteSkippedVersion(skipLog, remote);
        });
        break;
    case UpdateCheckResult::UpToDate:
        if (!silent) ui.message("目前最新版本是" + VersionText(result.remote) + "。不需要更新。");
        break;
    case UpdateCheckResult::Failed:
        if (!silent) ui.message("检查更新失败！");
        break;
    default: break;
    }
}
