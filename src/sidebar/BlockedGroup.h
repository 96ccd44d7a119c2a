// The blocked pop-ups and redirects of a page, gathered for the site menu:
// items that go to one host in one way make one group, the newest group
// first, and the texts each row shows and reads out. Rules over the page's
// notes only, so the rows just draw them.
#pragma once

#include "store/BlockedItem.h"

#include <optional>
#include <string>
#include <vector>

namespace tavro {

struct BlockedGroup {
    std::vector<BlockedItem> items; // never empty; newest first

    bool operator==(const BlockedGroup& other) const { return items == other.items; }

    // "move " or "window ", then the lower-cased host of the newest item.
    std::string id() const;
    // "Pop-up to host", "3 redirects to host".
    std::string spokenLabel() const;

    // `items` as the page noted them (oldest first), grouped newest first.
    static std::vector<BlockedGroup> groups(const std::vector<BlockedItem>& items);
};

// The rows shown at most; the rest are counted in one line.
inline constexpr std::size_t blockedShownGroups = 5;

// "and 3 more" when some groups are not shown; none when all are.
std::optional<std::string> blockedMoreText(std::size_t groupCount, std::size_t shownCount);
// The host as the address writes it (percent-encoded, case kept), or "an
// unknown address".
std::string blockedItemHost(const BlockedItem&);
// The host as a row shows it: cut at its start beyond 40 characters, so
// that its end, which tells sites apart, stays visible.
std::string blockedDestinationText(const BlockedItem&);

} // namespace tavro
