// SSH sessions through plink, the command-line SSH client.
//
// plink reads its settings from a saved session that we write as a file ("VexalSession" in
// PuTTY's Key=Value format) in a private folder of the window, and runs without a controlling
// terminal so that its host-key question and its prompts come through the output pipe, where
// the session window shows them and answers them.
#pragma once

#include "platform/Messages.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <thread>
#include <vector>

// Values written to the saved session.
struct PlinkSessionValues {
    std::string host;
    int port = 22;
    std::string termType = "vt100";
    std::string user;  // empty: no "UserName" key
    int termWidth = 80;
    int termHeight = 24;
    // Proxy, as the site's proxy type (0 none, 1 telnet, 2 SOCKS4, 3 SOCKS5, 4 HTTP).
    int proxyType = 0;
    std::string proxyHost;
    int proxyPort = 0;
    std::string proxyUser;
    std::string proxyPassword;
};

// plink's proxy method for a site proxy type: telnet 4, SOCKS4 1, SOCKS5 2, HTTP 3, else 0.
int PlinkProxyMethod(int proxyType);

// The saved-session file text. False, with the offending key in `badKey`, when a value holds a
// CR, LF or NUL byte: a line break in a value would add keys of its own to the file.
bool FormatPlinkSession(const PlinkSessionValues& values, std::string& text, std::string& badKey);

// True for plink's messages that end a session.
bool IsPlinkDisconnect(const char* text, std::size_t length, bool bbsSite);

// The log-in dialogue with plink: which prompt a chunk holds and what to do with it.
class CPlinkLogin {
public:
    enum class Action {
        None,          // not a prompt: the chunk goes on to the closing test and auto-login
        Handled,       // prompt or marker consumed, nothing to send
        SendUser,      // send m_user and a line end (LF: plink keeps a CR in the text)
        SendPassword,  // send m_password and a line end (LF)
        Close,         // the user abandoned the log-in, or plink said goodbye
        Waiting,       // the account dialog is open: Answer() goes on with the prompt
    };
    // The answers of the account question.
    enum AskAnswer : int {
        AskUseTexts = 0,
        AskCancelled = 1,
        AskAbandoned = 2,
        kAnswerLater = 3,  // a dialog is open; its answer comes through Answer()
    };
    // Asks the user for the account: an AskAnswer. The asker may change user, password and
    // askState (abandon sets it to 100).
    using Asker = std::function<int(std::string& user, std::string& password, int& askState)>;

    void Reset() {
        m_askState = 0;
        m_loggedIn = false;
        m_waiting = Prompt::None;
    }
    // One chunk from plink. loginFlag is the marker that tells the log-in is over.
    Action HandleChunk(std::string_view chunk, bool bbsSite, std::string_view loginFlag,
                       const Asker& ask);
    int AskUserPass(const Asker& ask);
    // The answer (0, 1 or 2, as the asker's) to the prompt that waits for it.
    Action Answer(int answer);
    // A prompt waits for the account dialog: plink's further output waits with it.
    bool Waiting() const { return m_waiting != Prompt::None; }
    // plink's own messages end their lines with a bare LF, which a terminal shows as a
    // staircase: until the log-in is over, a chunk without escape sequences gets CR LF.
    std::string ShowableText(std::string chunk) const;

    std::string m_user;
    std::string m_password;
    int m_askState = 0;
    bool m_loggedIn = false;
    // The last chunk was plink's password prompt: what is typed next is the password.
    bool m_passwordPrompt = false;

private:
    enum class Prompt { None, User, Password };
    Action Ask(Prompt prompt, const Asker& ask);
    Action Answered(Prompt prompt, int answer);

    Prompt m_waiting = Prompt::None;
};

// plink's last words: the line "FATAL ERROR: <reason>" it prints before it ends, or the line
// "Unable to open connection:" and the reason on the line after it. plink writes them in
// several pieces, so they may arrive over several chunks, split anywhere; the last stretch of
// output is kept to find them in. The reason is kept in printable ASCII and at most
// kMostChars characters.
class CPlinkFatalLine {
public:
    static constexpr std::size_t kMostChars = 50;
    static constexpr std::size_t kKeptBytes = 512;
    void Reset() {
        m_tail.clear();
        m_reason.clear();
        m_open = false;
    }
    // One chunk of plink's output; true when it completes a fatal-error line.
    bool Take(std::string_view output);
    // A fatal-error line has begun and its end has not come yet.
    bool Open() const { return m_open; }
    const std::string& Reason() const { return m_reason; }

private:
    std::string m_tail;
    std::string m_reason;
    bool m_open = false;
};

// One plink process with its pipes and reader thread. Output chunks are queued and the target
// gets WM_PLINK_DATA (wParam 0) to take them with TakeOutput; when plink's output ends it gets
// WM_PLINK_DATA with wParam 1. The queue is bounded, so a window that does not keep up holds
// plink back instead of growing without end.
class CPlinkProcess {
public:
    CPlinkProcess() = default;
    ~CPlinkProcess();
    CPlinkProcess(const CPlinkProcess&) = delete;
    CPlinkProcess& operator=(const CPlinkProcess&) = delete;

    // Writes the saved session into folder/sessions/VexalSession (folder 0700, file 0600),
    // brings in the known host keys, and starts `program -t -load VexalSession` with
    // PUTTYDIR=folder. False with a reason when the session cannot be written or plink cannot
    // be started; then nothing runs.
    bool Start(const std::string& program, const std::string& folder,
               const std::string& hostKeyFile, const PlinkSessionValues& values, CMsgTarget* target,
               std::string& error);
    // Ends plink and the reader without waiting for plink (a plink that does not end at once
    // is reaped later, and killed when it lingers), keeps newly accepted host keys and removes
    // the saved session, which may hold the proxy password.
    void Stop();
    // Never waits: what plink's input pipe cannot take now is queued and written as plink
    // reads. False when plink is gone, or the queue would pass kWriteLimit.
    bool Write(const char* data, std::size_t length);
    bool IsRunning() const { return m_pid > 0; }
    // Host keys the user accepted in this session go into the program's host-key file now, so
    // that a failure can be told while the session runs. False, with the reason, when they
    // cannot be written; true when there was nothing new or they were kept. Stop keeps them too.
    bool KeepNewHostKeys(std::string& error);
    // Stopped plinks that have not ended yet (they are reaped from the event loop).
    static std::size_t LingeringCount();
    // Takes every queued chunk, in order, as one string.
    std::string TakeOutput();

    // The reader reads plink's output this much at a time and queues a read while the queue
    // holds less than kQueueLimit: the queue never holds more than the two together.
    static constexpr std::size_t kReadChunk = 64 * 1024;
    static constexpr std::size_t kQueueLimit = 1 << 20;
    static constexpr std::size_t kWriteLimit = 4 << 20;

private:
    void ReaderLoop();
    bool TakeChunk(std::vector<char>& buffer);
    void Wake();
    void FlushPendingWrite();
    bool MergeHostKeysBack(std::string& error);

    pid_t m_pid = -1;
    int m_readFd = -1;
    int m_writeFd = -1;
    std::thread m_reader;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stopping{false};
    CMsgTarget* m_target = nullptr;
    std::string m_folder;
    std::string m_hostKeyFile;

    std::mutex m_lock;
    std::condition_variable m_roomLeft;
    std::deque<std::string> m_queue;
    std::size_t m_queued = 0;

    // The reader's poll also waits on this pipe: Stop and a queued write wake it at once.
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    std::mutex m_writeLock;
    std::string m_pendingWrite;  // for plink's input, in order, behind what the pipe took
};
