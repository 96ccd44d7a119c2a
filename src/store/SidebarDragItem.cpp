// The clipboard form of sidebar drags, written and read.
#include "store/SidebarDragItem.h"

#include "store/TypedText.h"

#include <glib.h>
#include <nlohmann/json.hpp>

namespace tavro {

namespace {

// Writer and reader both take the key from here, so the two cannot drift apart. Changing a name
// makes drags from a running older copy unreadable.
constexpr const char* kindKey(SidebarDragged::Kind kind)
{
    switch (kind) {
    case SidebarDragged::Kind::entry:
        return "entry";
    case SidebarDragged::Kind::folder:
        return "folder";
    case SidebarDragged::Kind::space:
        return "space";
    }
    return "entry";
}

// The view need not end in NUL, so its length is passed along. A NUL byte inside it makes the
// check fail.
bool isUTF8(std::string_view bytes)
{
    return g_utf8_validate_len(bytes.data(), gssize(bytes.size()), nullptr);
}

} // namespace

std::string SidebarDragItem::json() const
{
    // Each object is a list of name and value pairs, hence the doubled braces: with one pair
    // fewer, the library would build an array such as ["_0", id].
    nlohmann::json payload = { { "dragged", { { kindKey(dragged.kind), { { "_0", dragged.id.string() } } } } } };
    return payload.dump();
}

std::optional<SidebarDragItem> SidebarDragItem::decode(std::string_view bytes)
{
    // The size is compared first, so an oversized payload is neither scanned nor parsed.
    if (bytes.size() > largestItem || !isUTF8(bytes))
        return std::nullopt;
    // No exceptions, no comments, and duplicate keys are the parser's last
    // one wins: a strict reading of one object.
    auto document = nlohmann::json::parse(bytes, nullptr, false);
    if (document.is_discarded() || !document.is_object())
        return std::nullopt;
    auto draggedMember = document.find("dragged");
    if (draggedMember == document.end() || !draggedMember->is_object())
        return std::nullopt;

    std::optional<SidebarDragged> found;
    // The loop goes on after a match so that a second kind is noticed. With both "entry" and
    // "folder" present, the second one ends the reading before its content is looked at.
    for (auto kind : { SidebarDragged::Kind::entry, SidebarDragged::Kind::folder, SidebarDragged::Kind::space }) {
        auto member = draggedMember->find(kindKey(kind));
        if (member == draggedMember->end())
            continue;
        if (found)
            return std::nullopt; // more than one kind named
        // A kind that is present but malformed, such as "entry" with null, refuses the whole item
        // instead of counting as absent.
        if (!member->is_object())
            return std::nullopt;
        auto payload = member->find("_0");
        if (payload == member->end() || !payload->is_string())
            return std::nullopt;
        auto id = Uuid::parse(payload->get_ref<const std::string&>());
        if (!id)
            return std::nullopt;
        found = SidebarDragged { kind, *id };
    }
    if (!found)
        return std::nullopt;
    return SidebarDragItem { *found };
}

std::string uriListFor(const Url& url)
{
    return url.string() + "\r\n";
}

std::optional<Url> droppedLink(std::string_view uriList)
{
    if (uriList.size() > SidebarDragItem::largestUriList || !isUTF8(uriList))
        return std::nullopt;
    // Each pass cuts one line off the front, and a last line without a line feed takes all that is
    // left, so the loop ends.
    while (!uriList.empty()) {
        auto end = uriList.find('\n');
        auto line = uriList.substr(0, end);
        uriList = end == std::string_view::npos ? std::string_view() : uriList.substr(end + 1);
        // The CR goes before the test for emptiness, or a blank line ended by CR LF would be taken
        // for an address. Lines ended by a bare LF work as well.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        // The first line that is neither blank nor a comment decides: if it does not parse, later
        // lines are not tried.
        auto url = Url::parse(line);
        if (!url)
            return std::nullopt;
        return removingCredentials(*url);
    }
    return std::nullopt;
}

} // namespace tavro
