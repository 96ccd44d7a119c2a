// Which of the engine's context-menu download items are sent through their
// open-in-new-window item, and which are taken out.
#include "engine/MenuDownload.h"

#include <gtest/gtest.h>

using namespace tavro;

namespace {

using Items = std::vector<std::optional<std::string>>;
using Kind = MenuChange::Kind;

// One menu and the changes expected for it. A missing identifier still takes up a place in the
// menu, so the positions in the changes count it too.
struct Case {
    const char* name;
    Items items;
    bool savesVideos;
    std::vector<MenuChange> changes;
};

} // namespace

TEST(MenuDownloadTest, PlansARouteOnlyWhereTheOpenItemIsThereAndVideosOnlyWhenSaved)
{
    // A route gives the position of the download item first and then that of its open item. In the
    // image-in-a-link menu these are 1 and 0 for the image, 3 and 2 for the link. The open item
    // may stand before or after its download item, but the changes follow the download items'
    // order. A removal names just the download item. With two link downloads at 0 and 1 and the
    // open item at 2, the one change is for position 0.
    const Case cases[] {
        { "a link menu", { "open-link-in-new-window", "download-link-to-disk", "copy-link-to-clipboard" }, true,
            { { Kind::route, MenuDownload::linkedFile, 1, 0 } } },
        { "a link without its open item", { std::nullopt, "download-link-to-disk" }, true,
            { { Kind::remove, MenuDownload::linkedFile, 1 } } },
        { "an image in a link, ordered by the download item",
            { "open-image-in-new-window", "download-image-to-disk", "open-link-in-new-window", "download-link-to-disk" },
            true,
            { { Kind::route, MenuDownload::image, 1, 0 }, { Kind::route, MenuDownload::linkedFile, 3, 2 } } },
        { "a link after an image",
            { "download-link-to-disk", "open-link-in-new-window", "download-image-to-disk", "open-image-in-new-window" },
            true,
            { { Kind::route, MenuDownload::linkedFile, 0, 1 }, { Kind::route, MenuDownload::image, 2, 3 } } },
        { "a video while videos are saved", { "open-video-in-new-window", "download-video-to-disk" }, true,
            { { Kind::route, MenuDownload::video, 1, 0 } } },
        { "a video while videos are not saved", { "open-video-in-new-window", "download-video-to-disk" }, false,
            { { Kind::remove, MenuDownload::video, 1 } } },
        { "audio counts as video", { "open-audio-in-new-window", "download-audio-to-disk" }, false,
            { { Kind::remove, MenuDownload::video, 1 } } },
        { "the first of two download items", { "download-link-to-disk", "download-link-to-disk", "open-link-in-new-window" },
            true, { { Kind::route, MenuDownload::linkedFile, 0, 2 } } },
        { "no download items", { "reload", std::nullopt, "inspect-element" }, false, {} },
        { "an empty menu", {}, true, {} },
    };
    // Comparing whole lists also catches an extra change or a wrong order, and the streamed name
    // tells which menu failed.
    for (const auto& c : cases)
        EXPECT_EQ(menuChanges(c.items, c.savesVideos), c.changes) << c.name;
}
