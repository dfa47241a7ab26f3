/*
 * Turns a site's settings into a saved PuTTY session, runs plink on it and carries its input and
 * output over pipes. Starting writes the session file and host keys into a folder, spawns plink
 * and starts a reader thread, which queues output under one lock and posts a message, while the
 * owner drains that queue and writes input under a second lock. The log-in and fatal-line classes
 * own no process and only judge the text handed to them. Stopping must end the reader before the
 * pipes close, and save accepted host keys before the folder is deleted.
 */
#include "session/ssh/Plink.h"

#include "platform/RegularFile.h"
#include "platform/SafeFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <set>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <QCoreApplication>
#include <QTimer>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Serves both as the file name under "sessions" and as the argument after "-load", so the two must
// stay the same.
constexpr const char* kSessionName = "VexalSession";

// An empty needle matches everything, so HandleChunk tests for an empty log-in marker before it
// calls this.
bool ContainsNoCase(std::string_view hay, std::string_view needle) {
    if (needle.empty()) return true;
    auto it = std::search(hay.begin(), hay.end(), needle.begin(), needle.end(), [](char a, char b) {
        // tolower is undefined for negative values, which bytes above 0x7f give where char is
        // signed; hence the casts.
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    });
    return it != hay.end();
}

bool EndsWith(std::string_view s, std::string_view tail) {
    // The length test must come first: the sizes are unsigned, and a tail longer than the text
    // would wrap the subtraction round.
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

bool StartsWith(std::string_view s, std::string_view head) {
    return s.size() >= head.size() && s.substr(0, head.size()) == head;
}

bool HasLineBreakOrNul(std::string_view v) {
    // The explicit length 3 keeps the NUL in the set; a view built from the bare literal would end
    // before it.
    return v.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Writes what the pipe takes now: the count written, or -1 when the pipe is broken.
ssize_t WriteSome(int fd, const char* data, std::size_t length) {
    std::size_t done = 0;
    // Goes on after a short write until everything is out or the pipe is full (EAGAIN). That needs
    // a non-blocking descriptor, as Start makes it; otherwise the write would block here. A break
    // after part of the data was taken still gives -1.
    while (done < length) {
        const ssize_t n = ::write(fd, data + done, length - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) break;
        return -1;
    }
    return static_cast<ssize_t>(done);
}

// plink ends on SIGTERM at once, nearly always. One that does not is looked at again from the
// event loop, killed outright after kKillAfter, and reaped: never left as a zombie. What is
// left at exit is killed and reaped then. Plain data, so that it can sweep at exit.
class ChildReaper {
public:
    static ChildReaper& Instance() {
        static ChildReaper reaper;
        return reaper;
    }
    ~ChildReaper() {
        // Each wait blocks, but only after SIGKILL. The negative pid signals the whole process
        // group, which plink leads because Start gives it its own session.
        for (const Child& child : m_children) {
            ::kill(-child.pid, SIGKILL);
            ::waitpid(child.pid, nullptr, 0);
        }
    }
    // Reaps the child if it ended within a moment (well under a frame), else later.
    void Reap(pid_t pid) {
        // Up to five looks, 1 ms apart. A result other than 0 ends the matter: the pid means the
        // child was reaped, -1 that there is none to wait for. The list has no lock, so Reap
        // belongs on the thread whose event loop runs the sweep.
        for (int i = 0; i < 5; ++i) {
            if (::waitpid(pid, nullptr, WNOHANG) != 0) return;
            ::usleep(1000);
        }
        m_children.push_back({pid, std::chrono::steady_clock::now() + kKillAfter, false});
        Schedule();
    }
    std::size_t Waiting() const { return m_children.size(); }

private:
    static constexpr std::chrono::milliseconds kKillAfter{1000};
    struct Child {
        pid_t pid;
        std::chrono::steady_clock::time_point killAt;
        bool killed;
    };
    void Schedule() {
        // One timer serves all the children. Without a QCoreApplication no timer starts, and they
        // stay listed for a later Reap or the destructor.
        if (m_scheduled || !QCoreApplication::instance()) return;
        m_scheduled = true;
        QTimer::singleShot(20, [this] {
            // Cleared before the sweep, because Sweep calls Schedule again while children remain
            // and a flag still set would turn it away.
            m_scheduled = false;
            Sweep();
        });
    }
    void Sweep() {
        const auto now = std::chrono::steady_clock::now();
        for (auto it = m_children.begin(); it != m_children.end();) {
            if (::waitpid(it->pid, nullptr, WNOHANG) != 0) {
                it = m_children.erase(it);
                continue;
            }
            // A killed child stays listed until a later sweep, 20 ms on, has reaped it; the flag
            // keeps the signal from being sent again meanwhile.
            if (!it->killed && now >= it->killAt) {
                ::kill(-it->pid, SIGKILL);
                it->killed = true;
            }
            ++it;
        }
        if (!m_children.empty()) Schedule();
    }
    std::vector<Child> m_children;
    bool m_scheduled = false;
};

// The non-empty lines of a host-key file; only a regular one, of a size a key list has.
std::vector<std::string> ReadLines(const fs::path& path) {
    std::vector<std::string> lines;
    std::string text;
    ReadRegularFile(path.string(), text, 1u << 20);
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace

int PlinkProxyMethod(int proxyType) {
    switch (proxyType) {
    case 1: return 4;  // telnet proxy
    case 2: return 1;  // SOCKS4
    case 3: return 2;  // SOCKS5
    case 4: return 3;  // HTTP
    // Type 0 and unknown numbers end here, and FormatPlinkSession then writes no proxy keys.
    default: return 0;
    }
}

bool FormatPlinkSession(const PlinkSessionValues& v, std::string& text, std::string& badKey) {
    std::ostringstream out;
    // A refused value is left out and formatting goes on, with badKey keeping the first offender.
    // The caller's text is assigned only when nothing was refused.
    auto str = [&](const char* key, const std::string& value) {
        if (HasLineBreakOrNul(value)) {
            if (badKey.empty()) badKey = key;
            return;
        }
        out << key << '=' << value << '\n';
    };
    auto num = [&](const char* key, long value) { out << key << '=' << value << '\n'; };
    badKey.clear();
    str("HostName", v.host);
    str("Protocol", "ssh");
    num("PortNumber", v.port);
    str("TerminalType", v.termType);
    if (!v.user.empty()) str("UserName", v.user);
    // Without a user name plink asks "login as" instead of taking the local account's name.
    num("UserNameFromEnvironment", 0);
    num("TermWidth", v.termWidth);
    num("TermHeight", v.termHeight);
    int method = PlinkProxyMethod(v.proxyType);
    if (method != 0) {
        str("ProxyHost", v.proxyHost);
        num("ProxyPort", v.proxyPort);
        num("ProxyMethod", method);
        str("ProxyUsername", v.proxyUser);
        str("ProxyPassword", v.proxyPassword);
        // A proxy on this machine is still a proxy: without this plink goes direct.
        num("ProxyLocalhost", 1);
    }
    if (!badKey.empty()) return false;
    text = out.str();
    return true;
}

bool IsPlinkDisconnect(const char* text, std::size_t length, bool bbsSite) {
    std::string_view s(text, length);
    // The chunk must be exactly these 8 bytes; one that merely contains the word does not close a
    // BBS session.
    if (bbsSite && s == "logout\r\n") return true;
    // Every fatal error ends plink; the texts differ between plink versions ("Network error",
    // "Server unexpectedly closed network connection", "Remote side unexpectedly closed ...").
    static constexpr std::string_view kEnds[] = {"FATAL ERROR: ", "Server sent disconnect",
                                                 "Remote side sent disconnect"};
    for (auto end : kEnds)
        if (StartsWith(s, end)) return true;
    constexpr std::string_view kSent = "Sent username \"";
    if (StartsWith(s, kSent)) {
        std::size_t close = s.find("\"\r\n", kSent.size());
        if (close != std::string_view::npos) {
            // The 3 skips the quote, CR and LF: in `Sent username "bob"`, CR LF, `FATAL ERROR:
            // ...` the rest starts at the error, which would otherwise be missed because it does
            // not open the chunk.
            std::string_view rest = s.substr(close + 3);
            return StartsWith(rest, "FATAL ERROR: ");
        }
    }
    return false;
}

int CPlinkLogin::AskUserPass(const Asker& ask) {
    // The state counts password prompts. With both texts filled in, state 0 sends them without
    // asking; the first password prompt raises it to 1, so a second one, after a refused password,
    // asks the user. A negative state uses the texts unasked.
    if (m_askState >= 100) return AskAbandoned;
    if (m_askState < 0) return AskUseTexts;
    if (m_askState == 0 && !m_user.empty() && !m_password.empty()) return AskUseTexts;
    if (!ask) return AskCancelled;
    return ask(m_user, m_password, m_askState);
}

std::string CPlinkLogin::ShowableText(std::string chunk) const {
    if (m_loggedIn || chunk.find('\x1b') != std::string::npos) return chunk;
    std::string out;
    out.reserve(chunk.size() + 16);
    for (std::size_t i = 0; i < chunk.size(); ++i) {
        // "a\nb" becomes "a\r\nb", while an existing CR LF stays. An LF that opens the chunk gets
        // a CR whatever the previous chunk ended with.
        if (chunk[i] == '\n' && (i == 0 || chunk[i - 1] != '\r')) out += '\r';
        out += chunk[i];
    }
    return out;
}

CPlinkLogin::Action CPlinkLogin::HandleChunk(std::string_view chunk, bool bbsSite,
                                             std::string_view loginFlag, const Asker& ask) {
    m_passwordPrompt = false;
    if (chunk.empty()) return Action::Handled;
    // Chunks shorter than the marker, or than 8 bytes for a longer marker, are not searched: a
    // 10-byte marker gives 8, a 2-byte one 2, and an empty one 0.
    std::size_t watchFrom = std::min<std::size_t>(8, loginFlag.size());
    if (!m_loggedIn && chunk.size() >= watchFrom) {
        if (ContainsNoCase(chunk, "login as")) return Ask(Prompt::User, ask);
        // Password prompts count only at the end of the chunk, where plink stops to wait. After
        // the log-in these tests are off, so the remote side's own "Password: " is left alone.
        if (EndsWith(chunk, "'s password: ") || EndsWith(chunk, "Password: ")) {
            m_passwordPrompt = true;
            return Ask(Prompt::Password, ask);
        }
        if (!loginFlag.empty() && ContainsNoCase(chunk, loginFlag)) {
            m_loggedIn = true;
            return Action::Handled;
        }
    }
    // More than 7 lets through the 8 bytes of "logout\r\n", the shortest text IsPlinkDisconnect
    // knows. This test also runs after the log-in.
    if (chunk.size() > 7 && IsPlinkDisconnect(chunk.data(), chunk.size(), bbsSite))
        return Action::Close;
    return Action::None;
}

CPlinkLogin::Action CPlinkLogin::Ask(Prompt prompt, const Asker& ask) {
    const int answer = AskUserPass(ask);
    // An immediate answer is acted on at once; for a later one the prompt's kind is kept, since
    // Answer is told only the answer.
    if (answer != kAnswerLater) return Answered(prompt, answer);
    m_waiting = prompt;
    return Action::Waiting;
}

CPlinkLogin::Action CPlinkLogin::Answer(int answer) {
    const Prompt prompt = m_waiting;
    // Cleared first, so a second Answer for the same prompt finds none waiting and sends nothing.
    m_waiting = Prompt::None;
    return prompt == Prompt::None ? Action::Handled : Answered(prompt, answer);
}

CPlinkLogin::Action CPlinkLogin::Answered(Prompt prompt, int answer) {
    // Counted whatever the answer was, so an abandoned state of 100 only grows and stays
    // abandoned.
    if (prompt == Prompt::Password) ++m_askState;
    switch (answer) {
    case AskUseTexts:
        if (prompt == Prompt::Password) return Action::SendPassword;
        // With no user name there is nothing to send, and plink stays at its prompt.
        return m_user.empty() ? Action::Handled : Action::SendUser;
    case AskAbandoned: return Action::Close;
    default: return Action::Handled;
    }
}

namespace {

// plink's last words: "FATAL ERROR: <reason>" on one line, or "Unable to open connection:"
// (when the host cannot even be looked up) with the reason on the line after it.
struct ClosingWords {
    std::string_view head;
    bool reasonOnNextLine;
};
constexpr ClosingWords kClosingWords[] = {{"FATAL ERROR: ", false},
                                          {"Unable to open connection:", true}};

}  // namespace

// Fed "FATAL ER", "ROR: Network error: Conn" and "ection refused\r\n", it returns false, then
// false with the line open and a partial reason, then true with "Network error: Connection
// refused".
bool CPlinkFatalLine::Take(std::string_view output) {
    m_tail.append(output);
    if (m_tail.size() > kKeptBytes) m_tail.erase(0, m_tail.size() - kKeptBytes);
    std::size_t at = std::string::npos;
    const ClosingWords* words = nullptr;
    for (const ClosingWords& w : kClosingWords) {
        const std::size_t found = m_tail.rfind(w.head);
        // The head that starts latest in the kept text wins, whichever kind it is.
        if (found != std::string::npos && (at == std::string::npos || found > at)) {
            at = found;
            words = &w;
        }
    }
    if (!words) return false;
    std::size_t from = at + words->head.size();
    // Skips the line end after the head. If the reason has not arrived, this gives npos: the loop
    // below copies nothing and the line counts as open.
    if (words->reasonOnNextLine) from = m_tail.find_first_not_of(" \t\r\n", from);
    const std::size_t end =
        from == std::string::npos ? std::string::npos : m_tail.find_first_of("\r\n", from);
    m_reason.clear();
    // The reason is rebuilt from the kept text on each call, so an unfinished one grows with later
    // chunks. Bytes above 0x7e fail the test whether char is signed or not.
    for (std::size_t i = from; i < std::min(end, m_tail.size()) && m_reason.size() < kMostChars;
         ++i)
        if (m_tail[i] >= 0x20 && m_tail[i] < 0x7f) m_reason += m_tail[i];
    m_open = end == std::string::npos;
    // A finished line is not found again in later output.
    if (!m_open) m_tail.erase(0, end + 1);
    return !m_open;
}

CPlinkProcess::~CPlinkProcess() { Stop(); }

bool CPlinkProcess::Start(const std::string& program, const std::string& folder,
                          const std::string& hostKeyFile, const PlinkSessionValues& values,
                          CMsgTarget* target, std::string& error) {
    // A process still running is ended first, since its pipes, thread and folder are about to be
    // replaced.
    Stop();
    std::string text, badKey;
    // Checked before the disk is touched, so a refused value leaves no new folder or file.
    if (!FormatPlinkSession(values, text, badKey)) {
        error = "the value of " + badKey + " holds a line break";
        return false;
    }
    std::error_code ec;
    fs::path dir(folder);
    fs::create_directories(dir / "sessions", ec);
    ::chmod(dir.c_str(), 0700);
    ::chmod((dir / "sessions").c_str(), 0700);
    if (!WriteFileWhole((dir / "sessions" / kSessionName).string(), text, 0600)) {
        error = "cannot write the saved session in " + folder;
        return false;
    }
    if (!hostKeyFile.empty() && fs::exists(hostKeyFile))
        fs::copy_file(hostKeyFile, dir / "sshhostkeys", fs::copy_options::overwrite_existing, ec);

    // "out" carries plink's output to us and "in" our input to plink. Close-on-exec keeps our ends
    // out of plink; its own ends survive as descriptors 0 to 2, because dup2 clears the flag. The
    // parent's copies of plink's ends are closed after the spawn, or the reader would never see
    // the output end.
    int out[2], in[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (::pipe2(in, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        ::close(out[0]);
        ::close(out[1]);
        return false;
    }
    int wake[2];
    // Non-blocking at both ends: Wake must not stall on a full pipe, and the reader empties the
    // pipe by reading until it would block.
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::strerror(errno);
        for (int fd : {out[0], out[1], in[0], in[1]}) ::close(fd);
        return false;
    }
    // A write to a plink that has gone must fail, not kill the program.
    std::signal(SIGPIPE, SIG_IGN);

    // An inherited PUTTYDIR is dropped, so that ours is the only one in the list.
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "PUTTYDIR=", 9) != 0) envText.emplace_back(*e);
    envText.push_back("PUTTYDIR=" + folder);
    // These pointers lead into envText, which must not change from here until the spawn.
    std::vector<char*> envp;
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string a0 = program, a1 = "-t", a2 = "-load", a3 = kSessionName;
    char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // Errors share the output pipe, so plink's prompts and last words reach the same reader in the
    // order written.
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Its own session: no controlling terminal, so plink talks through the pipes only.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    // posix_spawnp returns its error number instead of setting errno, hence strerror(rc) below.
    int rc = ::posix_spawnp(&pid, program.c_str(), &actions, &attr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(in[0]);
    ::close(out[1]);
    if (rc != 0) {
        error = std::strerror(rc);
        for (int fd : {in[1], out[0], wake[0], wake[1]}) ::close(fd);
        fs::remove_all(dir, ec);
        return false;
    }
    // All members the reader uses are set before its thread starts; with m_running still false its
    // loop would end at once.
    m_pid = pid;
    m_readFd = out[0];
    m_writeFd = in[1];
    m_wakeRead = wake[0];
    m_wakeWrite = wake[1];
    ::fcntl(m_writeFd, F_SETFL, ::fcntl(m_writeFd, F_GETFL) | O_NONBLOCK);
    m_target = target;
    m_folder = folder;
    m_hostKeyFile = hostKeyFile;
    m_stopping = false;
    m_running = true;
    m_reader = std::thread([this] { ReaderLoop(); });
    return true;
}

void CPlinkProcess::ReaderLoop() {
    std::vector<char> buffer(kReadChunk);
    while (m_running) {
        bool writing;
        {
            std::lock_guard<std::mutex> hold(m_writeLock);
            writing = !m_pendingWrite.empty();
        }
        // The input pipe is watched only while something waits for it (a pipe whose reader
        // has gone would wake the poll without end).
        pollfd p[3] = {
            {m_readFd, POLLIN, 0}, {m_wakeRead, POLLIN, 0}, {writing ? m_writeFd : -1, POLLOUT, 0}};
        // No timeout is needed: output, room for waiting input and a byte from Wake each end the
        // wait.
        const int ready = ::poll(p, 3, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) break;
        if (p[1].revents) {
            char drain[64];
            while (::read(m_wakeRead, drain, sizeof drain) > 0) {}
        }
        // An error on the input pipe also lands here; the flush then fails and clears the pending
        // text, so the pipe is no longer watched.
        if (p[2].revents) FlushPendingWrite();
        if (p[0].revents && !TakeChunk(buffer)) break;
    }
    // Posted when the output ended by itself; during Stop the target hears nothing.
    if (!m_stopping) PostMessage(m_target, WM_PLINK_DATA, 1, 0);
}

// One read of plink's output into the queue; false when the output has ended (or the process
// is being stopped).
bool CPlinkProcess::TakeChunk(std::vector<char>& buffer) {
    const ssize_t n = ::read(m_readFd, buffer.data(), buffer.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (n <= 0) return false;
    bool wake;
    {
        std::unique_lock<std::mutex> hold(m_lock);
        // Waiting here leaves the output pipe unread, and that holds plink back. At the extreme,
        // 1048575 queued bytes still admit a chunk of 65536, which makes 1114111.
        m_roomLeft.wait(hold, [&] { return m_queued < kQueueLimit || !m_running; });
        if (!m_running) return false;
        // Only the chunk that finds the queue empty posts a message. TakeOutput takes everything,
        // so one message covers all chunks queued until then.
        wake = m_queue.empty();
        m_queue.emplace_back(buffer.data(), static_cast<std::size_t>(n));
        m_queued += static_cast<std::size_t>(n);
    }
    if (wake) PostMessage(m_target, WM_PLINK_DATA, 0, 0);
    return true;
}

void CPlinkProcess::Wake() {
    const char byte = 1;
    // A full wake pipe already holds a wake-up.
    [[maybe_unused]] const ssize_t n = ::write(m_wakeWrite, &byte, 1);
}

// Reader thread: plink's input pipe has room.
void CPlinkProcess::FlushPendingWrite() {
    std::lock_guard<std::mutex> hold(m_writeLock);
    const ssize_t n = WriteSome(m_writeFd, m_pendingWrite.data(), m_pendingWrite.size());
    // A broken pipe: plink is gone, and the end of its output tells the window.
    if (n < 0)
        m_pendingWrite.clear();
    else
        m_pendingWrite.erase(0, static_cast<std::size_t>(n));
}

std::string CPlinkProcess::TakeOutput() {
    std::string all;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        for (auto& chunk : m_queue) all += chunk;
        m_queue.clear();
        m_queued = 0;
    }
    // The reader may be waiting in TakeChunk for room, which the emptied queue now has.
    m_roomLeft.notify_all();
    return all;
}

bool CPlinkProcess::Write(const char* data, std::size_t length) {
    if (m_writeFd < 0) return false;
    std::lock_guard<std::mutex> hold(m_writeLock);
    // Tested before the pipe is tried, so text over the limit is refused whole, with nothing sent.
    if (m_pendingWrite.size() + length > kWriteLimit) return false;
    // The pipe is written directly only when nothing is pending; otherwise new text would overtake
    // older text.
    if (m_pendingWrite.empty()) {
        const ssize_t n = WriteSome(m_writeFd, data, length);
        if (n < 0) return false;
        data += n;
        length -= static_cast<std::size_t>(n);
        if (length == 0) return true;
    }
    m_pendingWrite.append(data, length);
    // The reader may be in a poll that does not watch the input pipe; the wake-up makes it look at
    // the pending text again.
    Wake();
    return true;
}

void CPlinkProcess::Stop() {
    // Makes repeated calls harmless: Start and the destructor both call this. m_pid stays set
    // after plink ends by itself, so IsRunning is true until Stop.
    if (m_pid <= 0) return;
    // Set before plink is signalled, so that the reader does not report the coming end of output
    // as plink's own.
    m_stopping = true;
    {
        // Under the lock: a reader about to wait for room sees the flag or gets the notice.
        std::lock_guard<std::mutex> hold(m_lock);
        m_running = false;
    }
    m_roomLeft.notify_all();
    ::kill(-m_pid, SIGTERM);
    Wake();
    // The descriptors may be closed only after this, since the reader polls and reads them until
    // it returns.
    if (m_reader.joinable()) m_reader.join();
    ChildReaper::Instance().Reap(m_pid);
    for (int* fd : {&m_readFd, &m_writeFd, &m_wakeRead, &m_wakeWrite}) {
        ::close(*fd);
        *fd = -1;
    }
    m_pid = -1;
    std::string lost;  // the window was told while the session ran
    // Must come before the folder is removed, because the newly accepted keys exist only in its
    // copy.
    MergeHostKeysBack(lost);
    std::error_code ec;
    fs::remove_all(m_folder, ec);
    {
        std::lock_guard<std::mutex> hold(m_writeLock);
        m_pendingWrite.clear();
    }
    std::lock_guard<std::mutex> hold(m_lock);
    m_queue.clear();
    m_queued = 0;
}

std::size_t CPlinkProcess::LingeringCount() { return ChildReaper::Instance().Waiting(); }

bool CPlinkProcess::KeepNewHostKeys(std::string& error) {
    // Without a process there is nothing to keep, which counts as success.
    return m_pid <= 0 || MergeHostKeysBack(error);
}

bool CPlinkProcess::MergeHostKeysBack(std::string& error) {
    if (m_hostKeyFile.empty()) return true;
    // The shared file is read afresh, so keys that other sessions added since Start are kept. With
    // A and B there and A and C in the folder, the file becomes A, B, C; lines are compared whole.
    auto known = ReadLines(m_hostKeyFile);
    std::set<std::string> have(known.begin(), known.end());
    bool added = false;
    for (auto& line : ReadLines(fs::path(m_folder) / "sshhostkeys"))
        if (have.insert(line).second) {
            known.push_back(line);
            added = true;
        }
    // With nothing new the shared file is not rewritten.
    if (!added) return true;
    std::string text;
    for (auto& line : known) text += line + '\n';
    if (WriteFileWhole(m_hostKeyFile, text, 0600)) return true;
    error = std::strerror(errno);
    return false;
}
