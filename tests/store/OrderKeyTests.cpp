/*
 * Checks how a sort key is chosen for an item inserted among its siblings, along with two small
 * value helpers. orderKey works on plain numbers and returns nothing when no double fits at the
 * wanted place. The store's orderKeyForEntry then renumbers the sibling entries and still delivers
 * a key.
 */
#include "StoreFixture.h"

#include "store/OrderKey.h"

#include <cmath>

using namespace tavro;
using namespace tavro::testing;

TEST(OrderKey, FallsBetweenNeighboursOrGivesNone)
{
    // At 2 to the power of 53 doubles are two apart, so adding 1 rounds back to the same value and
    // no key fits after it.
    const double big = std::ldexp(1.0, 53);
    // The smallest double above zero. Half of it rounds to 0, so the midpoint would equal a
    // neighbour.
    const double tiny = std::nextafter(0.0, 1.0);
    struct Row {
        const char* name;
        int index;
        std::vector<double> keys;
        std::optional<double> expected;
    } rows[] = {
        { "empty list", 3, {}, 0.0 },
        { "start", 0, { 5 }, 4.0 },
        { "negative counts as start", -3, { 5 }, 4.0 },
        { "end", 1, { 5 }, 6.0 },
        { "past the end counts as end", 9, { 5 }, 6.0 },
        { "middle", 1, { 1, 2 }, 1.5 },
        { "equal neighbours", 1, { 1, 1 }, std::nullopt },
        { "misordered neighbours", 1, { 2, 1 }, std::nullopt },
        { "adjacent doubles", 1, { 0, tiny }, std::nullopt },
        { "no room at the end", 1, { big }, std::nullopt },
        { "not a number", 1, { NAN, 1 }, std::nullopt },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Between two keys the result is their midpoint, and at either end it is one step beyond:
        // with a single key of 5, the start gives 4 and the end gives 6.
        EXPECT_EQ(orderKey(row.index, row.keys), row.expected);
    }
}

TEST_F(StoreFixture, OrderKeysRenumberTheSiblingsWhenNothingFits)
{
    auto store = makeStore();
    auto space = store->spaces()[0]->id();
    auto sibling = [&](double order) {
        return std::make_shared<SidebarEntry>(Uuid::random(), Uuid::random(), false, space, std::nullopt, order);
    };
    struct Row {
        const char* name;
        std::vector<double> keys;
        int index;
        double expected;
        std::vector<double> renumbered;
    } rows[] = {
        { "equal keys", { 1, 1 }, 1, 0.5, { 0, 1 } },
        { "adjacent doubles", { 0, std::nextafter(0.0, 1.0) }, 1, 0.5, { 0, 1 } },
        { "no room at the end", { std::ldexp(1.0, 53) }, 1, 1.0, { 0 } },
        { "misordered at the insertion point", { 3, 2, 1 }, 1, 0.5, { 0, 1, 2 } },
        { "room left: nothing renumbered", { 1, 2 }, 1, 1.5, { 1, 2 } },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::shared_ptr<SidebarEntry>> siblings;
        for (double key : row.keys)
            siblings.push_back(sibling(key));
        // The call may rewrite the siblings' order values. For 3, 2, 1 and index 1 no key fits, so
        // they become 0, 1, 2 by position and the new key is 0.5.
        EXPECT_EQ(store->orderKeyForEntry(row.index, siblings), row.expected);
        std::vector<double> after;
        for (auto& s : siblings)
            after.push_back(s->order());
        // The last row had room, so its keys must come back untouched.
        EXPECT_EQ(after, row.renumbered);
    }
}

TEST(TrimmedName, TrimsBlanksAndLineBreaksAtBothEnds)
{
    EXPECT_EQ(trimmedName("  Work\n"), "Work");
    // A no-break space and a Unicode line separator are trimmed like ordinary blanks, while the
    // space between the words stays.
    EXPECT_EQ(trimmedName("\u00a0Two words\u2028"), "Two words");
    // A name with nothing left is reported as missing, not as an empty string.
    EXPECT_EQ(trimmedName("   "), std::nullopt);
    EXPECT_EQ(trimmedName(""), std::nullopt);
}

TEST(SidebarDestination, EqualityComparesCaseAndPayload)
{
    auto a = Uuid::random();
    EXPECT_EQ(SidebarDestination::folder(a, 2), SidebarDestination::folder(a, 2));
    EXPECT_NE(SidebarDestination::folder(a, 2), SidebarDestination::folder(a, 3));
    // Id and index agree here, so only the case can make the two differ.
    EXPECT_NE(SidebarDestination::folder(a, 2), SidebarDestination::loose(a, 2));
}
