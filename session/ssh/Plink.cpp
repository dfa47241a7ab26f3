#include "session/ssh/Plink.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <set>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr const char* kSessionName = "VexalSession";

bool ContainsNoCase(std::string_view hay, std::string_view needle) {
    if (needle.empty()) return true;
    auto it = std::search(hay.begin(), hay.end(), needle.begin(), needle.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    });
    return it != hay.end();
}

bool EndsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

bool StartsWith(std::string_view s, std::string_view head) {
    return s.size() >= head.size() && s.substr(0, head.size()) == head;
}

bool HasLineBreakOrNul(std::string_view v) {
    return v.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Writes a whole file atomically with the given mode: a crash leaves the old file or the new.
bool WriteFileAtomic(const fs::path& path, const std::string& text, mode_t mode) {
    fs::path tmp = path;
    tmp += ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return false;
    ::fchmod(fd, mode);
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    bool ok = done == text.size() && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

std::vector<std::string> ReadLines(const fs::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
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
    default: return 0;
    }
}

bool FormatPlinkSession(const PlinkSessionValues& v, std::string& text, std::string& badKey) {
    std::ostringstream out;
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
            std::string_view rest = s.substr(close + 3);
            return StartsWith(rest, "FATAL ERROR: ");
        }
    }
    return false;
}

int CPlinkLogin::AskUserPass(const Asker& ask) {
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
        if (chunk[i] == '\n' && (i == 0 || chunk[i - 1] != '\r')) out += '\r';
        out += chunk[i];
    }
    return out;
}

CPlinkLogin::Action CPlinkLogin::HandleChunk(std::string_view chunk, bool bbsSite,
                                             std::string_view loginFlag, const Asker& ask) {
    m_passwordPrompt = false;
    if (chunk.empty()) return Action::Handled;
    std::size_t watchFrom = std::min<std::size_t>(8, loginFlag.size());
    if (!m_loggedIn && chunk.size() >= watchFrom) {
        if (ContainsNoCase(chunk, "login as")) {
            switch (AskUserPass(ask)) {
            case AskUseTexts: return m_user.empty() ? Action::Handled : Action::SendUser;
            case AskAbandoned: return Action::Close;
            default: return Action::Handled;
            }
        }
        if (EndsWith(chunk, "'s password: ") || EndsWith(chunk, "Password: ")) {
            m_passwordPrompt = true;
            int answer = AskUserPass(ask);
            ++m_askState;
            switch (answer) {
            case AskUseTexts: return Action::SendPassword;
            case AskAbandoned: return Action::Close;
            default: return Action::Handled;
            }
        }
        if (!loginFlag.empty() && ContainsNoCase(chunk, loginFlag)) {
            m_loggedIn = true;
            return Action::Handled;
        }
    }
    if (chunk.size() > 7 && IsPlinkDisconnect(chunk.data(), chunk.size(), bbsSite))
        return Action::Close;
    return Action::None;
}

bool CPlinkFatalLine::Take(std::string_view output) {
    constexpr std::string_view kFatal = "FATAL ERROR: ";
    m_tail.append(output);
    if (m_tail.size() > kKeptBytes) m_tail.erase(0, m_tail.size() - kKeptBytes);
    const std::size_t at = m_tail.rfind(kFatal);
    if (at == std::string::npos) return false;
    const std::size_t from = at + kFatal.size();
    const std::size_t end = m_tail.find_first_of("\r\n", from);
    m_reason.clear();
    for (std::size_t i = from; i < std::min(end, m_tail.size()) && m_reason.size() < kMostChars; ++i)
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
    Stop();
    std::string text, badKey;
    if (!FormatPlinkSession(values, text, badKey)) {
        error = "the value of " + badKey + " holds a line break";
        return false;
    }
    std::error_code ec;
    fs::path dir(folder);
    fs::create_directories(dir / "sessions", ec);
    ::chmod(dir.c_str(), 0700);
    ::chmod((dir / "sessions").c_str(), 0700);
    if (!WriteFileAtomic(dir / "sessions" / kSessionName, text, 0600)) {
        error = "cannot write the saved session in " + folder;
        return false;
    }
    if (!hostKeyFile.empty() && fs::exists(hostKeyFile))
        fs::copy_file(hostKeyFile, dir / "sshhostkeys", fs::copy_options::overwrite_existing, ec);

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
    // A write to a plink that has gone must fail, not kill the program.
    std::signal(SIGPIPE, SIG_IGN);

    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "PUTTYDIR=", 9) != 0) envText.emplace_back(*e);
    envText.push_back("PUTTYDIR=" + folder);
    std::vector<char*> envp;
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string a0 = program, a1 = "-t", a2 = "-load", a3 = kSessionName;
    char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Its own session: no controlling terminal, so plink talks through the pipes only.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    int rc = ::posix_spawnp(&pid, program.c_str(), &actions, &attr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(in[0]);
    ::close(out[1]);
    if (rc != 0) {
        error = std::strerror(rc);
        ::close(in[1]);
        ::close(out[0]);
        fs::remove_all(dir, ec);
        return false;
    }
    m_pid = pid;
    m_readFd = out[0];
    m_writeFd = in[1];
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
    std::vector<char> buffer(64 * 1024);
    while (m_running) {
        pollfd p{m_readFd, POLLIN, 0};
        int ready = ::poll(&p, 1, 200);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) break;
        if (ready == 0) continue;
        ssize_t n = ::read(m_readFd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bool wake;
        {
            std::unique_lock<std::mutex> hold(m_lock);
            m_roomLeft.wait(hold, [&] { return m_queued < kQueueLimit || !m_running; });
            if (!m_running) break;
            wake = m_queue.empty();
            m_queue.emplace_back(buffer.data(), static_cast<std::size_t>(n));
            m_queued += static_cast<std::size_t>(n);
        }
        if (wake) PostMessage(m_target, WM_PLINK_DATA, 0, 0);
    }
    if (!m_stopping) PostMessage(m_target, WM_PLINK_DATA, 1, 0);
}

std::string CPlinkProcess::TakeOutput() {
    std::string all;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        for (auto& chunk : m_queue) all += chunk;
        m_queue.clear();
        m_queued = 0;
    }
    m_roomLeft.notify_all();
    return all;
}

bool CPlinkProcess::Write(const char* data, std::size_t length) {
    if (m_writeFd < 0) return false;
    std::size_t done = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (done < length) {
        ssize_t n = ::write(m_writeFd, data + done, length - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN && std::chrono::steady_clock::now() < deadline) {
            pollfd p{m_writeFd, POLLOUT, 0};
            ::poll(&p, 1, 100);
            continue;
        }
        return false;
    }
    return true;
}

void CPlinkProcess::Stop() {
    if (m_pid <= 0) return;
    m_stopping = true;
    m_running = false;
    m_roomLeft.notify_all();
    ::kill(-m_pid, SIGTERM);
    if (m_reader.joinable()) m_reader.join();
    int status = 0;
    bool reaped = false;
    for (int i = 0; i < 50 && !reaped; ++i) {
        reaped = ::waitpid(m_pid, &status, WNOHANG) == m_pid;
        if (!reaped) ::usleep(20000);
    }
    if (!reaped) {
        ::kill(-m_pid, SIGKILL);
        ::waitpid(m_pid, &status, 0);
    }
    ::close(m_readFd);
    ::close(m_writeFd);
    m_readFd = m_writeFd = -1;
    m_pid = -1;
    MergeHostKeysBack();
    std::error_code ec;
    fs::remove_all(m_folder, ec);
    std::lock_guard<std::mutex> hold(m_lock);
    m_queue.clear();
    m_queued = 0;
}

void CPlinkProcess::MergeHostKeysBack() {
    if (m_hostKeyFile.empty()) return;
    auto known = ReadLines(m_hostKeyFile);
    std::set<std::string> have(known.begin(), known.end());
    bool added = false;
    for (auto& line : ReadLines(fs::path(m_folder) / "sshhostkeys"))
        if (have.insert(line).second) {
            known.push_back(line);
            added = true;
        }
    if (!added) return;
    std::string text;
    for (auto& line : known) text += line + '\n';
    WriteFileAtomic(m_hostKeyFile, text, 0600);
}
