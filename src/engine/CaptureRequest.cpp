/*
 * Builds capture requests with lower-cased hosts, so that comparing origin and page ignores case;
 * an empty host counts as unknown.
 */
#include "engine/CaptureRequest.h"

#include "platform/Text.h"

namespace tavro {

std::optional<CaptureRequest> CaptureRequest::make(SitePermissions::Kind kind, const std::string& originHost,
    const std::optional<std::string>& framePageHost, const std::optional<std::string>& sessionPageHost)
{
    auto origin = asciiLowercased(originHost);
    if (origin.empty())
        return std::nullopt;
    CaptureRequest request { kind, origin, std::nullopt };
    // The frame's page comes first, and the first host that differs from the origin wins. With
    // origin a.example, frame page A.example and session page b.example, pageHost becomes
    // b.example. If both equal the origin, pageHost stays empty but pageHostIsKnown is true.
    for (auto* candidate : { &framePageHost, &sessionPageHost }) {
        if (!*candidate)
            continue;
        auto host = asciiLowercased(**candidate);
        if (!host.empty())
            request.pageHostIsKnown = true;
        if (!host.empty() && host != origin) {
            request.pageHost = host;
            break;
        }
    }
    return request;
}

CaptureRequest CaptureRequest::fromUnknownFrame(SitePermissions::Kind kind, const std::optional<std::string>& sessionPageHost)
{
    CaptureRequest request { kind, "", std::nullopt };
    request.originIsKnown = false;
    if (sessionPageHost && !sessionPageHost->empty()) {
        request.pageHost = asciiLowercased(*sessionPageHost);
        request.pageHostIsKnown = true;
    }
    return request;
}

} // namespace tavro
