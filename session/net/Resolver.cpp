#include "session/net/Resolver.h"

#include <netdb.h>

#include <QMetaObject>
#include <QObject>

#include <cstdint>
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

namespace {

void SetPort(ResolvedAddress& r, int port) {
    const auto netPort = htons(static_cast<std::uint16_t>(port));
    if (r.family == AF_INET)
        reinterpret_cast<sockaddr_in*>(&r.addr)->sin_port = netPort;
    else if (r.family == AF_INET6)
        reinterpret_cast<sockaddr_in6*>(&r.addr)->sin6_port = netPort;
}

// The blocking look-up itself; only the worker threads below call it. The port is written
// into each address rather than handed to getaddrinfo, so that a port the system would not
// take as a service never turns into a name that "cannot be resolved".
int LookUpAddresses(const std::string& host, int port, int family,
                    std::vector<ResolvedAddress>& out) {
    out.clear();
    if (host.empty()) return EAI_NONAME;
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const int error = getaddrinfo(host.c_str(), nullptr, &hints, &list);
    if (error != 0) return error;
    for (const addrinfo* a = list; a; a = a->ai_next) {
        if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
        if (a->ai_family != AF_INET && a->ai_family != AF_INET6) continue;
        ResolvedAddress r;
        std::memcpy(&r.addr, a->ai_addr, a->ai_addrlen);
        r.length = a->ai_addrlen;
        r.family = a->ai_family;
        r.type = a->ai_socktype;
        r.protocol = a->ai_protocol;
        SetPort(r, port);
        out.push_back(r);
    }
    freeaddrinfo(list);
    return out.empty() ? EAI_NONAME : 0;
}

}  // namespace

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

bool CResolver::Start(const std::string& host, int port, int family, Done done) {
    Cancel();
    auto state = std::make_shared<State>();
    state->relay = new QObject();
    state->done = std::move(done);
    try {
        std::thread([state, host, port, family] {
            auto found = std::make_shared<std::vector<ResolvedAddress>>();
            const int error = LookUpAddresses(host, port, family, *found);
            std::lock_guard<std::mutex> hold(state->lock);
            if (!state->relay) return;
            QObject* relay = state->relay;
            QMetaObject::invokeMethod(
                relay,
                [state, error, found] {
                    Done d;
                    {
                        std::lock_guard<std::mutex> inner(state->lock);
                        if (!state->relay) return;
                        d = state->done;
                    }
                    state->finished = true;
                    d(error, *found);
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
