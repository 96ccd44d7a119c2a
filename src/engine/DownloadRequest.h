// The facts of one download decision that the live pages ask about: the
// file, the site it counts as coming from, and whether it belongs to the page.
#pragma once

#include <optional>
#include <string>

namespace tavro {

struct DownloadRequest {
    std::optional<std::string> filename;
    std::optional<std::string> pageHost;
    // The window's own host while it counts as its opener's site, when it differs.
    std::optional<std::string> fileHost;
    bool isForeign = false;
    // For a foreign download asked for by a frame: that frame's host.
    std::optional<std::string> frameHost;
    bool followsARealClick = false;

    bool operator==(const DownloadRequest&) const = default;
};

} // namespace tavro
