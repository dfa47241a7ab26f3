// Quick connect: a site record built from a typed address that is not in the address book.
#pragma once

#include <cstdint>
#include <string>

#include "session/core/SiteRecord.h"

struct QuickConnectInput {
    std::string address;  // GBK, as typed; with a port of the field, the site's name and section
    int port = 23;        // used when the address carries no port of its own
    bool ipv6 = false;
    bool ssh = false;
};

// The record: name and host from the address (the name also carries the port field's port when
// that is not the protocol's usual one, an IPv6 host then in brackets, else bare, however it was
// typed), a port in the address wins over the port field,
// a "telnet://" address is a plain telnet site, the SSH flag is the switch's.
void BuildQuickConnectSite(const QuickConnectInput& input, SiteRecord& site);
// Records the IPv6 switch as "IsIPv6" in the site's section of "user/addrinfo.ini".
bool StoreQuickConnectIpv6(const SiteRecord& site, bool ipv6);
// The port field after the SSH switch changed: 22 with SSH, else 23.
inline int PortForSsh(bool ssh) { return ssh ? 22 : 23; }
