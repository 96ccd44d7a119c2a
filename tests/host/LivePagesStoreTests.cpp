// The store's operations where the live pages take part: a tab opened with a
// load kept until it is shown, a pinned tab sent home, and archiving around
// live pages and their pop-ups.
#include "LivePagesFixture.h"

#include "store/SpaceTheme.h"

using namespace tavro;
using namespace tavro::testing;
using namespace std::chrono_literals;

namespace {

class ArchiveTest : public LivePagesFixture {
protected:
    std::shared_ptr<BrowserStore> store = makeStore();
    std::shared_ptr<LivePages> pages = makeLivePages(store);
    Uuid space = store->spaces()[0]->id();
    // The default interval is twelve hours.
    Date cutoff = clock - 12h;

    std::shared_ptr<SidebarEntry> openUsedAt(const char* address, Date lastUsed, bool isPrivate = false)
    {
        auto tab = makeTab(address, isPrivate);
        tab->setLastAccessedAt(lastUsed);
        return store->addTab(tab, space);
    }
};

class TabsTest : public LivePagesFixture {
protected:
    std::shared_ptr<BrowserStore> store = makeStore();
    std::shared_ptr<LivePages> pages = makeLivePages(store);
    Uuid space = store->spaces()[0]->id();
};

class ArrangingTest : public LivePagesFixture {
protected:
    std::shared_ptr<BrowserStore> store = makeStore();
    std::shared_ptr<LivePages> pages = makeLivePages(store);
    Uuid space = store->spaces()[0]->id();

    bool isStored(const Uuid& tabID)
    {
        auto stored = store->modelContext()->fetchTabs();
        return std::any_of(stored.items.begin(), stored.items.end(), [&](auto& tab) { return tab->id() == tabID; });
    }
};

} // namespace

TEST_F(ArchiveTest, ATabWithAnAttachedPopupIsSparedAndALiveOneKeepsItsPage)
{
    auto opener = openUsedAt("https://opener.example/", cutoff - 1h);
    auto live = openUsedAt("https://live.example/", cutoff - 1h);
    auto openerSession = pages->session(*opener);
    auto liveSession = pages->session(*live);
    auto popup = PageSession::make(makeTab("https://popup.example/"), {});
    windows->shownEntries = [&] { return std::set<Uuid> { opener->id() }; };
    ASSERT_TRUE(pages->attachPopup(*openerSession, popup, std::nullopt));
    windows->shownEntries = [] { return std::set<Uuid>(); };

    store->archiveIdleTabs(clock, {});
    EXPECT_TRUE(store->hasEntry(*opener));
    EXPECT_FALSE(store->hasEntry(*live));
    EXPECT_FALSE(pages->sessions().contains(live->tabID())) << "archiving ends the live page";
    EXPECT_TRUE(store->archivedTab(live->tabID()));
}

TEST_F(TabsTest, RefusedAddressesNeverBecomeTabs)
{
    for (const char* address : { "about:blank", "data:text/html,hi", "file:///etc/passwd", "https:///nohost" }) {
        SCOPED_TRACE(address);
        auto parsed = Url::parse(address);
        if (!parsed)
            continue;
        auto entry = pages->openNewTab(*parsed, space, nullptr, DownloadAsker::person());
        EXPECT_FALSE(store->hasEntry(*entry));
        EXPECT_TRUE(store->allEntries().empty());
        EXPECT_TRUE(pages->pendingLoads().empty());
    }
    auto entry = pages->openNewTab(url("https://me:pw@site.example/a?b#c"), space, nullptr, DownloadAsker::person());
    EXPECT_EQ(store->tab(*entry)->url()->string(), "https://site.example/a?b#c");
    EXPECT_EQ(store->tab(*entry)->title(), "New Tab");
    EXPECT_EQ(pages->pendingLoads().at(entry->tabID()).url.string(), "https://site.example/a?b#c");
}

TEST_F(ArrangingTest, ADroppedLinkOpensAtItsDestination)
{
    auto other = store->createSpace("Other", SpaceTheme::standard(), "book");

    auto pinned = pages->openNewTabAt(url("https://me:secret@site.example/page"), SidebarDestination::pinned(0),
        DownloadAsker::person());
    ASSERT_TRUE(store->hasEntry(*pinned));
    EXPECT_TRUE(pinned->isPinned());
    EXPECT_EQ(pinned->homeURL(), url("https://site.example/page"));
    EXPECT_EQ(pages->pendingLoads().at(pinned->tabID()).asker, DownloadAsker::person());

    auto loose = store->openNewTabAt(url("https://loose.example/"), SidebarDestination::loose(other->id(), 0));
    EXPECT_EQ(loose->spaceID(), other->id());

    // A folder deleted during the drag leaves the tab loose in the first space.
    auto folder = store->createFolder("Gone", other->id(), true);
    store->deleteFolder(folder);
    auto orphan = store->openNewTabAt(url("https://orphan.example/"), SidebarDestination::folder(folder->id(), 0));
    EXPECT_TRUE(store->hasEntry(*orphan));
    EXPECT_EQ(orphan->spaceID(), space);
    EXPECT_FALSE(orphan->folderID());

    size_t count = store->allEntries().size();
    for (auto address : { Url::parse("data:text/plain,hi"), std::optional<Url>() }) {
        auto refused = store->openNewTabAt(address, SidebarDestination::pinned(0));
        EXPECT_FALSE(store->hasEntry(*refused));
    }
    EXPECT_EQ(store->allEntries().size(), count);
}

TEST_F(ArrangingTest, ADuplicateFollowsItsSourceWithItsTitleStateAndPrivacy)
{
    auto folder = store->createFolder("Folder", space, true);
    auto source = store->openNewTab(url("https://me:pw@site.example/a"), space);
    auto after = store->openNewTab(url("https://after.example/"), space);
    store->moveEntry(source, SidebarDestination::folder(folder->id(), 0));
    store->moveEntry(after, SidebarDestination::folder(folder->id(), 1));
    auto sourceTab = store->tab(*source);
    sourceTab->setURL(url("https://me:pw@site.example/b"));
    sourceTab->setTitle("Source");
    sourceTab->setInteractionState(Bytes { 1, 2, 3 });

    auto copy = store->duplicateEntry(source);
    ASSERT_TRUE(copy);
    EXPECT_EQ(store->entriesInFolder(folder->id()), (std::vector<std::shared_ptr<SidebarEntry>> { source, copy, after }));
    auto copyTab = store->tab(*copy);
    EXPECT_NE(copyTab->id(), sourceTab->id());
    EXPECT_EQ(copyTab->url(), url("https://site.example/b"));
    EXPECT_EQ(copyTab->title(), "Source");
    EXPECT_EQ(copyTab->interactionState(), (Bytes { 1, 2, 3 }));
    EXPECT_FALSE(copyTab->isPrivate());
    EXPECT_TRUE(pages->pendingLoads().empty());
    EXPECT_TRUE(isStored(copyTab->id()));

    // A private copy is private from the start, so nothing of it reaches the store.
    auto privateSource = store->addTab(makeTab("https://secret.example/", true), space);
    auto privateCopy = store->duplicateEntry(privateSource);
    ASSERT_TRUE(privateCopy);
    EXPECT_TRUE(store->tab(*privateCopy)->isPrivate());
    EXPECT_EQ(store->tab(*privateCopy)->title(), "Example");
    EXPECT_FALSE(isStored(privateCopy->tabID()));
    auto storedEntries = store->modelContext()->fetchEntries().items;
    EXPECT_TRUE(std::none_of(storedEntries.begin(), storedEntries.end(),
        [&](auto& entry) { return entry->tabID() == privateCopy->tabID(); }));
}

TEST_F(ArrangingTest, APinnedTabCanBeResetOnlyAfterItWandered)
{
    auto entry = store->openNewTab(url("https://home.example/"), space);
    EXPECT_FALSE(store->canResetToPinnedAddress(*entry)) << "not pinned";
    store->moveEntry(entry, SidebarDestination::pinned(0));
    EXPECT_FALSE(store->canResetToPinnedAddress(*entry)) << "still at its pinned address";
    store->tab(*entry)->setURL(url("https://away.example/"));
    EXPECT_TRUE(store->canResetToPinnedAddress(*entry));
    store->tab(*entry)->setURL(std::nullopt);
    EXPECT_TRUE(store->canResetToPinnedAddress(*entry)) << "no address differs from the pinned one";

    // Sent back as the person's own load (kept for later while no window is open).
    store->setIsHibernating(true);
    pages->resetToPinnedAddress(*entry);
    EXPECT_EQ(pages->pendingLoads().at(entry->tabID()),
        (LivePages::PendingLoad { url("https://home.example/"), DownloadAsker::person(), std::nullopt }));
    EXPECT_FALSE(store->canResetToPinnedAddress(*entry));

    entry->setHomeURL(std::nullopt);
    store->tab(*entry)->setURL(url("https://away.example/"));
    EXPECT_FALSE(store->canResetToPinnedAddress(*entry)) << "no pinned address";
    auto lookalike = std::make_shared<SidebarEntry>(Uuid::random(), entry->tabID(), true, std::nullopt, std::nullopt, 0,
        url("https://home.example/"));
    EXPECT_FALSE(store->canResetToPinnedAddress(*lookalike)) << "not held";
}
