// The Blocked on This Page list as the site menu shows it: one row per group,
// the newest first, and an Open button that hands over the group's newest item.
#include "SidebarFixture.h"

#include "sidebar/BlockedSection.h"

namespace tavro::testing {
namespace {

// Runs the section with an open callback that records what it is handed, in order. The callback
// captures the fixture, and since members are destroyed in reverse order, the section goes before
// the vector it writes to.
class BlockedSectionTest : public SidebarFixture {
protected:
    std::vector<BlockedItem> opened;
    // Made once GTK is up.
    std::unique_ptr<BlockedSection> made;
    void SetUp() override
    {
        // A skip in the base only returns from the base's SetUp, so this override has to ask
        // IsSkipped itself before it makes a widget.
        SidebarFixture::SetUp();
        if (!IsSkipped())
            made = std::make_unique<BlockedSection>([this](const BlockedItem& item) { opened.push_back(item); });
    }
    BlockedSection& section() { return *made; }

    static BlockedItem popup(const std::string& host)
    {
        return { Uuid::random(), BlockedItem::Kind::window, *Url::parse("https://" + host + "/") };
    }
    static BlockedItem redirect(const std::string& host)
    {
        return { Uuid::random(), BlockedItem::Kind::move, *Url::parse("https://" + host + "/go") };
    }

    // Gives one text per row from top to bottom: the host alone, or the host, a space and the
    // count. The count is read only while its label is visible, so text left in a hidden label
    // does not matter.
    std::vector<std::string> shownTexts()
    {
        std::vector<std::string> texts;
        for (auto* row : section().rows()) {
            std::string text = row->destinationLabel().get_text();
            if (row->countLabel().get_visible())
                text += " " + row->countLabel().get_text();
            texts.push_back(text);
        }
        return texts;
    }
};

TEST_F(BlockedSectionTest, ShowsFiveRowsNewestFirstAndCountsTheRest)
{
    std::vector<BlockedItem> items;
    for (int index = 1; index <= 6; ++index)
        items.push_back(popup("site" + std::to_string(index) + ".example"));
    // Same host as the newest pop-up but another kind, so it forms a seventh group and, being the
    // newest item, leads the list. Five rows show, and the groups of site2 and site1 make up "and
    // 2 more".
    items.push_back(redirect("site6.example"));
    auto shown = show(section());
    section().setItems(items);
    EXPECT_EQ(shownTexts(), (std::vector<std::string> { "site6.example", "site6.example", "site5.example",
                                "site4.example", "site3.example" }));
    EXPECT_TRUE(section().moreLabel().get_visible());
    EXPECT_EQ(section().moreLabel().get_text(), "and 2 more");

    // Drops site1 and site2, the two oldest, which leaves exactly the five groups that fit.
    items.erase(items.begin(), items.begin() + 2);
    section().setItems(items);
    EXPECT_EQ(section().rows().size(), 5u);
    EXPECT_FALSE(section().moreLabel().get_visible()) << "exactly five groups need no more line";
}

TEST_F(BlockedSectionTest, OpenHandsOverTheNewestItemAndTheRowFollowsTheOwnersList)
{
    auto older = popup("ads.example");
    auto newer = popup("ADS.example");
    auto newest = popup("Ads.Example");
    auto shown = show(section());
    section().setItems({ older, newer, newest });
    ASSERT_EQ(section().rows().size(), 1u);
    auto* row = section().rows()[0];
    EXPECT_EQ(shownTexts(), std::vector<std::string> { "Ads.Example 3" });
    EXPECT_EQ(row->openButton().get_label(), "Open");
    // The row shows only the host, while the tooltip carries the newest item's whole address.
    EXPECT_EQ(std::string(row->texts().get_tooltip_text()), newest.url.string());

    click(row->openButton());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].id, newest.id);

    // The owner drops the opened item: the same row stays, one lower.
    section().setItems({ older, newer });
    ASSERT_EQ(section().rows().size(), 1u);
    // Comparing pointers proves that the widget was kept and not rebuilt, which also lets the
    // later click go through the same pointer.
    EXPECT_EQ(section().rows()[0], row);
    EXPECT_EQ(shownTexts(), std::vector<std::string> { "ADS.example 2" });
    section().setItems({ older });
    EXPECT_EQ(shownTexts(), std::vector<std::string> { "ads.example" }) << "one item shows no count";
    // The kept row has to hand over the item that is newest now, not the one it was first filled
    // with.
    click(row->openButton());
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1].id, older.id);

    section().setItems({});
    EXPECT_TRUE(section().rows().empty());
}

} // namespace
} // namespace tavro::testing
