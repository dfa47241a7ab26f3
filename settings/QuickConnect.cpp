#include "settings/QuickConnect.h"

#include "settings/AddressBook.h"
#include "session/core/TextHelpers.h"

#include <algorithm>

namespace {

// The site's name: the address as typed when it writes its own port. Otherwise the host as one
// address text, so that a bracketed IPv6 host and the bare one are one site: sites told apart
// by the port field alone carry that port, so that their tabs and titles differ, and the usual
// port of the protocol says nothing.
std::string QuickConnectName(const QuickConnectInput& input, const SiteRecord& site) {
    std::string host(input.address), scheme;
    if (ParseHostPort(host, scheme) > 0) return CutGbk(input.address, SiteRecord::kNameSize - 1);
    const bool usualPort = site.m_port == (site.m_ssh ? 22u : 23u);
    if (usualPort && !IsIpv6Literal(host)) return CutGbk(input.address, SiteRecord::kNameSize - 1);
    const int port = usualPort ? 0 : static_cast<int>(site.m_port);
    // A long address still names the site by whole characters, and keeps its port.
    const std::string whole = AddressText(scheme, host, port);
    const std::size_t over = whole.size() - std::min(whole.size(), SiteRecord::kNameSize - 1);
    return over == 0
               ? whole
               : AddressText(scheme, CutGbk(host, host.size() - std::min(over, host.size())), port);
}

}  // namespace

void BuildQuickConnectSite(const QuickConnectInput& input, SiteRecord& site) {
    std::uint32_t port = input.port > 0 && input.port <= 65535 ? std::uint32_t(input.port) : 23;
    site.InitFromUrl(input.address, port, SiteFireBird);
    site.m_ssh = input.ssh ? 1 : 0;
    SetFieldText(site.m_name, QuickConnectName(input, site));
}

bool StoreQuickConnectIpv6(const SiteRecord& site, bool ipv6) {
    return WriteSiteIniInt(site.Name(), "IsIPv6", ipv6 ? 1 : 0);
}
