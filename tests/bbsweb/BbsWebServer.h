// The loopback BBS web server (bbsweb.py) as a child process of a test: started with its record
// folder, ready once it has printed "LISTEN <port>", stopped when the object goes. Requests()
// gives the recorded raw requests in arrival order.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/lib/WholeFile.h"

// Spawns the Python server with its standard output on a pipe and blocks in the constructor until
// a port can be read from that pipe. A failed start throws nothing: the port stays 0, so callers
// check Up() before using Base(). Requests() and RequestLines() reread the record folder at each
// call, so they show what the server has written so far. The destructor ends the child, then
// deletes the folder.
class BbsWebServer {
public:
    static constexpr int kListenTimeoutMs = 60000;

    explicit BbsWebServer(std::vector<std::string> options = {}) {
        char tmpl[] = "/tmp/vexal-bbsweb-XXXXXX";
        m_record = ::mkdtemp(tmpl);
        const std::string script = VEXAL_TEST_DATA "/../bbsweb/bbsweb.py";
        std::vector<std::string> args{"python3", script, "--record", m_record};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        // These pointers lead into the strings of args, so args must stay unchanged until the
        // spawn call has used them.
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2];
        if (::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        if (posix_spawnp(&m_pid, "python3", &actions, nullptr, argv.data(), environ) != 0)
            m_pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        // The parent's write end is closed by now, so a child that exits early shows up as end of
        // file instead of a wait for the full bound.
        ReadPort(out[0]);
        ::close(out[0]);
    }
    ~BbsWebServer() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        // With an error code, a failed removal is ignored instead of throwing out of the
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(m_record, ec);
    }
    bool Up() const { return m_port > 0; }
    int Port() const { return m_port; }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(m_port); }

    std::vector<std::string> Requests() const {
        std::vector<std::filesystem::path> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_record))
            if (entry.path().extension() == ".req") names.push_back(entry.path());
        // Directory iteration has no set order; sorting compares paths as text, so "10.req" would
        // come before "9.req" and only equal-width numbers sort by value.
        std::sort(names.begin(), names.end());
        std::vector<std::string> requests;
        for (const auto& name : names) requests.push_back(ReadWholeFile(name));
        return requests;
    }
    // The request lines ("GET /cgi-bin/bbslogout HTTP/1.1") in arrival order.
    std::vector<std::string> RequestLines() const {
        std::vector<std::string> lines;
        for (const std::string& r : Requests()) lines.push_back(r.substr(0, r.find("\r\n")));
        return lines;
    }

private:
    void ReadPort(int fd) {
        std::string text;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kListenTimeoutMs);
        while (m_pid > 0 && std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd, POLLIN, 0};
            // Waking every 100 ms lets the loop check the deadline while the child is silent.
            if (::poll(&p, 1, 100) <= 0) continue;
            char buffer[256];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) return;
            text.append(buffer, static_cast<size_t>(n));
            const size_t at = text.find("LISTEN ");
            // The newline proves the number is complete: "LISTEN 80" followed by "80\n" in a later
            // read gives 8080, not 80.
            if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
                m_port = std::stoi(text.substr(at + 7));
                return;
            }
        }
    }

    pid_t m_pid = 0;
    int m_port = 0;
    std::string m_record;
};
