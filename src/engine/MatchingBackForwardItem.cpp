/*
 * Answers from two flag lists alone, trying the preferred place first and searching for the
 * nearest match on each side only when that place no longer matches.
 */
#include "engine/MatchingBackForwardItem.h"

#include <optional>

namespace tavro {

namespace {

bool matchesAt(const std::vector<bool>& matches, int index)
{
    // An index outside the list counts as no match, so a negative or outdated preferred index
    // falls through to the search.
    return index >= 0 && static_cast<size_t>(index) < matches.size() && matches[static_cast<size_t>(index)];
}

std::optional<int> firstMatch(const std::vector<bool>& matches)
{
    for (size_t index = 0; index < matches.size(); ++index) {
        if (matches[index])
            return static_cast<int>(index);
    }
    return std::nullopt;
}

} // namespace

BackForwardPosition matchingBackForwardItem(const std::vector<bool>& backMatches,
    const std::vector<bool>& forwardMatches, int preferredIndex, BackForwardSide preferredSide)
{
    if (preferredSide == BackForwardSide::forward && matchesAt(forwardMatches, preferredIndex))
        return { preferredIndex, preferredSide };
    if (preferredSide == BackForwardSide::back && matchesAt(backMatches, preferredIndex))
        return { preferredIndex, preferredSide };

    auto back = firstMatch(backMatches);
    auto forward = firstMatch(forwardMatches);
    // Back wins only when strictly nearer: first matches at 0 back and 1 forward give back, while
    // 1 and 1 give forward.
    if (back && forward)
        return *back < *forward ? BackForwardPosition { *back, BackForwardSide::back }
                                : BackForwardPosition { *forward, BackForwardSide::forward };
    if (back)
        return { *back, BackForwardSide::back };
    if (forward)
        return { *forward, BackForwardSide::forward };
    // The index means nothing here; the side tells that no item matched.
    return { 0, BackForwardSide::none };
}

} // namespace tavro
