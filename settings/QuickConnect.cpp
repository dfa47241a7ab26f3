#include "settings/QuickConnect.h"

#include "settings/AddressBook.h"

void BuildQuickConnectSite(const QuickConnectInput& input, SiteRecord& site)
{
    std::uint32_t port = input.port > 0 && input.port <= 65535 ? std::uint32_t(input.port) : 23;
    site.InitFromUrl(input.address, port, SiteFireBird);
    // A long address still names the site by whole characters.
    SetFieldText(site.m_name, CutGbk(input.address, SiteRecord::kNameSize - 1));
    site.m_ssh = input.ssh ? 1 : 0;
}

bool StoreQuickConnectIpv6(const SiteRecord& site, bool ipv6)
{
    return WriteSiteIniInt(site.Name(), "IsIPv6", ipv6 ? 1 : 0);
}
