// The command bar's kept sources: read once (a store file on a worker, beside
// the store's own connection), then brought up to date in the part the
// store's changes touched, and never offering what the store no longer holds.
#include "commandbar/CommandBarSources.h"
#include "CommandBarFixture.h"
#include "store/ModelContainer.h"
#include "store/Tab.h"
#include "support/MainLoop.h"
#include "support/TemporaryDirectory.h"

#include <glib.h>
#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <mutex>
#include <thread>

using namespace tavro;
using namespace tavro::testing;
using namespace std::chrono_literals;

namespace {

class CommandBarSourcesTest : public CommandBarFixture {
protected:
    std::shared_ptr<CommandBarSources> sources = CommandBarSources::of(store);

    // Asks the kept index as a bar would; over this store, asking also takes in what changed since
    // the last read. Gives the completed address, or nullopt if nothing fits the text.
    std::optional<std::string> completed(std::string_view typed)
    {
        auto found = sources->completions().completion(typed);
        return found ? std::optional(found->address) : std::nullopt;
    }
};

} // namespace

TEST_F(CommandBarSourcesTest, EachChangeRereadsOnlyItsPartAndAnOpeningAfterNoneReadsNothing)
{
    visit("https://alpha.example/notes", "Alpha notes", ago(1h));
    bookmark("https://beta.example/", "Beta", ago(2h));
    EXPECT_EQ(CommandBarSources::of(store), sources);

    // The reads themselves are compared below, not just their contents: getting the same one back
    // shows that the part was kept, a different one that it was read again.
    auto visits = sources->visits();
    auto bookmarks = sources->bookmarks();
    ASSERT_EQ(visits->items.size(), 1u);
    ASSERT_EQ(bookmarks->items.size(), 1u);
    EXPECT_FALSE(sources->isStale());
    // Nothing changed: the very same reads.
    EXPECT_EQ(sources->visits(), visits);
    EXPECT_EQ(sources->bookmarks(), bookmarks);

    visit("https://gamma.example/", "Gamma", ago(10min));
    EXPECT_TRUE(sources->isStale());
    EXPECT_NE(sources->visits(), visits);
    EXPECT_EQ(sources->visits()->items.size(), 2u);
    EXPECT_EQ(sources->bookmarks(), bookmarks);
    EXPECT_EQ(completed("gam"), "gamma.example");

    visits = sources->visits();
    store->toggleBookmark(url("https://delta.example/"), "Delta");
    EXPECT_EQ(sources->visits(), visits);
    EXPECT_EQ(sources->bookmarks()->items.size(), 2u);
    EXPECT_EQ(completed("del"), "delta.example");

    // A tab touches only the index.
    auto bookmarksNow = sources->bookmarks();
    tab("https://epsilon.example/", "Epsilon", ago(1min));
    EXPECT_EQ(completed("eps"), "epsilon.example");
    EXPECT_EQ(sources->visits(), visits);
    EXPECT_EQ(sources->bookmarks(), bookmarksNow);
}

TEST_F(CommandBarSourcesTest, ChangedTitlesAndRemovedModelsAreNotOfferedFromAnOldRead)
{
    auto saved = std::make_shared<Bookmark>(url("https://zeta.example/"), "Zeta", ago(1h));
    store->modelContext()->insert(saved);
    visit("https://eta.example/page", "Old title", ago(1h));
    // Builds the index before the changes, so that what follows has an old read to correct.
    ASSERT_EQ(completed("zet"), "zeta.example");
    auto entries = store->latestVisits(10);
    ASSERT_EQ(entries.size(), 1u);

    entries.front()->setTitle("New title");
    ASSERT_EQ(sources->visits()->items.size(), 1u);
    EXPECT_EQ(sources->visits()->items.front().title, "New title");

    store->removeBookmark(saved);
    EXPECT_TRUE(sources->bookmarks()->items.empty());
    EXPECT_EQ(completed("zet"), std::nullopt);
}

TEST_F(CommandBarSourcesTest, AKeptIndexIsBuiltAgainOnceAPageGrowsOldEnoughToWeighLess)
{
    // One visit three and a half days old (weight 100) leads two older ones
    // (50 + 30) until it turns four days old and weighs 70.
    visit("https://sample-a.example/", "A", ago(84h));
    visit("https://sample-b.example/", "B", ago(480h));
    visit("https://sample-b.example/", "B", ago(960h));
    // 100 beats 50 + 30 = 80, so A leads. A is 84 hours old and loses weight at 96, which gives
    // the 12 hours the scores hold.
    EXPECT_EQ(completed("sample-"), "sample-a.example");
    EXPECT_EQ(sources->completions().scoresHoldUntil(), clock + 12h);

    // The store is untouched here; the moved clock alone makes the index stale. At 70 against 80,
    // B now leads.
    clock += 12h;
    EXPECT_TRUE(sources->isStale());
    EXPECT_EQ(completed("sample-"), "sample-b.example");
}

TEST_F(CommandBarSourcesTest, AnOpeningOnNoTextLeavesTheReadUntilTheRowsNeedItOrTheLoopIsIdle)
{
    visit("https://alpha.example/notes", "Alpha notes", ago(1h));
    ASSERT_TRUE(sources->isStale());

    // With no text there is nothing to complete, so opening the bar leaves the sources stale; the
    // first typed characters need the index and bring the read about.
    auto bar = open();
    EXPECT_TRUE(sources->isStale());
    type(*bar, "alp");
    EXPECT_FALSE(sources->isStale());
    ASSERT_TRUE(bar->completion.get());
    EXPECT_EQ(bar->completion.get()->address, "alpha.example");

    visit("https://beta.example/", "Beta", ago(1min));
    auto second = open();
    EXPECT_TRUE(sources->isStale());
    // Runs the loop without blocking until no source is ready. The read that the second bar put
    // off is done in one of these turns.
    while (g_main_context_iteration(nullptr, false)) { }
    EXPECT_FALSE(sources->isStale());
}

TEST_F(CommandBarSourcesTest, VisitsAndBookmarksAddedOrRemovedAfterTheIndexWasBuiltAreFoundOrGoneAtTheNextOpening)
{
    visit("https://alpha.example/notes", "Alpha notes", ago(2h));
    bookmark("https://beta.example/", "Beta", ago(3h));
    // Opens a new bar for each question, so each answer is that of a fresh opening. The address is
    // copied out because the completion belongs to the bar, which is gone on return.
    auto completedInABar = [&](std::string_view typed) -> std::optional<std::string> {
        auto bar = open();
        type(*bar, typed);
        auto& shown = bar->completion.get();
        return shown ? std::optional(shown->address) : std::nullopt;
    };
    ASSERT_EQ(completedInABar("alp"), "alpha.example");
    ASSERT_FALSE(sources->isStale());

    visit("https://gamma.example/read", "Gamma", ago(1h));
    store->save();
    bookmark("https://delta.example/", "Delta", ago(1h));
    EXPECT_EQ(completedInABar("gam"), "gamma.example");
    EXPECT_EQ(completedInABar("del"), "delta.example");
    auto bar = open();
    type(*bar, "gamma");
    auto rows = ids(*bar);
    // The visit was inserted and then saved, two moments at which it could be taken in; it must
    // still be listed once.
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "history:https://gamma.example/read"), 1);

    // A visit read from the store before it was deleted, and one deleted
    // before it was ever read.
    auto stored = store->latestVisits(10);
    auto gamma = std::find_if(stored.begin(), stored.end(), [](auto& v) { return v->title() == "Gamma"; });
    ASSERT_NE(gamma, stored.end());
    store->deleteVisit((*gamma)->persistentID());
    auto passing = std::make_shared<HistoryEntry>(url("https://epsilon.example/"), "Epsilon", ago(1min));
    store->modelContext()->insert(passing);
    store->modelContext()->remove(passing);
    auto delta = store->bookmarkForAddress(url("https://delta.example/"));
    ASSERT_TRUE(delta);
    store->removeBookmark(delta);

    EXPECT_EQ(completedInABar("gam"), std::nullopt);
    EXPECT_EQ(completedInABar("eps"), std::nullopt);
    EXPECT_EQ(completedInABar("del"), std::nullopt);
    EXPECT_EQ(completedInABar("alp"), "alpha.example");
    EXPECT_EQ(completedInABar("bet"), "beta.example");
    EXPECT_EQ(sources->visits()->items.size(), 1u);
}

TEST_F(CommandBarSourcesTest, AVisitGoneFromAFullListMakesRoomForTheNextOlderOne)
{
    // One visit more than the bar keeps: the oldest is left out until one
    // of the kept ones goes.
    constexpr int kept = 2000;
    // Adds 2001 visits, from 1 to 2001 minutes old. The limit drops site2000, so site1999 is the
    // last one kept. Starting at one minute leaves room for a visit 10 seconds old to lead.
    for (int i = 0; i <= kept; ++i) {
        std::string address = "https://site" + std::to_string(i) + ".example/";
        store->modelContext()->insert(std::make_shared<HistoryEntry>(url(address.c_str()), "Site", ago(std::chrono::minutes(i + 1))));
    }
    store->save();
    auto visits = sources->visits();
    ASSERT_EQ(visits->items.size(), std::size_t(kept));
    EXPECT_EQ(visits->items.back().address.string(), "https://site1999.example/");

    visit("https://newest.example/", "Newest", ago(10s));
    visits = sources->visits();
    ASSERT_EQ(visits->items.size(), std::size_t(kept));
    EXPECT_EQ(visits->items.front().address.string(), "https://newest.example/");
    EXPECT_EQ(visits->items.back().address.string(), "https://site1998.example/");

    auto latest = store->latestVisits(1);
    ASSERT_EQ(latest.size(), 1u);
    // The newest visit had pushed site1999 off the list, so the place freed here can't be filled
    // from the list as it stands; the next older visit has to come from the store.
    store->deleteVisit(latest.front()->persistentID());
    visits = sources->visits();
    ASSERT_EQ(visits->items.size(), std::size_t(kept));
    EXPECT_EQ(visits->items.front().address.string(), "https://site0.example/");
    EXPECT_EQ(visits->items.back().address.string(), "https://site1999.example/");
}

TEST_F(CommandBarSourcesTest, TheKeptIndexFollowsEachChangeAsAnIndexBuiltWholeWould)
{
    visit("https://alpha.example/notes", "Alpha notes", ago(2h));
    visit("https://alpha.example/", "Alpha", ago(3h));
    bookmark("https://beta.example/docs", "Beta docs", ago(3h));
    auto entry = tab("https://gamma.example/", "Gamma", ago(1min));
    auto gammaTab = store->tab(*entry);
    ASSERT_TRUE(gammaTab);
    // The idle moment fills the kept index; from then on changes reach it.
    while (g_main_context_iteration(nullptr, false)) { }
    ASSERT_FALSE(sources->isStale());

    // Builds an index from scratch out of what the store holds now, with the same limit of 2000
    // visits as the kept one, as the measure for the kept index after each change.
    auto wholeIndex = [&] {
        std::vector<std::shared_ptr<Tab>> tabs;
        for (auto& each : store->allEntries())
            tabs.push_back(store->tab(*each));
        return InlineCompletionIndex(store->latestVisits(2000), store->bookmarks(""), tabs, store->now());
    };
    struct Row {
        const char* change;
        std::function<void()> make;
    } rows[] = {
        { "a visit to a new site", [&] { visit("https://alpine.example/", "Alpine", ago(1min)); } },
        { "a visit to a known page", [&] { visit("https://alpha.example/notes", "Notes again", ago(30s)); } },
        { "a bookmark removed", [&] { store->removeBookmark(store->bookmarkForAddress(url("https://beta.example/docs"))); } },
        { "a bookmark added", [&] { bookmark("https://beta.example/", "Beta", ago(10s)); } },
        { "a tab retitled", [&] { gammaTab->setTitle("Gamma renamed"); } },
        { "a tab sent elsewhere", [&] { gammaTab->setURL(url("https://gamut.example/range")); } },
        { "a tab opened", [&] { tab("https://gamma.example/again", "Again", ago(5s)); } },
    };
    // The changes pile up: each row works on the store the earlier rows left, so their order
    // matters, and an error in one update can show in later comparisons too.
    for (auto& row : rows) {
        SCOPED_TRACE(row.change);
        row.make();
        auto kept = sources->completions();
        auto whole = wholeIndex();
        // The texts cover single letters that several pages share, longer beginnings that tell
        // alpine from alpha and gamut from gamma, and some that go on into a path. Two indexes
        // that both have no completion also count as equal.
        for (const char* typed : { "a", "al", "alpha.example/", "alpi", "b", "beta.example/d", "g", "gam", "gamu", "gamma.example/a" }) {
            SCOPED_TRACE(typed);
            EXPECT_EQ(kept.completion(typed), whole.completion(typed));
        }
    }
}

namespace {

// Holds each read on its worker, once the read's snapshot of the store is
// taken, until the test lets it through; notes the thread that read.
struct ReadGate {
    // The methods change the fields below under this lock. One condition carries news both ways:
    // the worker announces a read, and the test lets reads through.
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<std::thread::id> reader;
    int reads = 0;
    // A running total, not a number of permits: read n goes on once this is n or more, so
    // allowReads(1) frees the first read and holds the second.
    int allowed = 0; // the reads let through

    // Runs on the worker. It counts the read and wakes the test before it waits, or waitForReads
    // could sleep until its own time limit. The 60 seconds end the wait if the test does not let
    // the read through.
    void arrive()
    {
        std::unique_lock lock(mutex);
        reader = std::this_thread::get_id();
        int read = ++reads;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(60), [&] { return read <= allowed; });
    }
    bool waitForReads(int count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(60), [&] { return reads >= count; });
    }
    void allowReads(int count)
    {
        std::lock_guard lock(mutex);
        allowed = count;
        changed.notify_all();
    }
    void release() { allowReads(std::numeric_limits<int>::max()); }
    int readCount()
    {
        std::lock_guard lock(mutex);
        return reads;
    }
};

// A store file that an earlier run left, and the store launched over it as
// the program launches it.
class StoreFileSourcesTest : public CommandBarFixture {
protected:
    TemporaryDirectory folder;
    std::filesystem::path storeFile = folder.path() / "default.store";
    std::shared_ptr<ReadGate> gate = std::make_shared<ReadGate>();
    std::shared_ptr<CommandBarSources> sources;

    StoreFileSourcesTest()
    {
        // The observer is set for the class as a whole, not for one store, so the destructor takes
        // it back. It holds its own reference to the gate, so the gate lasts as long as the
        // observer does.
        CommandBarSources::setReadObserverForTesting([gate = gate] { gate->arrive(); });
    }
    ~StoreFileSourcesTest() override
    {
        // The order matters: with the observer gone, later reads don't stop at the gate; the
        // release frees one already held there; then the main loop turns until the reading is
        // over. The sources are null if a test failed before its launch.
        CommandBarSources::setReadObserverForTesting({});
        gate->release();
        // The folder goes with the test: no read may still be at its file.
        if (sources) {
            EXPECT_TRUE(runMainLoopUntil([&] { return !sources->isReading(); }));
        }
    }

    void earlierRun(const std::function<void(ModelContext&)>& fill)
    {
        ModelContainer::OpenError error;
        // The file is written through a container of its own, which is saved and let go before a
        // test launches a store over the same file.
        auto container = ModelContainer::openOnDisk(storeFile, &error);
        ASSERT_TRUE(container) << error.description;
        fill(*container->mainContext());
        ASSERT_TRUE(container->mainContext()->save());
    }

    std::shared_ptr<BrowserStore> launched()
    {
        return BrowserStore::make(openModelContainer(storeFile, [this] { return clock; }), defaults, nullptr, environment());
    }

    // `beforeSources`: what the launch changes before the sources are made.
    void launchWithSources(const std::function<void()>& beforeSources = {})
    {
        // The store comes first, then the changes, then the sources. Over a store file, making the
        // sources starts the first read, so beforeSources is the last chance to change the store
        // ahead of it.
        useStore(launched());
        if (beforeSources)
            beforeSources();
        sources = CommandBarSources::of(store);
    }

    std::optional<std::string> completed(std::string_view typed)
    {
        auto found = sources->completions().completion(typed);
        return found ? std::optional(found->address) : std::nullopt;
    }

    std::shared_ptr<HistoryEntry> storedVisit(const char* title)
    {
        for (auto& visit : store->latestVisits(100)) {
            if (visit->title() == title)
                return visit;
        }
        ADD_FAILURE() << "no visit " << title;
        return nullptr;
    }
};

} // namespace

TEST_F(StoreFileSourcesTest, TheFirstReadRunsOffTheMainThreadAndTakesInWhatChangedWhileItRead)
{
    earlierRun([&](ModelContext& context) {
        context.insert(std::make_shared<HistoryEntry>(url("https://alpha.example/notes"), "Alpha", ago(2h)));
        context.insert(std::make_shared<HistoryEntry>(url("https://delta.example/"), "Delta", ago(3h)));
        context.insert(std::make_shared<Bookmark>(url("https://beta.example/"), "Beta", ago(4h)));
    });
    // Not saved when the read begins: the file lacks it.
    launchWithSources([&] { visit("https://iota.example/", "Iota", ago(5h)); });
    // Once the read is counted, its snapshot is taken and the worker is held, so the changes that
    // follow are surely later than what it read.
    ASSERT_TRUE(gate->waitForReads(1));
    EXPECT_NE(*gate->reader, std::this_thread::get_id());
    EXPECT_TRUE(sources->isReading());

    // After the read's snapshot: a visit saved, one not yet saved, a stored
    // visit deleted and a bookmark added.
    visit("https://gamma.example/read", "Gamma", ago(1h));
    ASSERT_TRUE(store->save());
    visit("https://epsilon.example/", "Epsilon", ago(30min));
    auto delta = storedVisit("Delta");
    ASSERT_TRUE(delta);
    store->deleteVisit(delta->persistentID());
    ASSERT_TRUE(store->toggleBookmark(url("https://zeta.example/"), "Zeta"));

    // A key typed now is answered at once from what is known so far.
    auto bar = open();
    // The visit is in the store, but what the index knows so far does not give it, so there is no
    // completion; awaitsRead tells this apart from a text that matches nothing.
    type(*bar, "gam");
    EXPECT_FALSE(bar->completion.get());
    EXPECT_TRUE(sources->completions().awaitsRead());

    gate->release();
    ASSERT_TRUE(runMainLoopUntil([&] { return !sources->isStale(); }));
    // One read is enough: what changed meanwhile was worked into its result, not fetched by a
    // second read.
    EXPECT_EQ(gate->readCount(), 1);
    // The open bar shows what the read brought.
    ASSERT_TRUE(bar->completion.get());
    EXPECT_EQ(bar->completion.get()->address, "gamma.example");
    auto rows = ids(*bar);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "history:https://gamma.example/read"), 1);

    EXPECT_FALSE(sources->completions().awaitsRead());
    EXPECT_EQ(completed("alp"), "alpha.example");
    EXPECT_EQ(completed("eps"), "epsilon.example");
    EXPECT_EQ(completed("del"), std::nullopt);
    EXPECT_EQ(completed("bet"), "beta.example");
    EXPECT_EQ(completed("zet"), "zeta.example");
    EXPECT_EQ(completed("iot"), "iota.example");
    std::vector<std::string> titles;
    for (auto& item : sources->visits()->items)
        titles.emplace_back(item.title);
    // Newest first, at 30 minutes, 1, 2 and 5 hours. Delta was in the read's snapshot and must
    // still be missing.
    EXPECT_EQ(titles, (std::vector<std::string> { "Epsilon", "Gamma", "Alpha", "Iota" }));
    EXPECT_EQ(sources->bookmarks()->items.size(), 2u);
}

TEST_F(StoreFileSourcesTest, HistoryDeletedInBulkIsNeverOfferedAndIsReadAgainBesideTheStore)
{
    earlierRun([&](ModelContext& context) {
        context.insert(std::make_shared<HistoryEntry>(url("https://old.example/"), "Old", ago(100 * 24h)));
        context.insert(std::make_shared<HistoryEntry>(url("https://older.example/"), "Older", ago(200 * 24h)));
        context.insert(std::make_shared<HistoryEntry>(url("https://recent.example/"), "Recent", ago(1h)));
    });
    // Deleted while the first read holds its snapshot, which still has it:
    // what that read brings of the history is not offered, and the history
    // is read again.
    launchWithSources();
    ASSERT_TRUE(gate->waitForReads(1));
    // With 150 days kept, the visit 200 days old goes and the one 100 days old stays.
    store->pruneHistory(150, clock);
    gate->allowReads(1);
    // The second read is now held at the gate, so the next checks see the state between the two
    // reads, when the first one's snapshot could still have brought Older back.
    ASSERT_TRUE(runMainLoopUntilSeen([&] { return gate->readCount() == 2; }));
    EXPECT_EQ(completed("olde"), std::nullopt);
    EXPECT_TRUE(sources->isReading());
    gate->release();
    ASSERT_TRUE(runMainLoopUntil([&] { return !sources->isStale(); }));
    EXPECT_EQ(gate->readCount(), 2);
    EXPECT_EQ(completed("olde"), std::nullopt);
    EXPECT_EQ(completed("old"), "old.example");
    EXPECT_EQ(completed("rec"), "recent.example");

    // Deleted once the read has landed: gone at once, the rest read again.
    store->pruneHistory(90, clock);
    // This comes before the main loop turns again, so the new read can't be what took Old away;
    // the deletion itself has to. The gate stands open by now, so that third read runs without
    // being held.
    EXPECT_EQ(completed("old"), std::nullopt);
    EXPECT_TRUE(sources->isReading());
    ASSERT_TRUE(runMainLoopUntil([&] { return !sources->isStale(); }));
    EXPECT_EQ(gate->readCount(), 3);
    EXPECT_EQ(completed("old"), std::nullopt);
    EXPECT_EQ(completed("rec"), "recent.example");
    EXPECT_EQ(sources->visits()->items.size(), 1u);
}

TEST_F(StoreFileSourcesTest, AStoreFileThatCannotBeOpenedAgainIsReadThroughTheStoreOnTheMainThread)
{
    earlierRun([&](ModelContext& context) {
        context.insert(std::make_shared<HistoryEntry>(url("https://alpha.example/notes"), "Alpha", ago(2h)));
    });
    gate->release();
    // The store has to be open before its files go, and the sources made after that, so
    // launchWithSources, which does both in one step, would not do here.
    useStore(launched());
    // The store keeps its open connection; a second one finds no file.
    for (const char* suffix : { "", "-wal", "-shm" })
        std::filesystem::remove(storeFile.string() + suffix);
    sources = CommandBarSources::of(store);
    ASSERT_TRUE(runMainLoopUntil([&] { return !sources->isStale(); }));
    // The gate counted nothing, so no worker read got as far as its snapshot; the alpha visit came
    // through the connection the store already had open.
    EXPECT_EQ(gate->readCount(), 0);
    EXPECT_EQ(completed("alp"), "alpha.example");
    visit("https://beta.example/", "Beta", ago(1h));
    EXPECT_EQ(completed("bet"), "beta.example");
}
