/*
 * Checks the choice of one entry from the back and forward lists, given flags for which entries
 * match and the position last shown. The last shown entry is taken if it still matches; otherwise
 * the nearest match on either side is.
 */
#include "engine/MatchingBackForwardItem.h"

#include <gtest/gtest.h>

using namespace tavro;

TEST(MatchingBackForwardItem, PrefersTheItemLastShownThenTheNearestMatch)
{
    using Side = BackForwardSide;
    struct Row {
        const char* reason;
        std::vector<bool> back;
        std::vector<bool> forward;
        BackForwardPosition preferred;
        BackForwardPosition expected;
    };
    // Index 0 is the entry nearest the current page, so { false, true } means a match two steps
    // away. With back { true, false, true } and position 2 last shown, the answer is 2 although 0
    // is nearer. A stale or out-of-range position falls back to the nearest match. When nothing
    // matches, the index must be 0 as well as the side none.
    const Row rows[] = {
        { "two behind and two ahead: a tie goes forward", { false, true }, { false, true }, {}, { 1, Side::forward } },
        { "one behind beats two ahead", { true }, { false, true }, {}, { 0, Side::back } },
        { "the item last shown wins over a nearer match", { true, false, true }, {}, { 2, Side::back }, { 2, Side::back } },
        { "last shown ahead wins too", { true }, { false, true }, { 1, Side::forward }, { 1, Side::forward } },
        { "last shown no longer matches", { false, true }, { true }, { 0, Side::back }, { 0, Side::forward } },
        { "last shown outside the list", { true }, {}, { 5, Side::back }, { 0, Side::back } },
        { "only ahead", {}, { false, false, true }, {}, { 2, Side::forward } },
        { "nothing matches", { false }, { false }, { 0, Side::back }, { 0, Side::none } },
        { "empty lists", {}, {}, {}, { 0, Side::none } },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.reason);
        EXPECT_EQ(matchingBackForwardItem(row.back, row.forward, row.preferred.index, row.preferred.side), row.expected);
    }
}
