// The kind of download chosen from the web view's context menu.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavro {

enum class MenuDownload {
    linkedFile,
    image,
    video,
};

constexpr std::array<MenuDownload, 3> allMenuDownloads { MenuDownload::linkedFile, MenuDownload::image,
    MenuDownload::video };

constexpr std::string_view rawValue(MenuDownload kind)
{
    switch (kind) {
    case MenuDownload::linkedFile:
        return "linkedFile";
    case MenuDownload::image:
        return "image";
    case MenuDownload::video:
        return "video";
    }
    return "linkedFile";
}

constexpr std::optional<MenuDownload> menuDownloadFromRawValue(std::string_view text)
{
    for (MenuDownload kind : allMenuDownloads) {
        if (rawValue(kind) == text)
            return kind;
    }
    return std::nullopt;
}

// The engine's context menu offers its own download items. Each is sent
// through the menu's matching open-in-new-window item, marked as a download,
// so that the page session starts the download itself; a download item
// without its open item is removed, and so is the video item while videos
// are not saved. Items are named by the engine's identifiers (the nick of
// the engine's stock action: "download-link-to-disk" and so on); the engine
// names audio apart from video, and both count as the video kind.
struct MenuChange {
    enum class Kind { remove, route };
    Kind kind;
    MenuDownload download;
    std::size_t at;              // the download item
    std::size_t open = 0;        // the open item, for `route`
    bool operator==(const MenuChange&) const = default;
};

// The changes for a menu whose items carry these identifiers (none for an
// item without one), ordered by the download item's place.
std::vector<MenuChange> menuChanges(const std::vector<std::optional<std::string>>& identifiers, bool savesVideos);

// The engine's open-in-new-window items that open an address of the menu's
// hit test. The engine asks for their window as it asks for a script's, with
// no sign of the person's choice, so the session is told which address the
// person chose before the request comes.
enum class MenuOpenTarget {
    link,
    image,
    media, // a video or audio element's source
};

std::optional<MenuOpenTarget> menuOpenTarget(std::string_view identifier);

} // namespace tavro
