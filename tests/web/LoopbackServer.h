// A scripted HTTP peer on 127.0.0.1 for the download tests: it accepts connections on an
// ephemeral port and hands each to a script that writes what a real (or broken) server sends.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LoopbackServer {
public:
    // The script gets the connection and the request head it read (up to the blank line).
    using Script = std::function<void(int fd, const std::string& request)>;

    explicit LoopbackServer(Script script) : m_script(std::move(script)) {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        ::listen(m_listen, 16);
        m_thread = std::thread([this] { Loop(); });
    }
    ~LoopbackServer() {
        m_quit = true;
        m_thread.join();
        for (std::thread& t : m_workers) t.join();
        ::close(m_listen);
    }
    int Port() const { return m_port; }
    int Connections() const { return m_connections; }
    std::string LastRequest() {
        std::lock_guard l(m_lock);
        return m_lastRequest;
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    // Set to make scripts that wait (stall) give up.
    const std::atomic<bool>& Quitting() const { return m_quit; }

    static void Send(int fd, const std::string& bytes) {
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }

private:
    void Loop() {
        while (!m_quit) {
            pollfd p{m_listen, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0) continue;
            ++m_connections;
            m_workers.emplace_back([this, fd] {
                std::string request;
                char c;
                while (request.find("\r\n\r\n") == std::string::npos && ::recv(fd, &c, 1, 0) == 1)
                    request += c;
                {
                    std::lock_guard l(m_lock);
                    m_lastRequest = request;
                }
                m_script(fd, request);
                ::close(fd);
            });
        }
    }

    Script m_script;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<int> m_connections{0};
    std::atomic<bool> m_quit{false};
    std::mutex m_lock;
    std::string m_lastRequest;
    std::thread m_thread;
    std::vector<std::thread> m_workers;
};
