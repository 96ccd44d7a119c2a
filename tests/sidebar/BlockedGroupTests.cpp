/*
 * Checks how a flat list of blocked items turns into grouped rows: which items share a group, in
 * what order the groups and their items run, and what a group says aloud and on screen. The
 * helpers popup and redirect build the items, BlockedGroup::groups takes them oldest first, and
 * factsOf reduces the result to plain values that compare with a table of expected rows. Further
 * tests cover the shortening of long hosts and the line that counts the groups beyond the shown
 * limit.
 */
#include "sidebar/BlockedGroup.h"

#include <gtest/gtest.h>

namespace tavro {
namespace {

// The address has to be one that Url::parse accepts, because the result is dereferenced unchecked.
// Two calls with the same address still give items with different ids.
BlockedItem item(BlockedItem::Kind kind, const char* address)
{
    return BlockedItem { Uuid::random(), kind, *Url::parse(address) };
}
BlockedItem popup(const char* address) { return item(BlockedItem::Kind::window, address); }
BlockedItem redirect(const char* address) { return item(BlockedItem::Kind::move, address); }

// A group as the rows read it: id, count, spoken label, shown text.
struct GroupFacts {
    // The kind, a space and the host in lower case, as in "window shop.example"; without a host it
    // ends after the space, as in "move ".
    std::string id;
    std::size_t count;
    std::string spoken;
    std::string shown;
    bool operator==(const GroupFacts&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// GroupFacts; a failed comparison then prints readable fields.
void PrintTo(const GroupFacts& facts, std::ostream* out)
{
    *out << "{" << facts.id << ", " << facts.count << ", " << facts.spoken << ", " << facts.shown << "}";
}

std::vector<GroupFacts> factsOf(const std::vector<BlockedItem>& items)
{
    std::vector<GroupFacts> result;
    // The shown text is taken from the front item, which is the group's newest, so a group must
    // hold at least one item here.
    for (auto& group : BlockedGroup::groups(items))
        result.push_back({ group.id(), group.items.size(), group.spokenLabel(), blockedDestinationText(group.items.front()) });
    return result;
}

// A group stands where its newest item puts it. For pop-ups to one, two and one again, the last
// item puts "one" on top, and the first joins that group as its second item instead of making a
// new row.
TEST(BlockedGroup, GroupsByKindAndHostNewestFirst)
{
    struct Case {
        const char* name;
        std::vector<BlockedItem> items; // oldest first, as the page notes them
        std::vector<GroupFacts> expected;
    } cases[] = {
        { "nothing blocked", {}, {} },
        { "one pop-up has no number", { popup("https://ads.example/x") },
            { { "window ads.example", 1, "Pop-up to ads.example", "ads.example" } } },
        { "a newer pop-up puts its row above older redirects to the same host",
            { redirect("https://a.example/1"), redirect("https://a.example/2"), redirect("https://a.example/3"),
                popup("https://a.example/4") },
            { { "window a.example", 1, "Pop-up to a.example", "a.example" },
                { "move a.example", 3, "3 redirects to a.example", "a.example" } } },
        { "hosts differing in case are one group shown as the newest writes it",
            { popup("https://Shop.Example/a"), popup("https://SHOP.example/b") },
            { { "window shop.example", 2, "2 pop-ups to SHOP.example", "SHOP.example" } } },
        { "addresses without a host of one kind make one group",
            { popup("data:text/html,a"), popup("about:blank"), redirect("data:text/html,b") },
            { { "move ", 1, "Redirect to an unknown address", "an unknown address" },
                { "window ", 2, "2 pop-ups to an unknown address", "an unknown address" } } },
        { "an older item of a group does not move the group up",
            { popup("https://one.example/"), popup("https://two.example/"), popup("https://one.example/") },
            { { "window one.example", 2, "2 pop-ups to one.example", "one.example" },
                { "window two.example", 1, "Pop-up to two.example", "two.example" } } },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(factsOf(test.items), test.expected);
    }
}

TEST(BlockedGroup, ItemsOfAGroupRunNewestFirst)
{
    auto older = popup("https://a.example/1");
    auto newer = popup("https://a.example/2");
    auto groups = BlockedGroup::groups({ older, newer });
    ASSERT_EQ(groups.size(), 1u);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(groups[0].items, (std::vector<BlockedItem> { newer, older }));
}

TEST(BlockedGroup, LongHostsKeepTheirEndAndTheSpokenLabelKeepsAll)
{
    std::string forty = std::string(28, 'a') + ".example.com"; // 40 characters
    // 33 letters and the 12 characters of ".example.com" make 45. Cutting the first 6 leaves 39,
    // and the ellipsis brings the shown text back to 40, the longest length that stays uncut.
    std::string fortyFive = std::string(33, 'b') + ".example.com";
    struct Case {
        std::string host;
        std::string shown;
    } cases[] = {
        { forty, forty },
        { fortyFive, "…" + fortyFive.substr(6) },
        { "short.example", "short.example" },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.host);
        auto blocked = popup(("https://" + test.host + "/").c_str());
        EXPECT_EQ(blockedDestinationText(blocked), test.shown);
        EXPECT_EQ(BlockedGroup { { blocked } }.spokenLabel(), "Pop-up to " + test.host);
        EXPECT_EQ(blockedItemHost(blocked), test.host);
    }
    // The size counts bytes, and the ellipsis takes more than one in UTF-8, so its own size is
    // added to the 39 kept characters instead of 1.
    EXPECT_EQ(blockedDestinationText(popup(("https://" + fortyFive + "/").c_str())).size(), std::string("…").size() + 39);
}

TEST(BlockedGroup, MoreLineCountsTheGroupsNotShown)
{
    struct Case {
        std::size_t groups;
        std::optional<std::string> expected;
    } cases[] = {
        { 0, std::nullopt },
        { 5, std::nullopt },
        { 6, "and 1 more" },
        { 8, "and 3 more" },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.groups);
        // The second argument is the number of groups shown, capped so that it never exceeds the
        // groups there are: 8 groups with 5 shown leave "and 3 more".
        EXPECT_EQ(blockedMoreText(test.groups, std::min(test.groups, blockedShownGroups)), test.expected);
    }
}

} // namespace
} // namespace tavro
