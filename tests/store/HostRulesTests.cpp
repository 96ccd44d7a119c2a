/*
 * Checks the text rules that judge hosts, content types and downloaded files, using tables of
 * inputs and expected answers. The functions take plain values and the tests share no state, so
 * rows can be added or reordered freely. A trace names the row in a failure, and the expectations
 * let the remaining rows run on. Several rows sit just on either side of a rule, and those are the
 * ones to keep when a rule changes.
 */
#include "store/HostRules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tavro {
namespace {

// Without a colon, a host passes when it has exactly four groups of digits between dots. The size
// of a number is not checked, so 999 passes, while "1..2.3" has four groups but fails because one
// is empty.
TEST(HostRules, IsIPAddressHasNoValueLimit)
{
    struct Case {
        const char* host;
        bool expected;
    };
    const Case cases[] = {
        { "[::1]", true },
        { "::1", true },
        { "shop.example:8080", true }, // anything with a colon passes
        { "192.168.0.1", true },
        { "999.999.999.999", true },
        { "1.2.3", false },
        { "1..2.3", false },
        { "1.2.3.4.5", false },
        { "1.2.3.x", false },
        { "shop.example", false },
        { "", false },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.host);
        EXPECT_EQ(isIPAddress(row.host), row.expected);
    }
}

TEST(HostRules, HostsAreRelatedWhenOneIsTheOtherOrItsSubdomain)
{
    struct Case {
        const char* a;
        const char* b;
        bool related;
    };
    const Case cases[] = {
        { "media.shop.example", "shop.example", true },
        { "SHOP.example", "shop.example", true },
        { "shop.example", "w3.shop.example", true },
        { "example", "shop.example", true },
        { "[::1]", "::1", true },
        { "10.0.0.1", "10.0.0.1", true },
        { "shop.example", "eshop.example", false },
        { "10.0.0.1", "0.0.1", false }, // an IP address matches only itself
        { "1.10.0.0.1", "10.0.0.1", false },
        { "shop.example", "", false },
        { "", "", false },
        { "[]", "[]", false },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.a) + " / " + row.b);
        EXPECT_EQ(hostsAreRelated(row.a, row.b), row.related);
        // The relation must hold both ways round, so the table lists a pair in one order and this
        // checks the other.
        EXPECT_EQ(hostsAreRelated(row.b, row.a), row.related);
    }
}

TEST(HostRules, BareMIMETypeDropsParametersBlanksAndCase)
{
    struct Case {
        const char* type;
        const char* expected;
    };
    // The type is cut at the semicolon and then trimmed, so the tab and blank in front of the
    // semicolon go too. With nothing before the semicolon the result is empty.
    const Case cases[] = {
        { "Video/MP4; codecs=avc1", "video/mp4" },
        { " \ttext/html\t ;charset=utf-8", "text/html" },
        { "application/octet-stream", "application/octet-stream" },
        { ";x=y", "" },
        { "", "" },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.type);
        EXPECT_EQ(bareMIMEType(row.type), row.expected);
    }
}

TEST(HostRules, SavedVideoVerdictJudgesStatusThenNameThenType)
{
    // An empty type means that none was given, and an empty status that none is known. Neither
    // counts against the file: the verdict then rests on what remains. The reason is used only in
    // the trace.
    struct Case {
        const char* reason;
        std::optional<std::string_view> type;
        const char* fileName;
        std::optional<int> status;
        SavedVideoVerdict expected;
    };
    using enum SavedVideoVerdict;
    // A known status outside 200 to 299 settles the matter first. Playlists come next, by name or
    // type, ahead of the general media types; otherwise "Audio/X-MPEGURL" would pass as audio. The
    // file name decides for a missing type or an octet stream, but "text/html" overrules
    // "clip.mp4". A name such as ".mp4" has nothing before its dot and so counts as having no
    // extension.
    const Case cases[] = {
        { "404 whatever its type", "video/mp4", "clip.mp4", 404, notAVideo },
        { "304 is not a file", "video/mp4", "clip.mp4", 304, notAVideo },
        { "playlist name before a video type", "video/mp4", "clip.M3U8", 200, streamed },
        { "DASH manifest by name", std::nullopt, "movie.mpd", std::nullopt, streamed },
        { "playlist by type", "application/vnd.apple.mpegurl", "index", 200, streamed },
        { "audio playlist type is not audio", "Audio/X-MPEGURL; charset=utf-8", "list", 206, streamed },
        { "video type with parameters", "Video/MP4; codecs=avc1", "clip", 200, mediaFile },
        { "audio type", "audio/ogg", "song", 299, mediaFile },
        { "octet stream with a media name", "application/octet-stream", "clip.webm", 200, mediaFile },
        { "octet stream with another name", "application/octet-stream", "clip.bin", 200, notAVideo },
        { "page type with a media name", "text/html", "clip.mp4", 200, notAVideo },
        { "no type, media name", std::nullopt, "song.flac", std::nullopt, mediaFile },
        { "no type, extension in capitals inside a path", std::nullopt, "videos/Clip.MKV", 200, mediaFile },
        { "no type, hidden file named like an extension", std::nullopt, ".mp4", std::nullopt, notAVideo },
        { "no type, no name", std::nullopt, "", std::nullopt, notAVideo },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.reason);
        EXPECT_EQ(savedVideoVerdict(row.type, row.fileName, row.status), row.expected);
    }
}

TEST(HostRules, SiteKeyLowerCasesAndDropsOneLeadingWWW)
{
    struct Case {
        const char* host;
        const char* key;
    };
    const Case cases[] = {
        { "WWW.Shop.Example", "shop.example" },
        { "www.www.shop.example", "www.shop.example" },
        { "wwwshop.example", "wwwshop.example" },
        { "media.www.shop.example", "media.www.shop.example" },
        { "shop.example", "shop.example" },
        { "", "" },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.host);
        EXPECT_EQ(siteKey(row.host), row.key);
    }
}

} // namespace
} // namespace tavro
