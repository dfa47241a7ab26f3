// The loopback host of receive_cpu.py: serves a generated GBK BBS stream of the given size on
// 127.0.0.1 to every connection. It prints "LISTEN <port>" when it listens, "OPEN" when a
// connection waits for its stream and "SENT <bytes>" when a connection has been sent all of it.
// Each line read from standard input lets one waiting connection have its stream, so that the
// controller can measure from a quiet start; the end of standard input ends the host.
#include "BbsStream.h"
#include "LoopbackStreamer.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>

namespace {

class Gate {
public:
    // One connection through; false when the host is ending.
    bool Pass() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_open > 0 || m_ended; });
        if (m_ended) return false;
        --m_open;
        return true;
    }
    void Open() {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_open;
        m_changed.notify_all();
    }
    void End() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ended = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_open = 0;
    bool m_ended = false;
};

std::mutex g_out;

void Say(const std::string& line) {
    std::lock_guard<std::mutex> lock(g_out);
    std::cout << line << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
    const long megabytes = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 20;
    if (megabytes <= 0 || megabytes > 1024) {
        std::fprintf(stderr, "usage: flood_host [megabytes, 1..1024]\n");
        return 2;
    }
    const std::string stream = BbsStreamOfSize(static_cast<std::size_t>(megabytes) << 20, 20261217);
    Gate gate;
    LoopbackStreamer::Hooks hooks;
    hooks.beforeSending = [&gate] {
        Say("OPEN");
        gate.Pass();  // (an ending host sends at once; its sockets are shut down)
    };
    hooks.afterSending = [size = stream.size()] { Say("SENT " + std::to_string(size)); };
    LoopbackStreamer host(stream, std::move(hooks));
    Say("LISTEN " + std::to_string(host.Port()));
    for (std::string line; std::getline(std::cin, line);) gate.Open();
    gate.End();
    return 0;
}
