#include "StoreFixture.h"

#include "store/Calendar.h"
#include "store/LibraryListModel.h"
#include "store/LibraryVisit.h"
#include "store/ModelContext.h"

#include <tuple>

using namespace tavro;
using namespace tavro::testing;
using namespace std::chrono_literals;

namespace {

class HistoryTest : public StoreFixture {
protected:
    std::shared_ptr<BrowserStore> store = makeStore();

    std::shared_ptr<HistoryEntry> visit(const char* address, Date when, const char* title = "Page")
    {
        auto entry = std::make_shared<HistoryEntry>(url(address), title, when);
        store->modelContext()->insert(entry);
        return entry;
    }

    std::vector<int64_t> visitIDs()
    {
        std::vector<int64_t> ids;
        for (auto& row : store->visitRows(100))
            ids.push_back(row.id);
        return ids;
    }
};

} // namespace

TEST_F(HistoryTest, RowsAreTheNewestVisitsFirst)
{
    auto older = visit("https://www.older.example/a", clock - 2h, "Older");
    auto newest = visit("https://newest.example/", clock);
    auto middle = visit("https://WWW.middle.example/", clock - 1h);
    store->save();

    int fetches = store->libraryFetchCount();
    auto rows = store->visitRows(2);
    EXPECT_EQ(store->libraryFetchCount(), fetches + 1);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, newest->persistentID());
    EXPECT_EQ(rows[1].host, "WWW.middle.example") << "only the lower-case prefix is dropped";
    auto all = store->visitRows(5000);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[2], (LibraryVisit { older->persistentID(), url("https://www.older.example/a"), "Older", "older.example", clock - 2h }));
}

TEST_F(HistoryTest, DeletingAVisitTwiceDeletesOnce)
{
    auto kept = visit("https://kept.example/", clock);
    auto doomed = visit("https://doomed.example/", clock - 1min);
    store->save();
    int revision = store->historyRevision();
    store->deleteVisit(doomed->persistentID());
    store->deleteVisit(doomed->persistentID());
    store->deleteVisit(987654);
    EXPECT_EQ(store->historyRevision(), revision + 1);
    EXPECT_EQ(visitIDs(), (std::vector<int64_t> { kept->persistentID() }));

    // A visit of this run that was never saved can be deleted too.
    auto fresh = visit("https://fresh.example/", clock + 1s);
    store->deleteVisit(fresh->persistentID());
    EXPECT_EQ(visitIDs(), (std::vector<int64_t> { kept->persistentID() }));
}

TEST_F(HistoryTest, PruningKeepsCalendarDaysNotMultiplesOfADay)
{
    auto berlin = Calendar::inTimeZone("Europe/Berlin");
    ASSERT_TRUE(berlin);
    // Summer time lies between the two dates: 180 calendar days before 09:00
    // in January is 09:00 summer time, one hour more than 180 × 24 h.
    Date now = clock; // 2027-01-15 08:00 UTC
    Date cutoff = now - 180 * 24h - 1h;
    auto exactly = visit("https://exactly.example/", cutoff);
    auto withinCalendar = visit("https://within.example/", now - 180 * 24h - 30min);
    auto older = visit("https://older.example/", cutoff - 1s);
    auto ancient = visit("https://ancient.example/", cutoff - 400 * 24h);
    store->save();

    int revision = store->historyRevision();
    int saves = store->modelContext()->saveCount();
    store->pruneHistory(180, now, *berlin);
    EXPECT_EQ(visitIDs(), (std::vector<int64_t> { withinCalendar->persistentID(), exactly->persistentID() }));
    EXPECT_EQ(store->historyRevision(), revision + 1);
    EXPECT_EQ(store->modelContext()->saveCount(), saves + 1);

    store->pruneHistory(180, now, *berlin);
    EXPECT_EQ(store->historyRevision(), revision + 1) << "nothing old: no change";
    EXPECT_EQ(store->modelContext()->saveCount(), saves + 1);
}

TEST_F(HistoryTest, AfterAFailedLaunchReadHistoryIsReadButNotDeleted)
{
    auto old = visit("https://old.example/", clock - 400 * 24h);
    store->save();
    container->mainContext()->setFetchFailureForTesting(ModelKind::bookmark);
    auto failed = makeStore();
    container->mainContext()->setFetchFailureForTesting(std::nullopt);
    ASSERT_TRUE(failed->launchReadFailed());

    failed->pruneHistory(180, clock);
    failed->deleteVisit(old->persistentID());
    EXPECT_EQ(failed->visitRows(10).size(), 1u);
    EXPECT_EQ(failed->historyRevision(), 0);
}

TEST_F(HistoryTest, TheListModelSearchesTheNewest5000AndShows1500)
{
    for (int i = 0; i < 7000; ++i)
        visit(i % 2 ? "https://odd.example/" : "https://even.example/", clock - std::chrono::minutes(i), i % 2 ? "Odd" : "Even");
    store->save();

    auto model = store->historyListModel({});
    EXPECT_EQ(model->all().size(), 5000u);
    EXPECT_EQ(model->rows().size(), 1500u);
    EXPECT_EQ(model->matchCount(), 5000u);
    EXPECT_EQ(model->rows().front().visitedAt, clock);
    model->setQuery("odd.EXAMPLE");
    model->refilter(true);
    EXPECT_EQ(model->matchCount(), 2500u);

    auto highlighted = *model->highlighted();
    store->deleteVisit(highlighted);
    model->reloadIfNeeded();
    EXPECT_EQ(model->all().size(), 5000u) << "the next older visit moved in";
    EXPECT_EQ(model->matchCount(), 2499u);
    EXPECT_NE(model->highlighted(), highlighted);
    EXPECT_EQ(model->highlighted(), model->rows().front().id);
}

// The History list reads the visits a page at a time: the pages together
// give every visit once, newest first, as a whole fetch has them with the
// changes not saved yet, whatever the size of a page.
TEST_F(HistoryTest, VisitPagesGiveEachVisitOnceAsAWholeFetchWithUnsavedChanges)
{
    std::vector<std::shared_ptr<HistoryEntry>> visits;
    for (int index = 0; index < 12; ++index) {
        // Four visits share one time, and are told apart by their ids.
        auto minutes = std::chrono::minutes(index < 3 ? 5 : index);
        visits.push_back(visit(("https://v" + std::to_string(index) + ".example/").c_str(), clock - minutes));
    }
    store->save();
    visit("https://unsaved.example/", clock - 7min - 30s);
    visits[9]->setVisitedAt(clock + 1min);
    visits[6]->setTitle("Renamed");
    store->modelContext()->remove(visits[4]);

    using Row = std::tuple<int64_t, std::string, std::string, Date>;
    std::vector<Row> expected;
    for (auto& entry : store->modelContext()->fetchVisits({}).items)
        expected.emplace_back(entry->persistentID(), entry->url().string(), entry->title(), entry->visitedAt());
    ASSERT_EQ(expected.size(), 12u);
    for (size_t size : { 1, 2, 3, 5, 100 }) {
        SCOPED_TRACE(size);
        std::vector<Row> read;
        std::optional<ModelContext::VisitCursor> cursor;
        for (int pages = 0; pages < 50; ++pages) {
            auto page = store->modelContext()->fetchVisitPage(cursor, size);
            ASSERT_FALSE(page.error);
            for (auto& row : page.rows)
                read.emplace_back(row.id, row.url.string(), row.title, row.visitedAt);
            cursor = page.next;
            if (!cursor)
                break;
        }
        EXPECT_EQ(read, expected);
    }
    EXPECT_EQ(store->visitRows(4).size(), 4u);
    EXPECT_EQ(store->visitRows(4).front().id, visits[9]->persistentID());
}
