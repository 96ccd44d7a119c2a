/*
 * Gathers a page's blocked items into groups by kind and host and words them for display and
 * speech. `groupKey` decides what belongs together and also serves as a group's id, so changing it
 * changes both.
 */
#include "sidebar/BlockedGroup.h"

#include "platform/Text.h"

#include <map>

namespace tavro {

namespace {

constexpr const char* unknownAddress = "an unknown address";
constexpr std::size_t longestDestination = 40;

std::string hostPart(const BlockedItem& item)
{
    return item.url.host().value_or(std::string());
}

// The prefix keeps a redirect and a pop-up to one host apart, while lower-casing joins hosts that
// differ only in case. Items without a host share one key per kind.
std::string groupKey(const BlockedItem& item)
{
    return std::string(item.kind == BlockedItem::Kind::move ? "move " : "window ") + asciiLowercased(hostPart(item));
}

} // namespace

std::string BlockedGroup::id() const
{
    return items.empty() ? std::string() : groupKey(items.front());
}

// The first item speaks for the whole group, which holds because grouping puts only one kind and
// host together.
std::string BlockedGroup::spokenLabel() const
{
    if (items.empty())
        return {};
    bool isMove = items.front().kind == BlockedItem::Kind::move;
    auto host = blockedItemHost(items.front());
    if (items.size() == 1)
        return (isMove ? "Redirect to " : "Pop-up to ") + host;
    return std::to_string(items.size()) + (isMove ? " redirects to " : " pop-ups to ") + host;
}

std::vector<BlockedGroup> BlockedGroup::groups(const std::vector<BlockedItem>& items)
{
    std::vector<BlockedGroup> result;
    std::map<std::string, std::size_t> placeOfKey;
    // Walks from the newest item back, so items noted as a, b, a give group a with two items, then
    // b with one.
    for (auto item = items.rbegin(); item != items.rend(); ++item) {
        auto key = groupKey(*item);
        // `result.size()` is the place the new group is about to take; for a known key the stored
        // place is kept.
        auto [place, isNew] = placeOfKey.try_emplace(key, result.size());
        if (isNew)
            result.push_back({});
        result[place->second].items.push_back(*item);
    }
    return result;
}

std::optional<std::string> blockedMoreText(std::size_t groupCount, std::size_t shownCount)
{
    // Also keeps the unsigned subtraction below from wrapping round.
    if (groupCount <= shownCount)
        return std::nullopt;
    return "and " + std::to_string(groupCount - shownCount) + " more";
}

std::string blockedItemHost(const BlockedItem& item)
{
    auto host = hostPart(item);
    return host.empty() ? unknownAddress : host;
}

std::string blockedDestinationText(const BlockedItem& item)
{
    auto host = hostPart(item);
    if (host.empty())
        return unknownAddress;
    auto length = graphemeCount(host);
    if (length <= longestDestination)
        return host;
    // The ellipsis counts towards the limit: of 50 characters, 50 - 39 = 11 are dropped, and the
    // remaining 39 with "…" make 40.
    return "…" + std::string(droppingGraphemes(host, length - (longestDestination - 1)));
}

} // namespace tavro
