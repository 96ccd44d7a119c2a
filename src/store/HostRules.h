// Rules over host names and responses that several subsystems share: whether
// two hosts belong to the same site family (a frame and its page, a download
// and its page, a favicon and its page), the key a site is filed under, and
// whether a response saved as a page's video is one file that can be written
// to disk. Pure functions, safe on any thread.
#pragma once

#include "platform/Text.h"

#include <optional>
#include <string>
#include <string_view>

namespace tavro {

enum class SavedVideoVerdict {
    mediaFile, // one media file that can be saved
    streamed,  // the playlist or manifest of a video streamed in pieces
    notAVideo,
};

// An IPv6 literal (with or without brackets) or four dot-separated numbers of
// any size. Anything holding a ":" passes, so a host with a port does too.
bool isIPAddress(std::string_view host);

// Equal hosts, or one a subdomain of the other, ignoring case and IPv6
// brackets; IP addresses are related only to themselves.
bool hostsAreRelated(std::string_view a, std::string_view b);

// "Video/MP4; codecs=avc1" -> "video/mp4".
std::string bareMIMEType(std::string_view type);

// Judges the response to a download started to save a page's video. Pass no
// MIME type when the response has none, and no status code when it was not
// an HTTP response.
SavedVideoVerdict savedVideoVerdict(std::optional<std::string_view> mimeType, std::string_view fileName,
    std::optional<int> statusCode);

} // namespace tavro
