#include "engine/CaptureRequest.h"

#include <glib.h>

namespace tavro {

namespace {
std::string lowercased(const std::string& text)
{
    std::string lower = text;
    for (char& c : lower)
        c = char(g_ascii_tolower(c));
    return lower;
}
}

std::optional<CaptureRequest> CaptureRequest::make(SitePermissions::Kind kind, const std::string& originHost,
    const std::optional<std::string>& framePageHost, const std::optional<std::string>& sessionPageHost)
{
    auto origin = lowercased(originHost);
    if (origin.empty())
        return std::nullopt;
    CaptureRequest request { kind, origin, std::nullopt };
    for (auto* candidate : { &framePageHost, &sessionPageHost }) {
        if (!*candidate)
            continue;
        auto host = lowercased(**candidate);
        if (!host.empty() && host != origin) {
            request.pageHost = host;
            break;
        }
    }
    return request;
}

} // namespace tavro
