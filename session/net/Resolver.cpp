#include "session/net/Resolver.h"

#include <netdb.h>

#include <QMetaObject>
#include <QObject>

#include <cstring>
#include <mutex>
#include <thread>

// Shared by the starting socket and its worker. The relay object lives on the starting thread;
// the worker posts the answer to it only under the lock and only while not cancelled, and the
// starting thread deletes the relay under the same lock, which also discards an answer that
// was posted but not yet delivered.
struct CResolver::State {
    std::mutex lock;
    QObject* relay = nullptr;
    Done done;
    bool finished = false;  // the answer was delivered (read on the starting thread only)
};

bool LookUpIpv4(const std::string& host, in_addr& out) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (host.empty() || getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || !list) return false;
    out = reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr;
    freeaddrinfo(list);
    return true;
}

bool LookUpAddresses(const std::string& host, const std::string& port, int family,
                     std::vector<ResolvedAddress>& out, int& error) {
    out.clear();
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    error = getaddrinfo(host.c_str(), port.c_str(), &hints, &list);
    if (error != 0) return false;
    for (const addrinfo* a = list; a; a = a->ai_next) {
        if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
        ResolvedAddress r;
        std::memcpy(&r.addr, a->ai_addr, a->ai_addrlen);
        r.length = a->ai_addrlen;
        r.family = a->ai_family;
        r.type = a->ai_socktype;
        r.protocol = a->ai_protocol;
        out.push_back(r);
    }
    freeaddrinfo(list);
    if (out.empty()) error = EAI_NONAME;
    return !out.empty();
}

CResolver::~CResolver() { Cancel(); }

bool CResolver::Running() const { return m_state && !m_state->finished; }

void CResolver::Cancel() {
    if (!m_state) return;
    {
        std::lock_guard<std::mutex> hold(m_state->lock);
        // Cancel may run inside the relay's own delivery: never delete it in place.
        if (m_state->relay) m_state->relay->deleteLater();
        m_state->relay = nullptr;
    }
    m_state.reset();
}

bool CResolver::Start(const std::string& host, int port, Done done) {
    Cancel();
    auto state = std::make_shared<State>();
    state->relay = new QObject();
    state->done = std::move(done);
    try {
        std::thread([state, host, port] {
            in_addr found{};
            const bool ok = LookUpIpv4(host, found);
            sockaddr_in addr{};
            if (ok) {
                addr.sin_family = AF_INET;
                addr.sin_port = htons(static_cast<uint16_t>(port));
                addr.sin_addr = found;
            }
            std::lock_guard<std::mutex> hold(state->lock);
            if (!state->relay) return;
            QObject* relay = state->relay;
            QMetaObject::invokeMethod(
                relay,
                [state, ok, addr] {
                    Done d;
                    {
                        std::lock_guard<std::mutex> inner(state->lock);
                        if (!state->relay) return;
                        d = state->done;
                    }
                    state->finished = true;
                    d(ok, addr);
                },
                Qt::QueuedConnection);
        }).detach();
    } catch (const std::system_error&) {
        delete state->relay;
        return false;
    }
    m_state = std::move(state);
    return true;
}
