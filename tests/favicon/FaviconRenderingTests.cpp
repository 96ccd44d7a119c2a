// What the favicon store makes of downloaded data: the formats it reads, the
// frame it takes from an .ico, the 64-pixel limit, and images that declare
// more pixels than it will decode.
#include "FaviconTestImages.h"

#include "favicon/FaviconStore.h"

#include <gtest/gtest.h>

#include <chrono>

namespace tavro::testing {
namespace {

std::optional<PixelSize> renderedSize(const std::string& data)
{
    auto png = FaviconStore::renderPNG(data);
    if (!png)
        return std::nullopt;
    return inspectPNG(*png).first;
}

TEST(FaviconRendering, PicturesAreScaledToAtMost64PixelsKeepingTheirShape)
{
    struct Row {
        const char* name;
        std::string data;
        std::optional<PixelSize> size;
    } rows[] = {
        { "a small PNG stays as it is", solidImage(16, 16), PixelSize { 16, 16 } },
        { "a 256-pixel PNG", solidImage(256, 256), PixelSize { 64, 64 } },
        { "a wide PNG is fitted, not cropped", solidImage(200, 100), PixelSize { 64, 32 } },
        { "a JPEG", solidImage(128, 128, 0x3366ccff, "jpeg"), PixelSize { 64, 64 } },
        { "a BMP", solidImage(32, 32, 0x3366ccff, "bmp"), PixelSize { 32, 32 } },
        { "HTML is no image", "<!doctype html><title>Not found</title>", std::nullopt },
        { "SVG is not read", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\"/>", std::nullopt },
        { "a truncated PNG", solidImage(32, 32).substr(0, 40), std::nullopt },
        { "nothing", "", std::nullopt },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(renderedSize(row.data), row.size);
    }
}

TEST(FaviconRendering, AnIcoIsRenderedFromItsWidestFrame)
{
    std::string pngFrames = icoFile({
        { 16, solidImage(16, 16, 0xff0000ff) },
        { 48, solidImage(48, 48, 0x00ff00ff) },
        { 32, solidImage(32, 32, 0x0000ffff) },
    });
    auto [size, colour] = inspectPNG(*FaviconStore::renderPNG(pngFrames));
    EXPECT_EQ(size, (PixelSize { 48, 48 }));
    EXPECT_EQ(colour, 0x00ff00ffu);

    // Bitmap frames (stored blue, green, red, alpha); the first of two
    // equally wide frames wins.
    std::string bitmapFrames = icoFile({
        { 16, bitmapFrame(16, 16, 0xff0000ffu) },
        { 32, bitmapFrame(32, 32, 0xff00ff00u) },
        { 32, bitmapFrame(32, 32, 0xffff0000u) },
    });
    auto rendered = FaviconStore::renderPNG(bitmapFrames);
    ASSERT_TRUE(rendered);
    auto [bitmapSize, bitmapColour] = inspectPNG(*rendered);
    EXPECT_EQ(bitmapSize, (PixelSize { 32, 32 }));
    EXPECT_EQ(bitmapColour, 0x00ff00ffu);

    std::string large = icoFile({ { 16, solidImage(16, 16) }, { 256, solidImage(256, 256) } });
    EXPECT_EQ(renderedSize(large), (PixelSize { 64, 64 }));
}

TEST(FaviconRendering, ImagesDeclaringTooManyPixelsAreNotDecoded)
{
    struct Row {
        const char* name;
        std::string data;
    } rows[] = {
        { "a PNG header claiming 30000 × 30000", pngDeclaring(30000, 30000) },
        { "a real picture 5000 pixels wide", solidImage(5000, 1) },
        { "the same PNG inside an .ico", icoFile({ { 0, pngDeclaring(30000, 30000) } }) },
        { "an .ico bitmap frame whose header claims 70000 rows",
            icoFile({ { 16, bitmapFrame(16, 16, 0xff0000ffu, 70000) } }) },
        { "an .ico whose frame lies outside the file", icoFile({ { 16, "" } }) + std::string(4, '\0') },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(FaviconStore::renderPNG(row.data));
        // Refused from the header, before a single row is unpacked.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(200));
    }
    // At the limit a large picture is still taken.
    EXPECT_EQ(renderedSize(solidImage(FaviconStore::largestDeclaredPixels, 8)), (PixelSize { 64, 1 }));
}

} // namespace
} // namespace tavro::testing
