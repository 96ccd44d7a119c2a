#include "StoreFixture.h"

#include "store/SpaceSymbols.h"
#include "store/SpaceTheme.h"

using namespace tavro;
using namespace tavro::testing;

namespace {

class SpacesTest : public StoreFixture {
protected:
    std::shared_ptr<BrowserStore> store = makeStore();

    std::shared_ptr<Space> make(const char* name)
    {
        return store->createSpace(name, SpaceTheme::standard(), "house");
    }

    std::vector<std::string> names()
    {
        std::vector<std::string> result;
        for (auto& space : store->spaces())
            result.push_back(space->name());
        return result;
    }
};

} // namespace

TEST_F(SpacesTest, SuggestedThemeIsTheFirstPresetNoSpaceUses)
{
    using enum SpaceColor::Case;
    struct Row {
        const char* name;
        std::vector<std::string> themes;
        SpaceTheme expected;
    } rows[] = {
        { "Sunset and Dusk in use", { "sunset+rose@80", "sunset+lilac+indigo@50" }, { { amber, sunset }, 80 } },
        { "order matters: rose then sunset is not Sunset", { "rose+sunset@80" }, { { sunset, rose }, 80 } },
        { "unreadable text counts as sunset alone", { "nonsense", "sunset+rose@80" }, { { sunset, lilac, indigo }, 80 } },
        { "every preset in use",
            { "sunset+rose@80", "sunset+lilac+indigo@80", "amber+sunset@80", "sage+teal@80", "teal+sky+indigo@80",
                "rose+lilac@80", "sage+sky+lilac@80", "graphite@80" },
            { { sunset, rose }, 80 } },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        container = ModelContainer::inMemory();
        auto fresh = makeStore();
        fresh->spaces()[0]->setColorName(row.themes[0]);
        for (size_t i = 1; i < row.themes.size(); ++i)
            fresh->createSpace("Space", SpaceTheme::fromText(row.themes[i]), "house")->setColorName(row.themes[i]);
        EXPECT_EQ(fresh->suggestedTheme(), row.expected);
    }
}

TEST_F(SpacesTest, SuggestedSymbolIsTheFirstUnusedOne)
{
    ASSERT_EQ(suggestedSpaceSymbols().size(), 12u);
    EXPECT_EQ(spaceSymbolLabels().at("cart"), "Shopping Cart");
    store->createSpace("Reading", SpaceTheme::standard(), "book");
    EXPECT_EQ(store->suggestedSymbol(), "briefcase") << "the default space uses house";
    for (auto& symbol : suggestedSpaceSymbols())
        store->createSpace("Any", SpaceTheme::standard(), symbol);
    EXPECT_EQ(store->suggestedSymbol(), "circle.hexagongrid");
}

TEST_F(SpacesTest, CreatingTrimsTheNameAndAddsTheSpaceLast)
{
    using enum SpaceColor::Case;
    SpaceTheme theme { { teal, teal }, 300 }; // stored as given, not normalised
    auto work = store->createSpace("  Work \n", theme, "briefcase");
    ASSERT_TRUE(work);
    EXPECT_EQ(work->name(), "Work");
    EXPECT_EQ(work->colorName(), theme.text());
    EXPECT_EQ(work->createdAt(), clock);
    EXPECT_EQ(store->spaces().back(), work);

    int saves = store->modelContext()->saveCount();
    EXPECT_FALSE(store->createSpace(" \t\n", theme, "book"));
    EXPECT_EQ(store->spaces().size(), 2u);
    EXPECT_EQ(store->modelContext()->saveCount(), saves);

    store->moveSpace(work, 0);
    EXPECT_EQ(work->order(), store->spaces()[1]->order() - 1);
    EXPECT_EQ(store->spaces().front(), work);
    store->moveSpace(work, 7);
    EXPECT_EQ(store->spaces().back(), work);
}

TEST_F(SpacesTest, DeletedSpacesNameTheirSuccessorsAndTheChainIsFollowed)
{
    auto a = store->spaces()[0];
    auto b = make("B");
    auto c = make("C");

    store->deleteSpace(a);
    EXPECT_EQ(store->deletedSpaceSuccessors().at(a->id()), b->id()) << "the first space hands its place to the next";
    EXPECT_EQ(store->survivingSpaceID(a->id()), b->id());

    store->deleteSpace(b);
    EXPECT_EQ(store->deletedSpaceSuccessors().at(b->id()), c->id());
    EXPECT_EQ(store->survivingSpaceID(a->id()), c->id());
    EXPECT_FALSE(store->survivingSpaceID(c->id())) << "a space never deleted has no successor";

    // The last space stays; a space already gone is ignored.
    store->deleteSpace(c);
    store->deleteSpace(b);
    EXPECT_EQ(names(), (std::vector<std::string> { "C" }));
    EXPECT_FALSE(store->space(a->id()));
    EXPECT_FALSE(store->hasSpace(*a));
}

TEST_F(SpacesTest, DeletingASpaceClosesItsTabsAndFoldersButNotThePinnedOnes)
{
    auto home = store->spaces()[0];
    auto doomed = make("Doomed");
    auto loose = store->openNewTab(url("https://loose.example/"), doomed->id());
    auto folderA = store->createFolder("A", doomed->id(), true);
    auto folderB = store->createFolder("B", doomed->id(), true);
    std::vector<std::shared_ptr<SidebarEntry>> inFolders;
    for (const char* address : { "https://a1.example/", "https://a2.example/", "https://b1.example/" }) {
        auto entry = store->openNewTab(url(address), doomed->id());
        store->moveEntry(entry, SidebarDestination::folder(inFolders.size() < 2 ? folderA->id() : folderB->id(), 9));
        inFolders.push_back(entry);
    }
    auto privateEntry = store->addTab(makeTab("https://private.example/", true), doomed->id());
    auto pinned = store->openNewTab(url("https://pinned.example/"), doomed->id());
    store->moveEntry(pinned, SidebarDestination::pinned(0));
    auto elsewhere = store->openNewTab(url("https://kept.example/"), home->id());
    EXPECT_EQ(store->spaceEntries(doomed->id()), 5);

    std::vector<Uuid> told;
    windows->onEntriesRemoved = [&](const std::vector<Uuid>& ids) {
        told = ids;
        EXPECT_FALSE(store->space(doomed->id())) << "told after the space left";
        EXPECT_EQ(store->allEntries().size(), 7u) << "told before any tab closed";
    };
    store->deleteSpace(doomed);

    EXPECT_EQ(told.size(), 5u);
    EXPECT_EQ(store->allEntries().size(), 2u);
    EXPECT_TRUE(store->hasEntry(*pinned));
    EXPECT_TRUE(store->hasEntry(*elsewhere));
    EXPECT_TRUE(store->folders(doomed->id()).empty());
    ASSERT_EQ(store->recentlyClosed().size(), 4u) << "the private tab is not remembered";
    for (auto& closed : store->recentlyClosed())
        EXPECT_EQ(closed.spaceID, doomed->id());
    auto reopened = store->reopenClosedTab();
    EXPECT_EQ(reopened->spaceID(), home->id());
    EXPECT_TRUE(store->modelContext()->fetchFolders().items.empty());
}
