// The kind of download chosen from the web view's context menu.
#pragma once

#include <array>
#include <optional>
#include <string_view>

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

} // namespace tavro
