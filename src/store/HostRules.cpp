/*
 * Compares host names and judges download responses purely from their text; nothing is looked up
 * on the network, and the only shared state is a few constant tables. Hosts first have outer
 * brackets removed and letters lowered, and the address and subdomain tests rely on that form. A
 * response passes through a fixed sequence of checks, status, then file name, then MIME type, and
 * the first one that can decide ends it.
 */
#include "store/HostRules.h"

#include <glib.h>

#include <functional>
#include <set>

namespace tavro {

namespace {

using TextSet = std::set<std::string, std::less<>>;

// Entries in these tables are lower case and extensions carry no dot, so callers must lower their
// text before a lookup.
const TextSet& streamedVideoExtensions()
{
    static const TextSet extensions { "m3u8", "m3u", "mpd" };
    return extensions;
}

const TextSet& streamedVideoTypes()
{
    static const TextSet types {
        "application/vnd.apple.mpegurl", "application/x-mpegurl", "audio/mpegurl", "audio/x-mpegurl",
        "application/dash+xml",
    };
    return types;
}

const TextSet& mediaFileExtensions()
{
    static const TextSet extensions {
        "mp4", "m4v", "mov", "webm", "mkv", "ogv", "ogg", "mp3", "m4a", "aac", "wav", "flac", "opus",
    };
    return extensions;
}

std::string normalisedHost(std::string_view host)
{
    // The argument is a set of characters, not a sequence: "[::1]" becomes "::1", and a host of
    // brackets alone becomes empty.
    std::size_t begin = host.find_first_not_of("[]");
    if (begin == std::string_view::npos)
        return {};
    std::size_t end = host.find_last_not_of("[]");
    return lowercasedText(host.substr(begin, end - begin + 1));
}

// Number characters of any script (decimal digits, letter numbers and other
// numbers), as opposed to isIPv4Address's ASCII digits.
bool isMadeOfNumbers(std::string_view piece)
{
    // Validation has to come first because g_utf8_next_char trusts the lead byte for its step and
    // could run past the end on malformed text. An empty piece fails too, so "1..2.3" is no
    // address.
    if (piece.empty() || !g_utf8_validate_len(piece.data(), piece.size(), nullptr))
        return false;
    for (const char* p = piece.data(); p < piece.data() + piece.size(); p = g_utf8_next_char(p)) {
        switch (g_unichar_type(g_utf8_get_char(p))) {
        case G_UNICODE_DECIMAL_NUMBER:
        case G_UNICODE_LETTER_NUMBER:
        case G_UNICODE_OTHER_NUMBER:
            break;
        default:
            return false;
        }
    }
    return true;
}

bool isNormalisedIPAddress(std::string_view host)
{
    if (host.find(':') != std::string_view::npos)
        return true;
    int pieces = 0;
    std::size_t start = 0;
    while (true) {
        std::size_t end = host.find('.', start);
        std::string_view piece = host.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // Stops at a fifth piece; too few, as in "10.1", are caught by the final count.
        if (!isMadeOfNumbers(piece) || ++pieces > 4)
            return false;
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return pieces == 4;
}

// With "a.example.com" (13) and "example.com" (11) the character at index 1 is a dot, so they
// match; "notexample.com" has a "t" at index 2 and does not. The strict size test keeps that index
// from wrapping below zero.
bool isSubdomain(std::string_view longer, std::string_view shorter)
{
    return longer.size() > shorter.size() && longer.ends_with(shorter)
        && longer[longer.size() - shorter.size() - 1] == '.';
}

// The extension of the last component of a file path, without the dot; a
// leading dot marks a hidden file, not an extension.
std::string_view pathExtension(std::string_view fileName)
{
    // Trailing slashes are ignored, so "a/b.mp4/" still yields "mp4". The result is a view into
    // the caller's text.
    std::size_t last = fileName.find_last_not_of('/');
    if (last == std::string_view::npos)
        return {};
    std::string_view path = fileName.substr(0, last + 1);
    std::size_t slash = path.rfind('/');
    std::string_view component = slash == std::string_view::npos ? path : path.substr(slash + 1);
    std::size_t dot = component.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return {};
    return component.substr(dot + 1);
}

} // namespace

bool isIPAddress(std::string_view host)
{
    return isNormalisedIPAddress(normalisedHost(host));
}

bool hostsAreRelated(std::string_view a, std::string_view b)
{
    std::string first = normalisedHost(a);
    std::string second = normalisedHost(b);
    if (first.empty() || second.empty())
        return false;
    if (first == second)
        return true;
    if (isNormalisedIPAddress(first) || isNormalisedIPAddress(second))
        return false;
    return isSubdomain(first, second) || isSubdomain(second, first);
}

std::string bareMIMEType(std::string_view type)
{
    std::string_view bare = type.substr(0, type.find(';'));
    std::size_t begin = bare.find_first_not_of(" \t");
    if (begin == std::string_view::npos)
        return {};
    std::size_t end = bare.find_last_not_of(" \t");
    return lowercasedText(bare.substr(begin, end - begin + 1));
}

SavedVideoVerdict savedVideoVerdict(std::optional<std::string_view> mimeType, std::string_view fileName,
    std::optional<int> statusCode)
{
    if (statusCode && (*statusCode < 200 || *statusCode > 299))
        return SavedVideoVerdict::notAVideo;

    // The name is looked at before the type: servers often label playlists
    // as video.
    std::string extension = lowercasedText(pathExtension(fileName));
    if (streamedVideoExtensions().contains(extension))
        return SavedVideoVerdict::streamed;

    // A type that is present but empty is not the same as none: it ends in notAVideo without the
    // name's extension being consulted.
    if (mimeType) {
        std::string type = bareMIMEType(*mimeType);
        // Must precede the prefix test, which would take "audio/mpegurl" for a media file.
        if (streamedVideoTypes().contains(type))
            return SavedVideoVerdict::streamed;
        if (type.starts_with("video/") || type.starts_with("audio/"))
            return SavedVideoVerdict::mediaFile;
        // A server that does not say what it sends leaves the name to decide.
        if (type != "application/octet-stream")
            return SavedVideoVerdict::notAVideo;
    }
    return mediaFileExtensions().contains(extension) ? SavedVideoVerdict::mediaFile : SavedVideoVerdict::notAVideo;
}

} // namespace tavro
