// Who asked for a navigation or a download: the person, the page itself, or
// one of its frames (with the frame's origin host when known).
#pragma once

#include <optional>
#include <string>

namespace tavro {

struct DownloadAsker {
    enum class Kind { frame, person, page };
    Kind kind = Kind::person;
    std::optional<std::string> frameHost; // only for frames

    static DownloadAsker person() { return { Kind::person, std::nullopt }; }
    static DownloadAsker page() { return { Kind::page, std::nullopt }; }
    static DownloadAsker frame(std::optional<std::string> host) { return { Kind::frame, std::move(host) }; }

    bool operator==(const DownloadAsker&) const = default;

    // Whether a request with this asker belongs to the page on screen: the
    // person's and the page's own always do; a frame only when the web view
    // shows a page and the frame's host is related to the page's.
    static bool belongsToPage(const std::optional<DownloadAsker>&, const std::optional<std::string>& pageHost,
        bool showsAPage);
};

} // namespace tavro
