// The filter-list updater against a server on 127.0.0.1, with a clock the
// test sets, the engine's real rule-list store and a real content blocker.
#include "platform/Logger.h"
#include "support/ManualScheduler.h"
#include "platform/UserDefaults.h"
#include "site/ContentBlocker.h"
#include "site/FilterListUpdater.h"
#include "site/StoredFilterList.h"
#include "site/WebKitRuleListStore.h"
#include "support/MainLoop.h"
#include "support/TemporaryDirectory.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace tavro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// This is real time, spent waiting on the main loop. The delays and timeouts under test run on the
// manual clocks instead.
constexpr auto longestWait = std::chrono::seconds(60);
constexpr auto day = std::chrono::hours(24);

// The three texts are kept well below the 4096-byte cap set in makeUpdater(), and each converts to
// at least one rule, so by default every list can be stored.
const std::string easylistText = "[Adblock Plus 2.0]\n||ads.test^\n##.ad-box\n";
const std::string easyprivacyText = "||tracker.test^$third-party\n";
const std::string cookiesText = "##.cookie-banner\n@@||consent.test^$document\n";

// The engine's store, counting what it is asked to compile.
class CountingStore final : public RuleListStore {
public:
    explicit CountingStore(fs::path folder) : inner_(std::move(folder)) { }

    Task<std::optional<RuleList>> lookUp(std::string identifier) override { return inner_.lookUp(identifier); }
    Task<Compiled> compile(std::string identifier, std::string json) override
    {
        // The call is counted before it is passed on, so a compile that the engine refuses counts
        // as well. Lookups are not counted. The keys are the full identifiers that the blocker
        // uses, such as "com.tavro.browser.filterlist.easylist".
        ++compiles[identifier];
        return inner_.compile(identifier, json);
    }

    std::map<std::string, int> compiles;

private:
    WebKitRuleListStore inner_;
};

std::string fileText(const fs::path& path)
{
    // A file that can't be opened reads as an empty string, so a test that compares stored lists
    // should also know that they exist.
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The parts are joined as in use: the updater downloads from the test server, converts, and hands
// the JSON to the blocker, which compiles it through the counting store. The blocker then reads
// the stored files back to prepare the lists in use. Tests steer this by changing what is served,
// the date in `now` and the download clock.
class FilterListUpdaterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The sink holds `this`, so TearDown() has to take it away before the fixture is gone. The
        // lock covers messages logged on another thread.
        Logger::setSinkForTesting([this](Logger::Level level, const std::string& category, const std::string& message) {
            std::lock_guard lock(logMutex);
            if (level == Logger::Level::error)
                errors.push_back(category + ": " + message);
        });
        ASSERT_TRUE(server.isListening());
        serve("easylist", easylistText);
        serve("easyprivacy", easyprivacyText);
        serve("cookies", cookiesText);

        // The order matters: the blocker takes the store, and makeUpdater() takes the blocker's
        // address.
        store = std::make_shared<CountingStore>(scratch.path() / "Compiled");
        // With no base rules, the blocker's lists are just the ones that the updater stored, so
        // tests can compare them exactly.
        blocker = std::make_unique<ContentBlocker>(ContentBlocker::Collaborators {
            .defaults = defaults,
            .store = store,
            .baseRules = [] { return std::nullopt; },
            .storedLists = [folder = listsFolder()] { return readStoredFilterLists(folder); },
        });
        updater = makeUpdater([this](std::string identifier, std::string json) {
            return blocker->compileFilterList(std::move(identifier), std::move(json));
        });
    }

    void TearDown() override { Logger::setSinkForTesting({}); }

    // The compile step is a parameter so that a test can change the JSON on its way to the engine.
    std::unique_ptr<FilterListUpdater> makeUpdater(std::function<Task<bool>(std::string, std::string)> compile)
    {
        // `now` is read at each call, so a test moves the date by assigning to the member.
        // Download timeouts follow downloadClock and pass only when a test advances it. The small
        // body limit lets a 5000-byte text count as too large.
        return std::make_unique<FilterListUpdater>(FilterListUpdater::Collaborators {
            .defaults = defaults,
            .blocking = blocker.get(),
            .compileList = std::move(compile),
            .sources = [this] {
                // The order is relied on: lists are fetched one after another, so a stalled
                // EasyList holds back the other two, and errors are logged in this order.
                return std::vector<FilterListUpdater::Source> {
                    { "easylist", server.url("/easylist.txt") },
                    { "easyprivacy", server.url("/easyprivacy.txt") },
                    { "cookies", server.url("/cookies.txt") },
                };
            },
            .folder = listsFolder(),
            .now = [this] { return now; },
            .download = { .bodyLimit = 4096, .schedule = downloadClock.scheduleFunction() },
        });
    }

    void serve(const std::string& identifier, std::string body, unsigned status = 200, Duration delay = {})
    {
        // Serving an identifier again changes the answer for later updates. A delay runs on
        // serverClock, which these tests never advance, so a delayed answer does not come.
        server.route("/" + identifier + ".txt",
            TestServer::Response { .status = status, .contentType = "text/plain", .body = std::move(body), .delay = delay });
    }

    fs::path listsFolder() const { return scratch.path() / "FilterLists"; }
    std::string storedList(const std::string& identifier) const { return fileText(listsFolder() / (identifier + ".json")); }
    // Requests are counted whatever their answer, a 404 or a 304 included, and from the start of
    // the test.
    size_t downloads() const { return server.requests().size(); }

    std::vector<std::string> preparedIdentifiers() const
    {
        std::vector<std::string> identifiers;
        // The names come from the compiled filters themselves, so they show what is really in use
        // and not merely what was stored.
        for (const auto& list : blocker->ruleLists())
            identifiers.push_back(webkit_user_content_filter_get_identifier(list.get()));
        return identifiers;
    }

    std::optional<FilterListUpdateResult> update(bool force)
    {
        auto result = std::make_shared<std::optional<FilterListUpdateResult>>();
        // The result is shared with the task, which can still be running when the wait gives up.
        // None means a timeout, and no expected result equals it.
        spawn([this, force, result]() -> Task<void> { *result = co_await updater->update(force); });
        if (!runMainLoopUntil([&] { return result->has_value(); }, longestWait))
            return std::nullopt;
        return **result;
    }

    std::vector<std::string> loggedErrors()
    {
        // A copy is returned so that the caller can read it without holding the lock.
        std::lock_guard lock(logMutex);
        return errors;
    }

    // Members are destroyed from the last to the first: the updater goes before the blocker that
    // it points to, and the scratch folder goes after everything that keeps files in it.
    tavro::testing::TemporaryDirectory scratch;
    // The clocks stand before the server because its initialiser already asks serverClock for a
    // schedule function.
    ManualScheduler serverClock;
    ManualScheduler downloadClock;
    TestServer server { serverClock.scheduleFunction() };
    std::shared_ptr<UserDefaults> defaults
        = UserDefaults::inMemory(std::string("FilterListUpdaterTest.") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The odd microseconds are there for the comparisons with updatedAt(): a stored date rounded
    // to seconds or milliseconds would no longer equal `now`.
    Date now = Date(std::chrono::seconds(1'700'000'000) + 123456us);
    std::shared_ptr<CountingStore> store;
    std::unique_ptr<ContentBlocker> blocker;
    std::unique_ptr<FilterListUpdater> updater;
    std::mutex logMutex;
    std::vector<std::string> errors;
};

// The order is the one the blocker gives, alphabetical and not that of the sources: index 0 is
// cookies, 1 is easylist, 2 is easyprivacy. Tests use these indexes.
const std::vector<std::string> allThreeLists {
    "com.tavro.browser.filterlist.cookies",
    "com.tavro.browser.filterlist.easylist",
    "com.tavro.browser.filterlist.easyprivacy",
};

TEST_F(FilterListUpdaterTest, UpdateStoresConvertedListsCompiledOnceAndPutsThemInUse)
{
    // No force is needed, because with no date stored an update is due.
    EXPECT_EQ(update(false), FilterListUpdateResult::succeeded);
    EXPECT_EQ(downloads(), 3u);
    EXPECT_EQ(storedList("easylist"), *FilterListUpdater::convertToJSON(easylistText));
    EXPECT_EQ(storedList("cookies"), *FilterListUpdater::convertToJSON(cookiesText));
    EXPECT_EQ(updater->updatedAt(), now);
    EXPECT_FALSE(updater->isUpdating());
    EXPECT_EQ(preparedIdentifiers(), allThreeLists);
    // The updater's compile is the only one: the preparation after it found
    // every list compiled already.
    EXPECT_EQ(store->compiles, (std::map<std::string, int> { { allThreeLists[0], 1 }, { allThreeLists[1], 1 }, { allThreeLists[2], 1 } }));
    EXPECT_TRUE(loggedErrors().empty());
}

TEST_F(FilterListUpdaterTest, UnforcedUpdatesRunOnlyWhenDue)
{
    // Each row moves the clock to `age` after the last stored update (or
    // writes `stored` first), then asks for an update.
    struct Row {
        const char* name;
        Duration age;
        bool force;
        bool runs;
        // None means that the row works from `age`. An empty text removes the stored date, and any
        // other text is written in its place; `age` is then ignored.
        std::optional<std::string> stored = std::nullopt;
    };
    // The rows depend on their order, since each run leaves the date that the next row counts
    // from. If the first run stores T, the next two rows set the clock to T + 6 days and to one
    // second before T + 7 days, and store nothing. The fourth, at T + 7 days, runs and makes that
    // the new date, from which the forced row counts its minute.
    const Row rows[] = {
        { "never updated", 0s, false, true, "" },
        { "six days ago", 6 * day, false, false },
        { "a second short of seven days", 7 * day - 1s, false, false },
        { "seven days ago", 7 * day, false, true },
        { "forced a minute after the last", 1min, true, true },
        { "a date in the future counts as due", -1 * day, false, true },
        { "a stored value that is no date", 0s, false, true, "last Tuesday" },
        { "a number is no date either", 0s, false, true, "1700000000" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.stored) {
            if (row.stored->empty())
                defaults->remove(FilterListUpdater::updatedAtKey);
            else
                defaults->set(FilterListUpdater::updatedAtKey, *row.stored);
        } else {
            // A row without `stored` needs a readable date from an earlier run. This is why rows
            // that spoil the date come last.
            ASSERT_TRUE(updater->updatedAt());
            // The age counts from the stored date and not from the current `now`, which rows that
            // did not run have moved as well.
            now = *updater->updatedAt() + std::chrono::duration_cast<Date::duration>(row.age);
        }
        size_t before = downloads();
        // An update that is not due also reports success, so the result can't tell whether it ran.
        // The number of new downloads can: three or none.
        EXPECT_EQ(update(row.force), FilterListUpdateResult::succeeded);
        EXPECT_EQ(downloads() - before, row.runs ? 3u : 0u);
        if (row.runs)
            EXPECT_EQ(updater->updatedAt(), now);
    }
}

TEST_F(FilterListUpdaterTest, FailedListKeepsItsStoredFileWhileTheOthersAreReplaced)
{
    ASSERT_EQ(update(false), FilterListUpdateResult::succeeded);
    const std::string oldEasylist = storedList("easylist");
    const std::string oldCookies = storedList("cookies");
    const std::string newPrivacy = "||tracker.test^$third-party\n||beacon.test^\n";

    serve("easylist", "gone", 404);
    serve("easyprivacy", newPrivacy);
    // 5000 bytes against a limit of 4096: the list fails because of its size, before its content
    // matters.
    serve("cookies", std::string(5000, '!')); // over the test's 4096-byte cap
    // Eight days is past the seven-day period, so the unforced update below does run.
    now += 8 * day;
    // One stored list is enough for success, though the other two were not replaced.
    EXPECT_EQ(update(false), FilterListUpdateResult::succeeded);

    EXPECT_EQ(storedList("easylist"), oldEasylist);
    EXPECT_EQ(storedList("cookies"), oldCookies);
    EXPECT_EQ(storedList("easyprivacy"), *FilterListUpdater::convertToJSON(newPrivacy));
    // The date moves on even so, which means that the lists that failed are not due again until
    // the next period or a forced update.
    EXPECT_EQ(updater->updatedAt(), now);
    EXPECT_EQ(preparedIdentifiers(), allThreeLists);
    // A 404 passes silently; a failed download is logged.
    EXPECT_EQ(loggedErrors(), (std::vector<std::string> { "FilterLists: Filter list cookies failed: The list is larger than 4096 bytes." }));
}

TEST_F(FilterListUpdaterTest, NothingStoredFailsAndLeavesDateAndListsAlone)
{
    // Three downloads that complete but give nothing to store: an unchanged answer, bytes that are
    // no valid text, and a list without a single rule. In the second, 0xE9 announces a three-byte
    // UTF-8 character, but a full stop follows it.
    serve("easylist", "not modified", 304);
    serve("easyprivacy", "||caf\xe9.test^\n"); // not UTF-8
    serve("cookies", "[Adblock Plus 2.0]\n! only comments\n");
    EXPECT_EQ(update(true), FilterListUpdateResult::failed);
    EXPECT_EQ(downloads(), 3u);
    // With the date left unset, the next unforced update is due at once.
    EXPECT_EQ(updater->updatedAt(), std::nullopt);
    // Not even the folder is made when there is nothing to put in it.
    EXPECT_FALSE(fs::exists(listsFolder()));
    EXPECT_TRUE(blocker->ruleLists().empty()) << "the blocker was not asked to prepare again";
    // None of the three counts as an error worth logging, unlike the oversized list in the test
    // above.
    EXPECT_TRUE(loggedErrors().empty());
    EXPECT_FALSE(updater->isUpdating());
}

TEST_F(FilterListUpdaterTest, ListTheEngineRefusesOrThatCannotBeWrittenNeverReplacesTheStoredOne)
{
    ASSERT_EQ(update(false), FilterListUpdateResult::succeeded);
    const std::string oldEasylist = storedList("easylist");
    // The stored cookies file makes way for a directory of the same name, so the new file can't
    // take its place. That also leaves no stored cookies list to read, which is why two lists and
    // not three are in use at the end.
    ASSERT_TRUE(fs::remove(listsFolder() / "cookies.json"));
    fs::create_directory(listsFolder() / "cookies.json"); // renaming over it fails

    // The engine gets broken rules for EasyList, as a converter fault would
    // give it.
    updater = makeUpdater([this](std::string identifier, std::string json) {
        // The identifier is still the short one here; the blocker adds its prefix further on. The
        // other lists pass through unchanged.
        if (identifier == "easylist")
            json = R"([{"trigger":{"url-filter":"x"},"action":{"type":"no-such-action"}}])";
        return blocker->compileFilterList(std::move(identifier), std::move(json));
    });
    // The text differs from the first one, so a stored file that was wrongly replaced would show
    // in the comparison.
    serve("easylist", "||new-ads.test^\n");
    // EasyPrivacy is still stored, and that alone makes the update a success.
    EXPECT_EQ(update(true), FilterListUpdateResult::succeeded);

    EXPECT_EQ(storedList("easylist"), oldEasylist);
    auto errors = loggedErrors();
    // Exactly one error for each of the two failures, in the order of the sources. The count is
    // asserted because the next lines index into the vector.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_TRUE(errors[0].starts_with("ContentBlocker: Rule list com.tavro.browser.filterlist.easylist failed to compile: ")) << errors[0];
    EXPECT_TRUE(errors[1].starts_with("FilterLists: Filter list cookies failed: ")) << errors[1];
    // The earlier compiled EasyList stays in use.
    EXPECT_EQ(preparedIdentifiers(), (std::vector<std::string> { allThreeLists[1], allThreeLists[2] }));
}

TEST_F(FilterListUpdaterTest, BlockingOffFetchesNothing)
{
    blocker->setEnabled(false);
    EXPECT_EQ(update(false), FilterListUpdateResult::failed);
    // Forcing overrides the date but not the switch: with blocking off, both calls fail before any
    // request is made.
    EXPECT_EQ(update(true), FilterListUpdateResult::failed);
    EXPECT_EQ(downloads(), 0u);
    EXPECT_EQ(updater->updatedAt(), std::nullopt);
}

TEST_F(FilterListUpdaterTest, SecondCallDuringAnUpdateReturnsAtOnceAndAStalledDownloadTimesOut)
{
    // EasyList's server never answers on its own.
    serve("easylist", easylistText, 200, std::chrono::hours(1));
    // The tasks write to these locals by reference, so the test has to see `first` answered before
    // it ends.
    std::optional<FilterListUpdateResult> first;
    spawn([&]() -> Task<void> { first = co_await updater->update(true); });
    // The wait ends when the server has received EasyList's request, which puts the first update
    // in the middle of a download.
    ASSERT_TRUE(runMainLoopUntil([&] { return downloads() == 1; }, longestWait));
    EXPECT_TRUE(updater->isUpdating());

    std::optional<FilterListUpdateResult> second;
    // No main loop turns between this call and the check, so the second update must have answered
    // within spawn() itself.
    spawn([&]() -> Task<void> { second = co_await updater->update(true); });
    EXPECT_EQ(second, FilterListUpdateResult::alreadyRunning) << "answered without waiting for anything";
    EXPECT_FALSE(first);

    // The timeout is taken from the default options because makeUpdater() leaves it unset.
    // Advancing the manual clock by that much ends the download without any real waiting.
    downloadClock.advance(FilterListDownloader::Options {}.transferTimeout);
    ASSERT_TRUE(runMainLoopUntil([&] { return first.has_value(); }, longestWait));
    EXPECT_EQ(first, FilterListUpdateResult::succeeded);
    // The timeout costs only the stalled list: the other two are fetched after it, and storing
    // them makes the first call a success.
    EXPECT_EQ(downloads(), 3u);
    EXPECT_FALSE(fs::exists(listsFolder() / "easylist.json"));
    EXPECT_TRUE(fs::exists(listsFolder() / "easyprivacy.json"));
    EXPECT_EQ(loggedErrors(), (std::vector<std::string> { "FilterLists: Filter list easylist failed: The download timed out." }));
}

// This needs neither server nor fixture: the sources are worked out from the settings, and nothing
// is fetched.
TEST(FilterListSources, AddressesAreSettingsThatTakeOnlyHttps)
{
    auto defaults = UserDefaults::inMemory("FilterListSources");
    const auto& builtIn = FilterListUpdater::builtInSources();
    ASSERT_EQ(builtIn.size(), 3u);
    EXPECT_EQ(builtIn[0], (FilterListUpdater::Source { "easylist", "https://easylist.to/easylist/easylist.txt" }));
    EXPECT_EQ(builtIn[1], (FilterListUpdater::Source { "easyprivacy", "https://easylist.to/easylist/easyprivacy.txt" }));
    EXPECT_EQ(builtIn[2], (FilterListUpdater::Source { "cookies", "https://secure.fanboy.co.nz/fanboy-cookiemonster.txt" }));
    // With no setting written, the built-in addresses apply unchanged.
    EXPECT_EQ(FilterListUpdater::configuredSources(*defaults), builtIn);

    // The key is "filterListAddress." followed by the list's identifier. Each list is decided by
    // itself: a usable https address replaces the built-in one, while plain http or a value that
    // is no text leaves it standing.
    defaults->set("filterListAddress.easylist", "https://mirror.example/easylist.txt");
    defaults->set("filterListAddress.easyprivacy", "http://mirror.example/easyprivacy.txt");
    defaults->set("filterListAddress.cookies", 42);
    // The configured sources keep the order of the built-in ones, so the indexes below name the
    // same lists.
    auto configured = FilterListUpdater::configuredSources(*defaults);
    EXPECT_EQ(configured[0].url, "https://mirror.example/easylist.txt");
    EXPECT_EQ(configured[1], builtIn[1]) << "plain http is refused";
    EXPECT_EQ(configured[2], builtIn[2]);
}

} // namespace
} // namespace tavro
