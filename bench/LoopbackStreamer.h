// A host on 127.0.0.1 for the session benchmarks: every connection it accepts is sent the same
// bytes as fast as the client takes them, and stays open until the client closes it, so a
// session never sees its host leave. Its threads do the sending; the client's event loop is
// left to the session being measured.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LoopbackStreamer {
public:
    // Called on a connection's sending thread: before its first byte (sending waits for it to
    // return) and after its last.
    struct Hooks {
        std::function<void()> beforeSending, afterSending;
    };
    explicit LoopbackStreamer(std::string stream, Hooks hooks = {});
    ~LoopbackStreamer();
    LoopbackStreamer(const LoopbackStreamer&) = delete;
    LoopbackStreamer& operator=(const LoopbackStreamer&) = delete;

    int Port() const { return m_port; }
    std::size_t StreamBytes() const { return m_stream.size(); }

private:
    void AcceptLoop();
    void Serve(int fd);

    const std::string m_stream;
    const Hooks m_hooks;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<int> m_clients;
    std::vector<std::thread> m_writers;
    std::thread m_acceptor;
};
