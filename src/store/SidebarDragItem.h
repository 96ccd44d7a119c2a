// What a sidebar drag puts on the clipboard and how a drop reads it back: the
// dragged item as a small JSON document under the program's own type, and for
// tabs the address as a uri-list that other programs understand. A drop from
// another process is untrusted input: both readers are bounded and strict.
#pragma once

#include "platform/Url.h"
#include "store/SidebarDragged.h"

#include <optional>
#include <string>
#include <string_view>

namespace tavro {

struct SidebarDragItem {
    // The type every sidebar drag offers, whatever it carries.
    static constexpr const char* mimeType = "application/x-tavro-sidebar-entry";
    static constexpr const char* uriListType = "text/uri-list";
    // Larger payloads are refused unread: ours are under a hundred bytes, and
    // a drop must not let another program make us parse megabytes.
    static constexpr size_t largestItem = 4 * 1024;
    static constexpr size_t largestUriList = 32 * 1024;

    SidebarDragged dragged;

    // {"dragged":{"entry":{"_0":"UPPER-CASE-UUID"}}}, no white space.
    std::string json() const;
    // None for anything but one well-formed item: more than `largestItem`
    // bytes, text that is not UTF-8, no "dragged" object, none or several of
    // the keys "entry", "folder" and "space", or "_0" not a UUID. Unknown
    // members beside them are ignored.
    static std::optional<SidebarDragItem> decode(std::string_view bytes);
};

// A uri-list line for a dragged tab's address, ended by CR LF.
std::string uriListFor(const Url&);

// The link a dropped uri-list names: its first line that is not a comment,
// only http and https with a host, without user name and password. None for a
// list over `largestUriList` bytes, one that is not UTF-8, or any other address
// (javascript:, file:, mailto:…).
std::optional<Url> droppedLink(std::string_view uriList);

} // namespace tavro
