// Host-name look-ups for the session socket.
//
// CResolver runs one blocking look-up on a worker thread and reports the answer on the thread
// that started it. Cancel (or destruction) guarantees that no answer is delivered afterwards,
// without waiting for the look-up itself: a name server that does not answer must not freeze
// the user-interface thread, neither while a session connects nor when its window closes.
// Every name the session connects to goes through here; nothing looks a name up on the
// user-interface thread.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// One address of a host, ready to connect to (the port already in it, in network order).
struct ResolvedAddress {
    sockaddr_storage addr{};
    socklen_t length = 0;
    int family = 0, type = 0, protocol = 0;
};

class CResolver {
public:
    // error 0: found holds every stream address of the host, in the order the system gave
    // them (never empty). Otherwise getaddrinfo's code and found is empty.
    using Done = std::function<void(int error, const std::vector<ResolvedAddress>& found)>;

    CResolver() = default;
    ~CResolver();
    CResolver(const CResolver&) = delete;
    CResolver& operator=(const CResolver&) = delete;

    // Starts a look-up of host with the address family (AF_INET, AF_INET6 or AF_UNSPEC); each
    // address found gets port. A running look-up is cancelled first. False when the thread
    // could not start.
    bool Start(const std::string& host, int port, int family, Done done);
    // Drops the running look-up's answer; its thread ends by itself.
    void Cancel();
    // A look-up runs and its answer has not been delivered yet.
    bool Running() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};
