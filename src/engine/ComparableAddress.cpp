/*
 * Brings addresses to one normal form and compares the resulting strings.
 */
#include "engine/ComparableAddress.h"

#include "platform/Text.h"

namespace tavro {

std::string comparableAddress(const Url& url)
{
    Url::Components parts = url.components();
    // Lower-cased before the port test below, which compares against lower-case names: port 443 is
    // dropped for HTTPS but kept for http.
    parts.scheme = asciiLowercased(parts.scheme);
    if (parts.host)
        parts.host = asciiLowercased(*parts.host);
    if (parts.port && ((*parts.port == 443 && parts.scheme == "https") || (*parts.port == 80 && parts.scheme == "http")))
        parts.port.reset();
    if (parts.host && parts.path.empty())
        parts.path.push_back('/');
    parts.fragment.reset();
    if (auto normal = Url::fromComponents(parts))
        return normal->string();
    // Parts that cannot be put together again leave the address as it was given.
    return url.string();
}

bool isSameComparableAddress(const Url& a, const Url& b)
{
    return comparableAddress(a) == comparableAddress(b);
}

bool isSameComparableAddress(const std::optional<Url>& a, const std::optional<Url>& b)
{
    return a && b && isSameComparableAddress(*a, *b);
}

} // namespace tavro
