/*
 * Yields the address unchanged or nothing; a missing address is ruled out before siteHost
 * dereferences it.
 */
#include "window/SiteSettingsPage.h"

#include "site/SiteAddress.h"

namespace tavro {

std::optional<Url> siteSettingsPage(const std::optional<Url>& address, const std::optional<TabLoadFailure>& failure,
    const std::optional<InsecureLoadWarning>& warning)
{
    if (failure || warning || !address || !siteHost(*address))
        return std::nullopt;
    return address;
}

} // namespace tavro
