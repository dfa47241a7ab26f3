#include "settings/QuickConnect.h"

#include "settings/AddressBook.h"
#include "session/core/TextHelpers.h"

#include <algorithm>

namespace {

// Sites told apart by the port field alone carry their port in the name, so that their tabs
// and titles differ; a port written in the address is in the name already, and the usual
// port of the protocol says nothing.
std::string PortSuffix(const QuickConnectInput& input, const SiteRecord& site)
{
    std::string host(input.address), scheme;
    if (ParseHostPort(host, scheme) > 0 || site.m_port == (site.m_ssh ? 22u : 23u)) return {};
    return ":" + std::to_string(site.m_port);
}

}  // namespace

void BuildQuickConnectSite(const QuickConnectInput& input, SiteRecord& site)
{
    std::uint32_t port = input.port > 0 && input.port <= 65535 ? std::uint32_t(input.port) : 23;
    site.InitFromUrl(input.address, port, SiteFireBird);
    site.m_ssh = input.ssh ? 1 : 0;
    const std::string suffix = PortSuffix(input, site);
    // An IPv6 address keeps its own colons apart from the port's.
    const bool bracket = !suffix.empty() && std::count(input.address.begin(), input.address.end(), ':') >= 2;
    const std::size_t room = SiteRecord::kNameSize - 1 - suffix.size() - (bracket ? 2 : 0);
    // A long address still names the site by whole characters.
    const std::string address = CutGbk(input.address, room);
    SetFieldText(site.m_name, bracket ? "[" + address + "]" + suffix : address + suffix);
}

bool StoreQuickConnectIpv6(const SiteRecord& site, bool ipv6)
{
    return WriteSiteIniInt(site.Name(), "IsIPv6", ipv6 ? 1 : 0);
}
