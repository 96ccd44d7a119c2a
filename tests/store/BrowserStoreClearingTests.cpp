/*
 * Checks the clearing of history and website data over a time range: where each range starts, what
 * goes and what stays, and what happens when a save or the engine fails. The clear works in a
 * fixed order that the tests rely on: save what is pending, delete and save the store's part, tell
 * the listeners, and only then ask the engine. Two doubles stand in for the engine and the live
 * pages, recording requests and giving preset answers. Every result is read back through the
 * store, its revisions and those doubles.
 */
#include "StoreFixture.h"

#include "store/Calendar.h"
#include "store/ClearRange.h"
#include "store/LibraryVisit.h"
#include "store/WebsiteDataClearing.h"

using namespace tavro;
using namespace tavro::testing;
using namespace std::chrono_literals;

namespace {

// The engine as the store sees it: records each removal and answers as told.
struct WebsiteDataDouble final : WebsiteDataClearing {
    std::vector<Date> removals;
    // One list for each removal, at the same position as its date above.
    std::vector<std::vector<std::string>> visitedHosts;
    bool answer = true;
    // Runs in the middle of the removal, which lets a test look at the store at the moment the
    // engine is asked.
    std::function<void()> onRemove;

    Task<bool> removeData(Date since, std::vector<std::string> hosts) override
    {
        removals.push_back(since);
        visitedHosts.push_back(std::move(hosts));
        if (onRemove)
            onRemove();
        co_return answer;
    }
};

// The live pages: the tabs the test names have a web view.
struct TabPagesDouble final : TabPages {
    // Decides which tabs keep their saved state in a clear of all time: those listed here count as
    // loaded.
    std::set<Uuid> withWebView;
    bool isCapturing(const Uuid&) const override { return false; }
    bool hasPopup(const Uuid&) const override { return false; }
    bool hasWebView(const Uuid& tabID) const override { return withWebView.contains(tabID); }
    void saveInteractionState(const Uuid&) override { }
    void resetTab(const Uuid&) override { }
    void forgetTab(const Uuid&) override { }
    void letGoOfWebViews() override { }
    void saveStatesForQuit() override { }
};

Calendar utc()
{
    // The lookup by name can come back empty, so it is dereferenced; UTC has to be known for these
    // tests to run.
    return *Calendar::inTimeZone("UTC");
}

// 2027-01-15 10:30:00 UTC.
const Date tenThirty = Date(std::chrono::seconds(1'800'009'000));

class ClearingTest : public StoreFixture {
protected:
    std::shared_ptr<BrowserStore> store = makeStore();
    Uuid space = store->spaces()[0]->id();
    std::shared_ptr<WebsiteDataDouble> websiteData = std::make_shared<WebsiteDataDouble>();
    std::shared_ptr<TabPagesDouble> pages = std::make_shared<TabPagesDouble>();
    int iconClears = 0;
    int clearedCallbacks = 0;

    // The members above are already built when this runs, so the store exists before the clock is
    // set; the times the tests use are all relative to the value set here.
    void SetUp() override
    {
        clock = tenThirty;
        store->setWebsiteData(websiteData);
        store->setTabPages(pages);
        store->setForgetIcons([this] { ++iconClears; });
        store->browsingDataCleared.connect([this] { ++clearedCallbacks; });
    }

    // Only inserts the entry and leaves it pending. Tests that need it stored call save
    // themselves, and the difference decides which save fails in the failure tests.
    std::shared_ptr<HistoryEntry> visit(const char* address, Date when)
    {
        auto entry = std::make_shared<HistoryEntry>(url(address), "Page", when);
        store->modelContext()->insert(entry);
        return entry;
    }

    std::vector<Date> visitTimes()
    {
        std::vector<Date> times;
        // The limit is far above what any test here inserts, so the list is complete.
        for (auto& row : store->visitRows(1000))
            times.push_back(row.visitedAt);
        return times;
    }

    // The clear runs to its end within the call: the doubles never suspend.
    std::optional<ClearResult> clear(ClearRange range, BrowserStore* on = nullptr)
    {
        // Stays empty if the task does not finish within the call, and an empty answer equals none
        // of the expected results, so the test would fail.
        std::optional<ClearResult> answer;
        auto target = on ? on : store.get();
        spawn([&, target]() -> Task<void> { answer = co_await target->clearHistoryAndWebsiteData(range, clock, utc()); });
        return answer;
    }

    // An archived tab, a closed tab and an open tab with a saved state.
    struct Others {
        std::shared_ptr<Tab> archived;
        std::shared_ptr<SidebarEntry> open;
    };
    Others seedOthers()
    {
        auto archived = store->addTab(makeTab("https://archived.example/"), space);
        // Taken before archiving, while the entry still leads to its tab; the tests later ask
        // about the archived tab itself.
        auto archivedTab = store->tab(*archived);
        store->archiveEntries({ archived }, clock);
        // Closed in the way that lets it be reopened: the tests count on finding exactly one
        // recently closed tab afterwards.
        store->closeEntry(store->addTab(makeTab("https://closed.example/"), space), true);
        auto open = store->addTab(makeTab("https://open.example/"), space);
        store->tab(*open)->setInteractionState(Bytes { 1, 2, 3 });
        // Leaves nothing pending, visits inserted earlier included, so later checks for unsaved
        // changes see only what the clear did.
        store->save();
        return { archivedTab, open };
    }
};

} // namespace

TEST(ClearRangeTest, StartDates)
{
    // A zone with a clock change shows that the start is found by calendar days and not by
    // subtracting multiples of 24 hours.
    auto berlin = *Calendar::inTimeZone("Europe/Berlin");
    // 2027-03-29 10:00 in Berlin (summer time since the 28th, so yesterday had 23 hours).
    Date afterChange = Date(std::chrono::seconds(1'806'278'400 + 8 * 3600));
    struct Case {
        ClearRange range;
        Date now;
        // Held by reference, so the calendars must be named variables that outlive the rows.
        const Calendar& calendar;
        std::optional<Date> start;
    };
    auto calendar = utc();
    // From 10:30, today goes back 10 h 30 min to midnight, and two days go back another 24 h, 34 h
    // 30 min in all. The last hour ignores the calendar, and all time has no start.
    Case cases[] = {
        { ClearRange::lastHour, tenThirty, calendar, tenThirty - 1h },
        { ClearRange::today, tenThirty, calendar, tenThirty - 10h - 30min },
        { ClearRange::lastTwoDays, tenThirty, calendar, tenThirty - 34h - 30min },
        { ClearRange::allTime, tenThirty, calendar, std::nullopt },
        // Midnight of the 28th in Berlin is 23:00 UTC of the 27th, 25 hours before midnight UTC of the 29th.
        { ClearRange::lastTwoDays, afterChange, berlin, Date(std::chrono::seconds(1'806'278'400 - 25 * 3600)) },
    };
    for (auto& c : cases) {
        EXPECT_EQ(startDate(c.range, c.now, c.calendar), c.start) << rawValue(c.range);
    }
    // Each range must survive the trip through its raw value, and an unknown value must give
    // nothing instead of some default range.
    for (auto range : allClearRanges)
        EXPECT_EQ(clearRangeFromRawValue(rawValue(range)), range);
    EXPECT_FALSE(clearRangeFromRawValue("lastWeek"));
}

TEST_F(ClearingTest, ARangeClearsItsVisitsAndWebsiteDataOnly)
{
    // Lies exactly on the start of the range, while the oldest visit below misses it by one
    // second; the pair pins down that the start is included.
    visit("https://edge.example/", tenThirty - 1h);
    visit("https://recent.example/", tenThirty - 1min);
    // The same site as above with a capital letter, so the host list shows whether hosts are
    // compared in one case.
    visit("https://Recent.example/other", tenThirty - 2min);
    visit("http://127.0.0.1:8080/", tenThirty - 3min);
    visit("https://older.example/", tenThirty - 1h - 1s);
    auto others = seedOthers();
    auto historyRevision = store->historyRevision();
    auto archiveRevision = store->archiveRevision();

    EXPECT_EQ(clear(ClearRange::lastHour), ClearResult::cleared);

    EXPECT_EQ(visitTimes(), std::vector<Date> { tenThirty - 1h - 1s }) << "a visit at the range's start goes";
    // The engine gets the same start as the store, so both sides clear the same hour.
    EXPECT_EQ(websiteData->removals, std::vector<Date> { tenThirty - 1h });
    // The sites of the cleared visits lose their cookies, each named once;
    // the site visited only before the range keeps them.
    EXPECT_EQ(websiteData->visitedHosts,
        (std::vector<std::vector<std::string>> { { "127.0.0.1", "edge.example", "recent.example" } }));
    // Four visits went, but the revision moves once for the whole clear.
    EXPECT_EQ(store->historyRevision(), historyRevision + 1);
    EXPECT_EQ(store->archiveRevision(), archiveRevision);
    EXPECT_EQ(clearedCallbacks, 1);
    EXPECT_TRUE(store->isArchivedTab(*others.archived));
    // This and the next checks cover what only a clear of all time touches: archived tabs,
    // recently closed tabs, icons and saved page states.
    EXPECT_EQ(store->recentlyClosed().size(), 1u);
    EXPECT_EQ(iconClears, 0);
    EXPECT_EQ(store->tab(*others.open)->interactionState(), (Bytes { 1, 2, 3 }));
    EXPECT_FALSE(store->modelContext()->hasChanges()) << "the deletions are saved";
}

TEST_F(ClearingTest, AnEmptyRangeStillAnswersAndCounts)
{
    // At 10:30 the day before, so ten and a half hours too early for a range that starts at
    // midnight.
    visit("https://yesterday.example/", tenThirty - 24h);
    store->save();
    auto historyRevision = store->historyRevision();
    auto archiveRevision = store->archiveRevision();

    EXPECT_EQ(clear(ClearRange::today), ClearResult::cleared);

    EXPECT_EQ(visitTimes().size(), 1u);
    // Moves although no visit went: a finished clear counts as a change of the history in itself.
    EXPECT_EQ(store->historyRevision(), historyRevision + 1);
    EXPECT_EQ(store->archiveRevision(), archiveRevision) << "no archived tab went";
}

TEST_F(ClearingTest, AllTimeClearsEverythingButOpenTabsAndBookmarks)
{
    visit("https://old.example/", tenThirty - 400 * 24h);
    visit("https://new.example/", tenThirty);
    store->toggleBookmark(url("https://kept.example/"), "Kept");
    auto others = seedOthers();
    auto loaded = store->addTab(makeTab("https://loaded.example/"), space);
    store->tab(*loaded)->setInteractionState(Bytes { 9 });
    // Makes this tab count as loaded; it differs from the other open tab in nothing else that
    // matters for its saved state.
    pages->withWebView.insert(loaded->tabID());
    store->save();
    auto archiveRevision = store->archiveRevision();
    // The store's part is saved and told before the engine is asked.
    bool storeDoneFirst = false;
    // Looked at from inside the engine's removal, because after the clear the order of the steps
    // could no longer be told. The flag starts as false, so it also fails if the engine is never
    // asked.
    websiteData->onRemove = [&] { storeDoneFirst = visitTimes().empty() && clearedCallbacks == 1 && iconClears == 1; };

    EXPECT_EQ(clear(ClearRange::allTime), ClearResult::cleared);

    EXPECT_TRUE(visitTimes().empty());
    EXPECT_TRUE(store->archivedTabs("").empty());
    EXPECT_EQ(store->archiveRevision(), archiveRevision + 1);
    EXPECT_TRUE(store->recentlyClosed().empty());
    EXPECT_EQ(iconClears, 1);
    // All time has no start date, and the engine is given a default Date in its place.
    EXPECT_EQ(websiteData->removals, std::vector<Date> { Date {} });
    EXPECT_TRUE(storeDoneFirst);
    EXPECT_FALSE(store->tab(*others.open)->interactionState()) << "a tab without a web view forgets its state";
    EXPECT_EQ(store->tab(*loaded)->interactionState(), Bytes { 9 }) << "a loaded tab keeps it";
    EXPECT_TRUE(store->hasEntry(*others.open));
    EXPECT_TRUE(store->bookmarkForAddress(url("https://kept.example/")));
    EXPECT_FALSE(store->modelContext()->hasChanges());
}

TEST_F(ClearingTest, AFailedEngineClearLeavesTheStoresPartDoneAndSaysSo)
{
    visit("https://recent.example/", tenThirty - 1min);
    store->save();
    // Only the engine reports failure; the store's own saves pass, which separates this result
    // from the one where nothing was removed.
    websiteData->answer = false;

    EXPECT_EQ(clear(ClearRange::lastHour), ClearResult::websiteDataLeft);
    EXPECT_TRUE(visitTimes().empty()) << "the store's part stays done";
}

TEST_F(ClearingTest, AFailedFirstSaveChangesNothing)
{
    visit("https://recent.example/", tenThirty - 1min);
    store->save();
    // Left pending on purpose: the first save then has something to write and fails, before any
    // deletion has been made.
    visit("https://unsaved.example/", tenThirty);
    store->modelContext()->setSaveFailureForTesting(true);
    auto revision = store->historyRevision();

    EXPECT_EQ(clear(ClearRange::allTime), ClearResult::nothingRemoved);

    // The unsaved visit is still there as well, so giving up does not throw away pending changes.
    EXPECT_EQ(visitTimes().size(), 2u);
    EXPECT_EQ(store->historyRevision(), revision);
    // An engine clear cannot be taken back, so it must not be asked for when the store's part
    // failed.
    EXPECT_TRUE(websiteData->removals.empty());
    EXPECT_EQ(clearedCallbacks, 0);
}

TEST_F(ClearingTest, AFailedSecondSaveRollsTheClearBackInMemory)
{
    visit("https://old.example/", tenThirty - 48h);
    visit("https://recent.example/", tenThirty - 1min);
    auto others = seedOthers();
    auto revision = store->historyRevision();
    auto archiveRevision = store->archiveRevision();
    // Counts the announcements of changed kinds, since the rollback replaces objects that readers
    // may have copied from.
    int kindChanges = 0;
    store->modelContext()->kindChanged.connect([&](ModelKind) { ++kindChanges; });
    // Nothing is pending, so the first save passes and the second fails.
    store->modelContext()->setSaveFailureForTesting(true);

    EXPECT_EQ(clear(ClearRange::allTime), ClearResult::nothingRemoved);

    EXPECT_EQ(visitTimes().size(), 2u);
    // Archived tab, saved state and recently closed tab are each checked, because the clear had
    // changed all of them before its save failed.
    EXPECT_TRUE(store->isArchivedTab(*others.archived));
    EXPECT_EQ(store->archivedTabs("").size(), 1u);
    EXPECT_EQ(store->tab(*others.open)->interactionState(), (Bytes { 1, 2, 3 })) << "read again from the store";
    EXPECT_EQ(store->recentlyClosed().size(), 1u);
    EXPECT_EQ(iconClears, 0);
    EXPECT_TRUE(websiteData->removals.empty());
    EXPECT_EQ(store->historyRevision(), revision);
    EXPECT_EQ(store->archiveRevision(), archiveRevision);
    EXPECT_EQ(clearedCallbacks, 0);
    EXPECT_FALSE(store->modelContext()->hasChanges()) << "no deletion waits for the next save";
    EXPECT_GT(kindChanges, 0) << "readers that keep copies read again";

    // The next save writes nothing of the rolled-back clear.
    store->modelContext()->setSaveFailureForTesting(false);
    // Gives the next save something to write; if a deletion were still waiting, it would be
    // written along with this title.
    store->tab(*others.open)->setTitle("Changed");
    EXPECT_TRUE(store->save());
    // A store made afresh reads the visits and archived tabs for itself, so it would show a
    // deletion that had slipped through.
    auto reopened = makeStore();
    EXPECT_EQ(reopened->visitRows(10).size(), 2u);
    EXPECT_EQ(reopened->archivedTabs("").size(), 1u);
}

TEST_F(ClearingTest, AfterAFailedLaunchReadNothingIsCleared)
{
    visit("https://recent.example/", tenThirty - 1min);
    store->save();
    // Failing to read one kind is enough to mark the whole launch read as failed, even though the
    // visits themselves could be read.
    container->mainContext()->setFetchFailureForTesting(ModelKind::bookmark);
    auto failed = makeStore();
    container->mainContext()->setFetchFailureForTesting(std::nullopt);
    ASSERT_TRUE(failed->launchReadFailed());
    // SetUp connected only the fixture's own store, so this one needs the double too; otherwise
    // the check that no removal was asked for would prove nothing.
    failed->setWebsiteData(websiteData);

    for (auto range : allClearRanges)
        EXPECT_EQ(clear(range, failed.get()), ClearResult::nothingRemoved) << rawValue(range);
    // Read through the fixture's store, whose launch succeeded, so it shows what is really left.
    EXPECT_EQ(visitTimes().size(), 1u);
    EXPECT_TRUE(websiteData->removals.empty());
}
