/*
 * Uses the address's own host when it has one, and otherwise looks inside blob addresses.
 */
#include "engine/EffectiveHost.h"

namespace tavro {

std::optional<std::string> effectiveHost(const std::optional<Url>& address)
{
    if (!address)
        return std::nullopt;
    if (auto host = address->lowercasedHost())
        return host;
    if (address->scheme() != "blob")
        return std::nullopt;
    // "blob:https://example.org/uuid": the page's origin is the inner address.
    const std::string& text = address->string();
    auto colon = text.find(':');
    if (colon == std::string::npos)
        return std::nullopt;
    // Everything after the first colon is parsed as an address; if that fails or has no host, the
    // result is none.
    auto inner = Url::parse(std::string_view(text).substr(colon + 1));
    return inner ? inner->lowercasedHost() : std::nullopt;
}

} // namespace tavro
