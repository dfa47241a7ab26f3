// OpenSSH's sshd on a free loopback port for the SSH tests, with its own host key and a test
// account whose log-in runs a given command (the scripted BBS, or a small echo host).
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

inline int FreeLoopbackPort() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

// The child of this test program with this process name (a program's file name); 0 when none.
inline pid_t ChildNamed(const std::string& name) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string pid, comm, state;
        pid_t parent = 0;
        if (stat >> pid >> comm >> state >> parent && parent == ::getpid() &&
            comm == "(" + name + ")")
            return static_cast<pid_t>(std::stoi(pid));
    }
    return 0;
}

// The tests' own folder in the source tree.
inline std::string TestsDir() { return std::string(VEXAL_TEST_DATA) + "/.."; }

class SshdServer {
public:
    // Starts sshd whose test account runs "python3 SCRIPT ARGUMENTS" at log-in; false when it
    // cannot run here (not root, no openssh-server). The script (a file of the tests folder) is
    // run from a copy in the server's own folder: the checkout may lie in a home folder that
    // the test account cannot enter (mode 0700, as under /root).
    bool Start(const std::string& name, const std::string& user, const std::string& password,
               const std::string& script, const std::string& arguments = {}) {
        namespace fs = std::filesystem;
        m_dir =
            (fs::temp_directory_path() / ("vexal-sshd-" + name + "-" + std::to_string(::getpid())))
                .string();
        fs::create_directories(m_dir + "/run");
        const fs::perms readable = fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec;
        fs::permissions(m_dir, readable);
        fs::permissions(m_dir + "/run", readable);
        const std::string copy = m_dir + "/run/" + fs::path(script).filename().string();
        std::error_code ec;
        fs::copy_file(script, copy, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            // A script that is not there is a fault of the test, not a machine without sshd.
            ADD_FAILURE() << "the host script " << script << " cannot be copied: " << ec.message();
            return false;
        }
        fs::permissions(copy, readable);
        const std::string loginCommand =
            "python3 " + copy + (arguments.empty() ? "" : " " + arguments);
        m_port = FreeLoopbackPort();
        std::string cmd = TestsDir() + "/ssh/sshd_peer.sh " + m_dir + " " + std::to_string(m_port) +
                          " " + user + " '" + password + "' '" + loginCommand + "' > " + m_dir +
                          "/peer.out 2>&1";
        m_up = std::system(cmd.c_str()) == 0;
        m_user = user;
        return m_up;
    }
    // Ends sshd and every session it runs (the per-connection servers are its children).
    void Kill() {
        std::ifstream pidFile(m_dir + "/sshd.pid");
        pid_t pid = 0;
        if (!(pidFile >> pid) || pid <= 0) return;
        std::system(("pkill -KILL -P " + std::to_string(pid) + " >/dev/null 2>&1").c_str());
        // The post-authentication servers run as the test account.
        std::system(("pkill -KILL -u " + m_user + " >/dev/null 2>&1").c_str());
        ::kill(pid, SIGTERM);
    }
    ~SshdServer() {
        if (m_dir.empty()) return;
        Kill();
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    bool Up() const { return m_up; }
    int Port() const { return m_port; }
    const std::string& Dir() const { return m_dir; }

private:
    std::string m_dir;
    std::string m_user;
    int m_port = 0;
    bool m_up = false;
};
