/*
 * Turns a menu's item identifiers into edits that route a download item through its open item or
 * remove it, driven by one table of pairs. The menu itself is not touched: the edits are indexes
 * into the list passed in. The open identifiers in the table are also recognised by
 * menuOpenTarget, so a new pair needs a case there too.
 */
#include "engine/MenuDownload.h"

#include <algorithm>

namespace tavro {

namespace {

struct MenuItemPair {
    MenuDownload kind;
    const char* download;
    const char* open;
};

constexpr MenuItemPair menuItemPairs[] {
    { MenuDownload::linkedFile, "download-link-to-disk", "open-link-in-new-window" },
    { MenuDownload::image, "download-image-to-disk", "open-image-in-new-window" },
    { MenuDownload::video, "download-video-to-disk", "open-video-in-new-window" },
    { MenuDownload::video, "download-audio-to-disk", "open-audio-in-new-window" },
};

std::optional<std::size_t> firstIndexOf(const std::vector<std::optional<std::string>>& identifiers, const char* wanted)
{
    for (std::size_t index = 0; index < identifiers.size(); ++index) {
        // An item without an identifier is an empty optional, which equals no text.
        if (identifiers[index] == wanted)
            return index;
    }
    return std::nullopt;
}

} // namespace

std::vector<MenuChange> menuChanges(const std::vector<std::optional<std::string>>& identifiers, bool savesVideos)
{
    std::vector<MenuChange> changes;
    for (const auto& pair : menuItemPairs) {
        auto download = firstIndexOf(identifiers, pair.download);
        if (!download)
            continue;
        // Comes before the search for the open item, so audio and video downloads go even when
        // their open items are present.
        if (pair.kind == MenuDownload::video && !savesVideos) {
            changes.push_back({ MenuChange::Kind::remove, pair.kind, *download });
            continue;
        }
        if (auto open = firstIndexOf(identifiers, pair.open))
            changes.push_back({ MenuChange::Kind::route, pair.kind, *download, *open });
        else
            changes.push_back({ MenuChange::Kind::remove, pair.kind, *download });
    }
    // The loop yields table order: an image download at 0 and a link download at 2 arrive as 2, 0
    // and leave as 0, 2.
    std::stable_sort(changes.begin(), changes.end(), [](const auto& a, const auto& b) { return a.at < b.at; });
    return changes;
}

std::optional<MenuOpenTarget> menuOpenTarget(std::string_view identifier)
{
    if (identifier == "open-link-in-new-window")
        return MenuOpenTarget::link;
    if (identifier == "open-image-in-new-window")
        return MenuOpenTarget::image;
    if (identifier == "open-video-in-new-window" || identifier == "open-audio-in-new-window")
        return MenuOpenTarget::media;
    return std::nullopt;
}

} // namespace tavro
