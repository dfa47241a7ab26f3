// Attachments through the BBS web server's CGI pages: log in ("/cgi-bin/bbslogin"), send the
// file as a streamed multipart form ("/cgi-bin/bbsdoupload"), fetch the page that names the
// attachment's address, delete earlier uploads ("/cgi-bin/bbsudel") and log out
// ("/cgi-bin/bbslogout").
//
// A run works on its own copy of what the post dialog holds and reports through callbacks that
// are called on the worker thread; the dialog hands them over to its own thread. A run is asked
// to finish with the stop flag (the transfer in progress is aborted, then the run logs out) and
// cut short with the abort flag (every transfer, the log-out included, ends at once), so the
// owner always gets its thread back within a bounded time.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class CHttpClient;

// Form escaping of a password: each of the 27 characters "%`~!#$^&()+=|\{}[];:'\",<>?/"
// becomes "%" and two lower-case hexadecimal digits (the percent sign first, so no escape is
// escaped again), then every blank becomes "+".
void EscapeFormValue(std::string& text);

// ---- what the replies say (GBK pages, searched as bytes) ----

struct BbsWebLogin {
    std::int32_t utmpNum = 0;
    std::uint32_t utmpKey = 0;
};
// The session of the second "utmpnum"/"utmpkey" pair of the login page (the first is the
// guest's); nothing when any of the four pieces is missing.
std::optional<BbsWebLogin> ParseLoginReply(std::string_view page);

// The upload reply: the result page's path ("/cgi-bin/" and the text from "url=" to the next
// ">", line ends removed), or the failure line ("上传文件失败：" and the page up to "<br>").
struct UploadStep {
    bool ok = false;
    std::string text;  // the path or the address when ok, else the status line (GBK)
};
UploadStep ParseUploadReply(std::string_view page);
// The result page: the attachment's address between "附件上载成功, URL为 " and the next "<br>",
// without tags, trimmed and cut before its first "&"; or the failure line.
UploadStep ParseResultPage(std::string_view page);
// The status line of a delete reply for one remote file.
std::string DeleteResultLine(std::string_view page, std::string_view fileName);

// ---- one run ----

struct UploadJob {
    std::string webBase;         // scheme and host of the web server, "http://host[:port]"
    bool deleteMode = false;     // delete remoteFiles instead of uploading
    std::string user, password;  // GBK
    std::string board;           // GBK
    std::string localPath;       // the file to open (local encoding)
    std::string shownPath;       // the same path in the status lines (GBK)
    std::string formName;        // the name the form carries (GBK base name)
    std::string description;     // GBK, "exp"
    int keepDays = 30;           // "live"
    bool continuous = false;     // stay logged in after an upload
    std::vector<std::string> remoteFiles;
    std::string linksFile;  // written while a run collects addresses, then removed
    // The run's status texts by string id, taken where the run starts: the language pack may
    // be replaced while the worker runs. Empty: the string table's texts of the moment (a run
    // on the user-interface thread).
    std::map<int, std::string> texts;
};
// Every status text a run may say, from the string table as it stands (user-interface thread).
std::map<int, std::string> LoadUploadTexts();

// Called on the worker thread; each must only hand its value over.
struct UploadSink {
    std::function<void(const std::string& gbkLine)> status;
    std::function<void(const std::string& address)> link;
    std::function<void()> uploading;  // logged in: the upload may now be stopped
    std::function<void()> finished;   // the last call of every run

    void Say(const std::string& gbkLine) const {
        if (status) status(gbkLine);
    }
};

struct UploadControl {
    std::atomic<bool> stop{false};   // finish: abort the transfer, then log out
    std::atomic<bool> abort{false};  // end every transfer now, the log-out too
};

// What lives between runs: the libcurl handle (its connection stays open) and the login.
class BbsWebSession {
public:
    BbsWebSession();
    ~BbsWebSession();
    BbsWebSession(const BbsWebSession&) = delete;
    BbsWebSession& operator=(const BbsWebSession&) = delete;

    bool LoggedIn() const { return m_login.utmpNum != 0 || m_login.utmpKey != 0; }

    // The run itself; a run whose stop flag is set on entry only logs out.
    void Run(const UploadJob& job, const UploadSink& sink, UploadControl& control);

private:
    struct Request;
    struct Reply;
    Reply Perform(const Request& request, UploadControl& control);
    bool Login(const UploadJob& job, const UploadSink& sink, UploadControl& control);
    bool Upload(const UploadJob& job, const UploadSink& sink, UploadControl& control);
    bool Delete(const UploadJob& job, const UploadSink& sink, UploadControl& control);
    void Logout(const UploadSink& sink, UploadControl& control);
    void Close();
    std::vector<std::string> CommonHeaders(const std::string& refererPath = {}) const;
    std::string CookieLine() const;

    std::unique_ptr<CHttpClient> m_client;  // none = closed
    std::string m_base;                     // the web base the handle talks to
    std::string m_userId;                   // of the login
    BbsWebLogin m_login;
};

// At most one run at a time on its own thread, on one session kept between runs.
class CUploadWorker {
public:
    ~CUploadWorker();
    // False while a run is going on.
    bool Start(UploadJob job, UploadSink sink, bool stopFirst = false);
    bool Running() const;
    void RequestStop();
    // Waits at most timeoutMs for the run to end; true when it has.
    bool Wait(int timeoutMs);
    // Stop, wait at most graceMs, then abort and join: the thread is always gone afterwards.
    void Finish(int graceMs);
    bool LoggedIn() const;  // only while no run is going on

private:
    struct State {
        UploadControl control;
        std::mutex mutex;
        std::condition_variable ended;
        bool running = false;
    };
    void Join();

    std::unique_ptr<BbsWebSession> m_session = std::make_unique<BbsWebSession>();
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};
