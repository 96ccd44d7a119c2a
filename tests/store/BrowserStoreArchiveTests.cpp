/*
 * Follows tabs into the archive and out again through BrowserStore. Idle tabs are archived by a
 * timed pass or by a command on given entries; from there they are listed, searched, restored or
 * deleted. Sidebar entries and tabs carry separate ids: windows are told entry ids, while the
 * archive is looked up by tab id. Tests compare save counts and archiveRevision() before and after
 * a call, since a call that changes nothing must move neither. The last test covers the wording of
 * the archive date on its own.
 */
#include "StoreFixture.h"

#include "store/LibraryArchivedTab.h"
#include "store/LibraryListModel.h"

using namespace tavro;
using namespace tavro::testing;
using namespace std::chrono_literals;

namespace {

class ArchiveTest : public StoreFixture {
protected:
    // Must come before space, whose initialiser reads the store: members are initialised in the
    // order they are declared.
    std::shared_ptr<BrowserStore> store = makeStore();
    Uuid space = store->spaces()[0]->id();
    // The default interval is twelve hours.
    Date cutoff = clock - 12h;

    // Adds a loose tab with a chosen last use. The entry is returned rather than the tab; use
    // tabID() or store->tab() to get from one to the other.
    std::shared_ptr<SidebarEntry> openUsedAt(const char* address, Date lastUsed, bool isPrivate = false)
    {
        auto tab = makeTab(address, isPrivate);
        tab->setLastAccessedAt(lastUsed);
        return store->addTab(tab, space);
    }

    std::vector<Uuid> archivedIDs(std::string_view query = "")
    {
        std::vector<Uuid> ids;
        for (auto& tab : store->archivedTabs(query))
            ids.push_back(tab->id());
        return ids;
    }

    // A running total, so tests compare it with a value taken earlier.
    int saves() { return store->modelContext()->saveCount(); }
};

} // namespace

TEST_F(ArchiveTest, ThePassTakesOnlyIdleLooseTabsThatNoWindowNeeds)
{
    // The limit is strict: a tab last used exactly at the cutoff stays, and one a nanosecond older
    // goes.
    auto atCutoff = openUsedAt("https://at-cutoff.example/", cutoff);
    auto idle = openUsedAt("https://idle.example/", cutoff - 1ns);
    auto idleToo = openUsedAt("https://idle-too.example/", cutoff - 48h);
    auto pinned = openUsedAt("https://pinned.example/", cutoff - 48h);
    store->moveEntry(pinned, SidebarDestination::pinned(0));
    auto inFolder = openUsedAt("https://folder.example/", cutoff - 48h);
    store->moveEntry(inFolder, SidebarDestination::folder(store->createFolder("F", space, true)->id(), 0));
    auto shown = openUsedAt("https://shown.example/", cutoff - 48h);
    auto spared = openUsedAt("https://spared.example/", cutoff - 48h);
    // Two separate ways to be spared: shown is reported by the windows, while spared is passed to
    // the pass as an argument. Both are 48 hours past the cutoff, so age alone would take them.
    windows->shownEntries = [&] { return std::set<Uuid> { shown->id() }; };
    std::vector<std::vector<Uuid>> told;
    windows->onEntriesRemoved = [&](const std::vector<Uuid>& ids) { told.push_back(ids); };
    int revision = store->archiveRevision();

    store->archiveIdleTabs(clock, { spared->id() });

    ASSERT_EQ(told.size(), 1u);
    // Both entries are told in one call. idleToo comes first; it was added after idle and has gone
    // unused for longer.
    EXPECT_EQ(told[0], (std::vector<Uuid> { idleToo->id(), idle->id() }));
    for (auto& kept : { atCutoff, pinned, inFolder, shown, spared })
        EXPECT_TRUE(store->hasEntry(*kept));
    EXPECT_FALSE(store->hasEntry(*idle));
    // An archived tab leaves the live tabs, yet the lookup below still finds it by tab id.
    EXPECT_FALSE(store->tabs().contains(idle->tabID()));
    auto archived = store->archivedTab(idle->tabID());
    ASSERT_TRUE(archived);
    EXPECT_TRUE(archived->isArchived());
    EXPECT_EQ(archived->lastAccessedAt(), clock) << "archiving dates the tab";
    EXPECT_TRUE(store->recentlyClosed().empty()) << "archived tabs are not closed tabs";
    // One step for the whole pass, although it archived two tabs.
    EXPECT_EQ(store->archiveRevision(), revision + 1);
}

TEST_F(ArchiveTest, AnIdlePrivateTabIsClosedAndLeavesNoTrace)
{
    auto secret = openUsedAt("https://secret.example/", cutoff - 1h, true);
    // Taken before the pass, while the entry still leads to its tab; the checks below need the tab
    // after the entry is gone.
    auto tab = store->tab(*secret);
    std::vector<Uuid> told;
    windows->onEntriesRemoved = [&](const std::vector<Uuid>& ids) { told = ids; };

    store->archiveIdleTabs(clock, {});
    EXPECT_EQ(told, (std::vector<Uuid> { secret->id() }));
    EXPECT_FALSE(store->hasEntry(*secret));
    // Closed, not archived: the tab has no archive mark and no row, is not held by the model
    // context and is not offered among the recently closed.
    EXPECT_FALSE(tab->isArchived());
    EXPECT_FALSE(store->isArchivedTab(*tab));
    EXPECT_FALSE(store->archivedTab(tab->id()));
    EXPECT_TRUE(store->archivedTabRows().empty());
    EXPECT_FALSE(store->modelContext()->holds(*tab));
    EXPECT_TRUE(store->recentlyClosed().empty());
}

TEST_F(ArchiveTest, NoIntervalMeansThePassNeverArchivesButTheCommandStillDoes)
{
    auto old = openUsedAt("https://old.example/", cutoff - 1000h);
    auto older = openUsedAt("https://older.example/", cutoff - 2000h);
    // Zero and negative hours both switch the pass off, however old the tab is.
    for (double hours : { 0.0, -1.0 }) {
        defaults->set("archiveAfterHours", hours);
        store->archiveIdleTabs(clock, {});
        EXPECT_TRUE(store->hasEntry(*old));
    }
    ASSERT_TRUE(store->canArchive(*older));
    // The command takes the entries it is given and does not look at the interval, which is still
    // -1 here.
    store->archiveEntries({ older }, clock);
    EXPECT_TRUE(store->archivedTab(older->tabID()));

    defaults->set("archiveAfterHours", 0.25);
    // With 0.25 taken literally the limit would be 15 minutes and this tab, 59 minutes idle, would
    // go. Raised to one hour, it stays.
    auto recent = openUsedAt("https://recent.example/", clock - 59min);
    store->archiveIdleTabs(clock, {}); // a quarter of an hour counts as one hour
    EXPECT_FALSE(store->hasEntry(*old));
    EXPECT_TRUE(store->hasEntry(*recent));
}

TEST_F(ArchiveTest, ArchivingGivenEntriesTellsAboutAllAndSavesOnce)
{
    int calls = 0;
    windows->onEntriesRemoved = [&](const std::vector<Uuid>&) { ++calls; };
    int revision = store->archiveRevision();
    int before = saves();
    // An empty list ends without a call to the windows, a save or a new revision.
    store->archiveEntries({}, clock);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(saves(), before);
    EXPECT_EQ(store->archiveRevision(), revision);

    auto gone = openUsedAt("https://gone.example/", clock);
    // This entry is closed before it is archived. Windows are still told its id, and the revision
    // still goes up by one.
    store->closeEntry(gone, false);
    std::vector<Uuid> told;
    windows->onEntriesRemoved = [&](const std::vector<Uuid>& ids) { told = ids; };
    // Leaves a save pending, so the check below can show that archiving saves at once and clears
    // it.
    store->scheduleSave();
    store->archiveEntries({ gone }, clock);
    EXPECT_EQ(told, (std::vector<Uuid> { gone->id() }));
    EXPECT_FALSE(store->hasScheduledSave()) << "saved, which takes the place of the pending save";
    EXPECT_EQ(store->archiveRevision(), revision + 1);

    auto inFolder = openUsedAt("https://f.example/", clock);
    store->moveEntry(inFolder, SidebarDestination::folder(store->createFolder("F", space, true)->id(), 0));
    auto pinned = openUsedAt("https://p.example/", clock);
    store->moveEntry(pinned, SidebarDestination::pinned(0));
    // Being in a folder, being pinned and having left the store each rule an entry out for the
    // command.
    EXPECT_FALSE(store->canArchive(*inFolder));
    EXPECT_FALSE(store->canArchive(*pinned));
    EXPECT_FALSE(store->canArchive(*gone));
}

TEST_F(ArchiveTest, ArchivedTabsAreListedNewestFirstAndSearched)
{
    auto cafe = openUsedAt("https://www.menu.example/", clock);
    // The title is spelled as UTF-8 bytes for an accented e, which the plain query "CAFE" must
    // still match, whatever its case.
    store->tab(*cafe)->setTitle("Caf\xC3\xA9 Menu");
    auto news = openUsedAt("https://news.example/", clock);
    Date made = clock;
    // A tab with no address and an empty title, to see what a row shows when there is nothing to
    // show.
    auto blank = store->addTab(std::make_shared<Tab>(Uuid::random(), std::nullopt, "", std::nullopt, made, made, false), space);
    // Archived in a different order from their dates, so the list has to sort by date: news at one
    // hour ago, cafe at two, blank at three.
    store->archiveEntries({ cafe }, clock - 2h);
    store->archiveEntries({ news }, clock - 1h);
    store->archiveEntries({ blank }, clock - 3h);

    EXPECT_EQ(archivedIDs(), (std::vector<Uuid> { news->tabID(), cafe->tabID(), blank->tabID() }));
    EXPECT_EQ(archivedIDs("CAFE"), (std::vector<Uuid> { cafe->tabID() }));
    EXPECT_EQ(archivedIDs("menu www"), (std::vector<Uuid> { cafe->tabID() })) << "the query searches the host as it is";
    // All words of a query must match: "news" is found, "nothing" is not, so the tab is left out.
    EXPECT_EQ(archivedIDs("news nothing"), (std::vector<Uuid> {}));

    int fetches = store->libraryFetchCount();
    auto rows = store->archivedTabRows();
    // One fetch serves all three rows; a fetch per row would raise the count by three.
    EXPECT_EQ(store->libraryFetchCount(), fetches + 1);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].host, "menu.example");
    EXPECT_EQ(rows[1].title, "Caf\xC3\xA9 Menu");
    EXPECT_EQ(rows[1].archivedAt, clock - 2h);
    EXPECT_EQ(rows[2].host, "");
    EXPECT_EQ(rows[2].title, "New Tab");

    auto model = store->archivedTabListModel();
    EXPECT_EQ(model->rows(), rows);
    // The newest tab, which is the first row, starts out highlighted. After the filter removes it,
    // the highlight must move to the row that is left.
    EXPECT_EQ(model->highlighted(), news->tabID());
    EXPECT_EQ(model->loadedRevision(), store->archiveRevision());
    // One word comes from the title and the other from the host, so a match may be spread over
    // both.
    model->setQuery("cafe MENU.example");
    model->refilter(true);
    ASSERT_EQ(model->rows().size(), 1u);
    EXPECT_EQ(model->matchCount(), 1u);
    EXPECT_EQ(model->highlighted(), cafe->tabID());
}

TEST_F(ArchiveTest, RestoringPutsTheTabBackOnTopOfItsSpace)
{
    auto loose = openUsedAt("https://loose.example/", clock);
    auto entry = openUsedAt("https://restored.example/", cutoff - 1h);
    auto tab = store->tab(*entry);
    tab->setInteractionState(Bytes { 7 });
    store->archiveIdleTabs(clock, {});
    ASSERT_TRUE(store->isArchivedTab(*tab));
    // Puts a user name and password into the archived address; restoring must strip them, as the
    // check on url() shows.
    tab->setURL(url("https://me:pw@restored.example/"));

    // A space the store does not know is refused, and the tab must stay archived rather than be
    // lost between the two.
    EXPECT_FALSE(store->restoreArchivedTab(tab, Uuid::random()));
    EXPECT_TRUE(store->isArchivedTab(*tab));

    // Moves time on, so the date set by restoring can be told from the one set by archiving.
    clock += 1h;
    int revision = store->archiveRevision();
    auto restored = store->restoreArchivedTab(tab, space);
    ASSERT_TRUE(restored);
    EXPECT_EQ(store->looseEntries(space).front(), restored);
    EXPECT_EQ(restored->tabID(), tab->id());
    EXPECT_FALSE(tab->isArchived());
    EXPECT_EQ(tab->lastAccessedAt(), clock);
    EXPECT_EQ(tab->url(), url("https://restored.example/"));
    EXPECT_EQ(tab->interactionState(), Bytes { 7 });
    EXPECT_EQ(store->archiveRevision(), revision + 1);
    EXPECT_FALSE(store->restoreArchivedTab(tab, space)) << "no longer archived";

    // The tab was idle before it was archived. Restoring dated it to the present clock, so it is
    // within the interval again.
    store->archiveIdleTabs(clock, {});
    EXPECT_TRUE(store->hasEntry(*restored)) << "the next pass leaves it";
}

TEST_F(ArchiveTest, DeletingArchivedTabsIsForGood)
{
    int before = saves();
    int revision = store->archiveRevision();
    // Nothing is archived yet, so this must neither save nor change the revision.
    store->deleteAllArchivedTabs();
    EXPECT_EQ(saves(), before);
    EXPECT_EQ(store->archiveRevision(), revision);

    auto one = openUsedAt("https://one.example/", clock);
    auto two = openUsedAt("https://two.example/", clock);
    auto three = openUsedAt("https://three.example/", clock);
    store->archiveEntries({ one, two, three }, clock);
    auto first = store->archivedTab(one->tabID());
    store->deleteArchivedTab(first);
    EXPECT_FALSE(store->archivedTab(one->tabID()));
    EXPECT_EQ(archivedIDs().size(), 2u);

    revision = store->archiveRevision();
    before = saves();
    store->deleteAllArchivedTabs();
    EXPECT_TRUE(archivedIDs().empty());
    // The two remaining tabs go in a single save and a single revision step.
    EXPECT_EQ(saves(), before + 1);
    EXPECT_EQ(store->archiveRevision(), revision + 1);
    // Asks the model context itself, to show that the records are gone and not merely left out of
    // the archive list.
    EXPECT_TRUE(store->modelContext()->fetchTabs().items.empty());
}

TEST_F(ArchiveTest, AfterAFailedLaunchReadTheArchiveRefusesToAct)
{
    auto entry = openUsedAt("https://archived.example/", clock);
    openUsedAt("https://idle.example/", cutoff - 1h);
    store->archiveEntries({ entry }, clock);

    // The failure is on just while the second store is built. It concerns bookmarks, yet it marks
    // the whole launch read as failed and so blocks changes to the archive.
    container->mainContext()->setFetchFailureForTesting(ModelKind::bookmark);
    auto failed = makeStore();
    // Cleared before the calls below, so their refusal comes from the store's failed state and not
    // from another failing fetch.
    container->mainContext()->setFetchFailureForTesting(std::nullopt);
    ASSERT_TRUE(failed->launchReadFailed());

    auto tab = failed->archivedTab(entry->tabID());
    ASSERT_TRUE(tab) << "reading still works";
    EXPECT_FALSE(failed->restoreArchivedTab(tab, failed->spaces()[0]->id()));
    failed->deleteArchivedTab(tab);
    failed->deleteAllArchivedTabs();
    // The tab is still there after both deletions, so neither took effect.
    EXPECT_TRUE(failed->archivedTab(entry->tabID()));
    size_t entries = failed->allEntries().size();
    failed->archiveIdleTabs(clock, {});
    EXPECT_EQ(failed->allEntries().size(), entries);
    // A fresh store starts at revision 0, and none of the refused calls moved it.
    EXPECT_EQ(failed->archiveRevision(), 0);
}

TEST(ArchivedDateText, SaysHowLongAgoInWords)
{
    using namespace std::chrono;
    // A fixed moment in place of the real clock, so the ages below are exact.
    Date now = Date(seconds(1'800'000'000));
    // Rows sit at the edges of the wording: 59 seconds is still "just now" and 60 is a minute. A
    // negative age, a date five minutes ahead of now, also reads as "just now". Two hours and five
    // minutes rounds down to "2 hours", 24 hours becomes "yesterday", and seven days becomes "last
    // week" rather than a count of days.
    struct Row {
        Duration ago;
        const char* expected;
    } rows[] = {
        { -5min, "archived just now" },
        { 0s, "archived just now" },
        { 59s, "archived just now" },
        { 60s, "archived 1 minute ago" },
        { 2h + 5min, "archived 2 hours ago" },
        { 24h, "archived yesterday" },
        { 72h, "archived 3 days ago" },
        { 7 * 24h, "archived last week" },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.expected);
        EXPECT_EQ(archivedDateText(now - row.ago, now), row.expected);
    }
}
