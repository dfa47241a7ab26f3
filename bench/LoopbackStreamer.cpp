/*
 * Serves one fixed byte string to local clients, with an accepting thread and one more thread per
 * connection. The constructor has the port ready before the accepting thread starts; the
 * destructor raises m_stop, which the loops test. Client descriptors stay open until the
 * destructor closes them, so its shutdown can't hit a reused number.
 */
#include "LoopbackStreamer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

LoopbackStreamer::LoopbackStreamer(std::string stream, Hooks hooks)
    : m_stream(std::move(stream)), m_hooks(std::move(hooks)) {
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one; getsockname below reads back which.
    addr.sin_port = 0;
    socklen_t length = sizeof addr;
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(m_listen, 64) != 0 ||
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
        std::perror("loopback host");
        std::abort();
    }
    m_port = ntohs(addr.sin_port);
    m_acceptor = std::thread([this] { AcceptLoop(); });
}

LoopbackStreamer::~LoopbackStreamer() {
    m_stop = true;
    // The accepting thread ends first, so no client or writer is added while the lists are walked
    // below.
    m_acceptor.join();
    {
        // Writers blocked in a send or waiting for the client's close wake up.
        std::lock_guard<std::mutex> lock(m_mutex);
        for (int fd : m_clients) ::shutdown(fd, SHUT_RDWR);
    }
    for (std::thread& t : m_writers) t.join();
    for (int fd : m_clients) ::close(fd);
    ::close(m_listen);
}

void LoopbackStreamer::AcceptLoop() {
    while (!m_stop) {
        pollfd p{m_listen, POLLIN, 0};
        // The 50 ms limit lets the loop notice m_stop when no client arrives.
        if (::poll(&p, 1, 50) <= 0) continue;
        const int fd = ::accept(m_listen, nullptr, nullptr);
        if (fd < 0) continue;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_clients.push_back(fd);
        m_writers.emplace_back([this, fd] { Serve(fd); });
    }
}

void LoopbackStreamer::Serve(int fd) {
    if (m_hooks.beforeSending) m_hooks.beforeSending();
    std::size_t sent = 0;
    while (sent < m_stream.size() && !m_stop) {
        // A send may take only part of the data, so the next one resumes at sent; MSG_NOSIGNAL
        // makes a closed client an error return instead of a SIGPIPE.
        const ssize_t n = ::send(fd, m_stream.data() + sent, m_stream.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
    if (m_hooks.afterSending && sent == m_stream.size()) m_hooks.afterSending();
    // Whatever the client sends (telnet answers, keys) is read and dropped until it closes.
    char sink[4096];
    while (!m_stop && ::recv(fd, sink, sizeof sink, 0) > 0) {}
}
