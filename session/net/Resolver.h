// Host-name look-ups for the session socket.
//
// CResolver runs one blocking IPv4 look-up on a worker thread and reports the answer on the
// thread that started it. Cancel (or destruction) guarantees that no answer is delivered
// afterwards, without waiting for the look-up itself: a name server that does not answer must
// not freeze the user-interface thread when a window closes.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CResolver {
public:
    // ok false: the host is unknown; addr then holds nothing.
    using Done = std::function<void(bool ok, const sockaddr_in& addr)>;

    CResolver() = default;
    ~CResolver();
    CResolver(const CResolver&) = delete;
    CResolver& operator=(const CResolver&) = delete;

    // Starts a look-up of host for port (the address gets the port in network order). A running
    // look-up is cancelled first. False when the thread could not start.
    bool Start(const std::string& host, int port, Done done);
    // Drops the running look-up's answer; its thread ends by itself.
    void Cancel();
    // A look-up runs and its answer has not been delivered yet.
    bool Running() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

// Blocking look-ups for the few places that must answer at once.
// First IPv4 address of host, in network order; false when there is none.
bool LookUpIpv4(const std::string& host, in_addr& out);

// getaddrinfo for host and port with the given family (AF_INET6 for IPv6 sites) and stream
// sockets: every address found, in the order given. error receives getaddrinfo's code.
struct ResolvedAddress {
    sockaddr_storage addr{};
    socklen_t length = 0;
    int family = 0, type = 0, protocol = 0;
};
bool LookUpAddresses(const std::string& host, const std::string& port, int family,
                     std::vector<ResolvedAddress>& out, int& error);
