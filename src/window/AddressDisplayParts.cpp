/*
 * Splits an address into its host and the text that follows it. The host comes from the parsed
 * Url, and the string is searched just to find where the host ends. An address with no host or no
 * "://" comes back whole as the rest.
 */
#include "window/AddressDisplayParts.h"

namespace tavro {

AddressDisplayParts addressDisplayParts(const std::optional<Url>& url)
{
    if (!url)
        return {};
    const std::string& text = url->string();
    const auto& host = url->host();
    if (!host || host->empty())
        return { "", text };
    auto schemeEnd = text.find("://");
    if (schemeEnd == std::string::npos)
        return { "", text };
    std::size_t authorityStart = schemeEnd + 3;
    // Ending the authority here keeps an "@" or ":" in the path or query out of the searches
    // below.
    std::size_t authorityEnd = text.find_first_of("/?#", authorityStart);
    if (authorityEnd == std::string::npos)
        authorityEnd = text.size();
    std::string_view authority(text.data() + authorityStart, authorityEnd - authorityStart);

    // The host follows any user information, which ends at the last "@".
    auto at = authority.rfind('@');
    std::size_t hostStart = at == std::string_view::npos ? 0 : at + 1;
    std::size_t hostEnd = std::string_view::npos;
    if (authority.substr(hostStart).starts_with('[')) {
        // The colons inside an IPv6 host are not port separators: for "[::1]:80" the host ends at
        // 5, after the bracket.
        auto bracket = authority.find(']', hostStart);
        if (bracket != std::string_view::npos)
            hostEnd = bracket + 1;
    }
    if (hostEnd == std::string_view::npos) {
        hostEnd = authority.find(':', hostStart);
        if (hostEnd == std::string_view::npos)
            hostEnd = authority.size();
    }
    return { *host, text.substr(authorityStart + hostEnd) };
}

} // namespace tavro
