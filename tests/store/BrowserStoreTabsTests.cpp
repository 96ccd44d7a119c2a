#include "StoreFixture.h"
#include <fmt/format.h>

using namespace tavro;
using namespace tavro::testing;

namespace {

class TabsTest : public StoreFixture {
protected:
    std::shared_ptr<BrowserStore> store = makeStore();
    Uuid space = store->spaces()[0]->id();

    std::vector<std::string> hostsOf(const std::vector<std::shared_ptr<SidebarEntry>>& entries)
    {
        std::vector<std::string> hosts;
        for (auto& entry : entries)
            hosts.push_back(store->tab(*entry)->url() ? *store->tab(*entry)->url()->host() : "-");
        return hosts;
    }
};

} // namespace

TEST_F(TabsTest, NewTabsGoToTheTopOfTheLooseTabsUnlessAnchored)
{
    auto a = store->openNewTab(url("https://a.example/"), space);
    auto b = store->openNewTab(url("https://b.example/"), space);
    auto c = store->openNewTab(url("https://c.example/"), space, a);
    EXPECT_EQ(hostsOf(store->looseEntries(space)), (std::vector<std::string> { "b.example", "a.example", "c.example" }));

    // An anchor in another space, a pinned one or a closed one give the top.
    a->setIsPinned(true);
    auto d = store->openNewTab(url("https://d.example/"), space, a);
    auto other = Uuid::random();
    auto e = store->openNewTab(url("https://e.example/"), space, store->openNewTab(url("https://x.example/"), other));
    store->closeEntry(b, true);
    auto f = store->openNewTab(url("https://f.example/"), space, b);
    EXPECT_EQ(hostsOf(store->looseEntries(space)),
        (std::vector<std::string> { "f.example", "e.example", "d.example", "c.example" }));
}

TEST_F(TabsTest, ClosingAPinnedEntryResetsItInPlace)
{
    auto entry = store->openNewTab(url("https://wandered.example/deep"), space);
    entry->setIsPinned(true);
    entry->setHomeURL(url("https://home.example/"));
    auto tab = store->tab(*entry);
    tab->setTitle("Somewhere");
    tab->setInteractionState(Bytes { 1 });
    std::vector<Uuid> removed;
    windows->onEntriesRemoved = [&](const std::vector<Uuid>& ids) { removed = ids; };

    store->closeEntry(entry, true);
    EXPECT_TRUE(store->hasEntry(*entry));
    EXPECT_EQ(tab->url()->string(), "https://home.example/");
    EXPECT_EQ(tab->title(), "");
    EXPECT_FALSE(tab->interactionState());
    EXPECT_TRUE(store->recentlyClosed().empty());
    EXPECT_TRUE(removed.empty());
}

TEST_F(TabsTest, ClosingRemembersAtMostOneHundredTabsAndReopensTheNewestFirst)
{
    for (int i = 0; i < 101; ++i) {
        auto entry = store->openNewTab(url(fmt::format("https://site{}.example/", i).c_str()), space);
        store->closeEntry(entry, true);
    }
    ASSERT_EQ(store->recentlyClosed().size(), 100u);
    EXPECT_EQ(store->recentlyClosed().front().url.string(), "https://site1.example/");
    EXPECT_TRUE(store->allEntries().empty());
    EXPECT_TRUE(store->tabs().empty());

    auto reopened = store->reopenClosedTab();
    ASSERT_TRUE(reopened);
    EXPECT_EQ(store->tab(*reopened)->url()->string(), "https://site100.example/");
    EXPECT_EQ(store->recentlyClosed().size(), 99u);
}

TEST_F(TabsTest, PrivateTabsAndEmptyTabsLeaveNoRecord)
{
    auto hidden = store->addTab(makeTab("https://private.example/", true), space);
    store->closeEntry(hidden, true);
    auto empty = store->addTab(std::make_shared<Tab>(Uuid::random(), std::nullopt, "New Tab", std::nullopt, clock, clock, false), space);
    store->closeEntry(empty, true);
    EXPECT_TRUE(store->recentlyClosed().empty());
    EXPECT_TRUE(store->allEntries().empty());

    EXPECT_FALSE(store->reopenClosedTab());
}

TEST_F(TabsTest, ClosingSeveralTellsTheWindowsOnceAndSavesOnce)
{
    auto a = store->openNewTab(url("https://a.example/"), space);
    auto b = store->openNewTab(url("https://b.example/"), space);
    auto pinned = store->openNewTab(url("https://p.example/"), space);
    pinned->setIsPinned(true);
    int calls = 0;
    std::vector<Uuid> told;
    windows->onEntriesRemoved = [&](const std::vector<Uuid>& ids) {
        ++calls;
        told = ids;
    };

    int saves = store->modelContext()->saveCount();
    store->closeEntries({ pinned });
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(store->modelContext()->saveCount(), saves);

    store->closeEntries({ b, pinned, a });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(told, (std::vector<Uuid> { b->id(), a->id() }));
    EXPECT_EQ(store->modelContext()->saveCount(), saves + 1);
    EXPECT_EQ(store->allEntries().size(), 1u);
    EXPECT_EQ(store->recentlyClosed().back().url.string(), "https://a.example/");
}

TEST_F(TabsTest, ObserversHearOfRealChangesOnlyButAlwaysOfTheClosedList)
{
    int spacesTold = 0, closedTold = 0;
    auto a = store->spacesChanged.connect([&] { ++spacesTold; });
    auto b = store->recentlyClosedChanged.connect([&] { ++closedTold; });
    store->resort();
    EXPECT_EQ(spacesTold, 0);
    store->reopenClosedTab(); // nothing to reopen, yet the list was assigned
    EXPECT_EQ(closedTold, 1);
}
