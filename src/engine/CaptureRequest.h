// A page's request to use the camera, the microphone or both.
#pragma once

#include "site/SitePermissions.h"

#include <optional>
#include <string>

namespace tavro {

struct CaptureRequest {
    SitePermissions::Kind kind;
    std::string originHost; // lower-cased
    // The host of the page it is asked from, when that differs from the
    // origin's (a frame of another site); none for the page's own site.
    std::optional<std::string> pageHost;
    // Whether the page's host is known at all. A page without one (a blank
    // or data page a script wrote) is no site, so its frames' requests are
    // never taken as the site's own.
    bool pageHostIsKnown = false;
    // Whether the asking frame is known. The engine does not say which frame
    // asks; a request no frame announced has no origin host, is never the
    // page's site's own and names no site to the person.
    bool originIsKnown = true;

    // None when the origin has no host.
    static std::optional<CaptureRequest> make(SitePermissions::Kind, const std::string& originHost,
        const std::optional<std::string>& framePageHost, const std::optional<std::string>& sessionPageHost);
    // A request of a frame that is not known, in the page of that host.
    static CaptureRequest fromUnknownFrame(SitePermissions::Kind, const std::optional<std::string>& sessionPageHost);
    bool operator==(const CaptureRequest&) const = default;
};

} // namespace tavro
