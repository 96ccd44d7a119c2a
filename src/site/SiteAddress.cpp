#include "site/SiteAddress.h"

#include "platform/Text.h"

namespace tavro {

std::optional<std::string> siteHost(const Url& address)
{
    if (!address.isHTTPOrHTTPS())
        return std::nullopt;
    auto host = address.decodedHost();
    if (!host || host->empty())
        return std::nullopt;
    // A host that is only "www." leaves no site: answers filed under an
    // empty key would belong to no site at all.
    auto key = siteKey(*host);
    if (key.empty())
        return std::nullopt;
    return key;
}

std::optional<std::string> siteDisplayHost(const Url& address)
{
    if (!siteHost(address) || !address.host())
        return std::nullopt;
    auto shown = siteKey(*address.host());
    if (shown.empty())
        return std::nullopt;
    return shown;
}

bool isSameSite(const Url& a, const Url& b)
{
    auto host = siteHost(a);
    return host && siteHost(b) == host && (a.scheme() == "https") == (b.scheme() == "https");
}

} // namespace tavro
