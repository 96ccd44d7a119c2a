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

    // None when the origin has no host.
    static std::optional<CaptureRequest> make(SitePermissions::Kind, const std::string& originHost,
        const std::optional<std::string>& framePageHost, const std::optional<std::string>& sessionPageHost);
    bool operator==(const CaptureRequest&) const = default;
};

} // namespace tavro
