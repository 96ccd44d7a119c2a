/*
 * Checks which entries the store will copy and which tabs count as the other loose ones beside a
 * given tab. Each test builds its own sidebar through the store's public calls, then asks one
 * question of it and compares the answer with the entries it kept from building. The fixture gives
 * every test a fresh store with a first space, so positions and counts start from a known state.
 */
#include "StoreFixture.h"

#include "store/SpaceTheme.h"

using namespace tavro;
using namespace tavro::testing;

namespace {

class ArrangingTest : public StoreFixture {
protected:
    std::shared_ptr<BrowserStore> store = makeStore();
    Uuid space = store->spaces()[0]->id();

    bool isStored(const Uuid& tabID)
    {
        auto stored = store->modelContext()->fetchTabs();
        return std::any_of(stored.items.begin(), stored.items.end(), [&](auto& tab) { return tab->id() == tabID; });
    }
};

} // namespace

TEST_F(ArrangingTest, SomeTabsCannotBeDuplicated)
{
    auto pinned = store->openNewTab(url("https://pinned.example/"), space);
    store->moveEntry(pinned, SidebarDestination::pinned(0));
    Date made = clock;
    auto blank = store->addTab(std::make_shared<Tab>(Uuid::random(), std::nullopt, "", std::nullopt, made, made, false), space);
    auto file = store->addTab(std::make_shared<Tab>(Uuid::random(), url("file:///etc/hosts"), "", std::nullopt, made, made, false), space);
    auto closed = store->openNewTab(url("https://closed.example/"), space);
    store->closeEntry(closed, false);
    struct Row {
        const char* name;
        std::shared_ptr<SidebarEntry> entry;
    } rows[] = { { "pinned", pinned }, { "no address", blank }, { "not a web address", file }, { "closed", closed } };
    // Counted once the four entries are in place, so the check after the loop also catches a copy
    // that was made although the call answered false.
    size_t count = store->allEntries().size();
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(store->duplicateEntry(row.entry));
    }
    EXPECT_EQ(store->allEntries().size(), count);
}

TEST_F(ArrangingTest, OtherLooseTabsLeaveOutFoldersAndTheTabItself)
{
    auto only = store->openNewTab(url("https://only.example/"), space);
    EXPECT_TRUE(store->otherLooseEntries(*only).empty());

    auto second = store->openNewTab(url("https://second.example/"), space);
    auto folder = store->createFolder("F", space, true);
    auto inFolder = store->openNewTab(url("https://folder.example/"), space);
    store->moveEntry(inFolder, SidebarDestination::folder(folder->id(), 0));
    EXPECT_EQ(store->otherLooseEntries(*only), (std::vector<std::shared_ptr<SidebarEntry>> { second }));
    // The vector comparison fixes the order too: the newer tab comes ahead of the older one. Asked
    // from inside a folder, both loose tabs are others.
    EXPECT_EQ(store->otherLooseEntries(*inFolder), (std::vector<std::shared_ptr<SidebarEntry>> { second, only }));

    store->moveEntry(second, SidebarDestination::pinned(0));
    // The asking tab is now pinned, and the answer is empty although the first tab is still loose.
    EXPECT_TRUE(store->otherLooseEntries(*second).empty());
}
