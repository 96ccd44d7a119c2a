// Which back/forward item stands for an address the page session seeks
// again: the item it last showed when that one still matches, else the
// nearest match, a tie going forward. A rule over flags, so a table tests it.
#pragma once

#include <vector>

namespace tavro {

enum class BackForwardSide { none, back, forward };

struct BackForwardPosition {
    int index = 0; // counted from the current item outwards, 0 nearest
    BackForwardSide side = BackForwardSide::none;

    bool operator==(const BackForwardPosition&) const = default;
};

// `backMatches` and `forwardMatches` run from the current item outwards and
// say which items match; the preferred index and side are where the item last
// shown sits (side none when it is in neither list).
BackForwardPosition matchingBackForwardItem(const std::vector<bool>& backMatches,
    const std::vector<bool>& forwardMatches, int preferredIndex, BackForwardSide preferredSide);

} // namespace tavro
