/*
 * Runs ContentBlocker through one or more launches over a scratch folder and checks which lists it
 * compiles, looks up, keeps and gives to a page. The defaults and the compiled-list folder last
 * for a whole test, while each launch() makes a new blocker and recording store, so a later launch
 * meets what an earlier one left. The work is done in coroutines that need the main loop, so tests
 * spawn a task and turn the loop until a flag or count says it is done. Two tests put scripts in
 * place of the compiler program, and the last one loads real pages from a local server.
 */
#include "platform/GObjectRef.h"
#include "platform/Logger.h"
#include "platform/Resources.h"
#include "platform/UserDefaults.h"
#include "site/Completion.h"
#include "site/ContentBlocker.h"
#include "site/StoredFilterList.h"
#include "site/TextFile.h"
#include "site/WebKitRuleListStore.h"
#include "support/MainLoop.h"
#include "support/TemporaryDirectory.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit/webkit.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace tavro;
namespace fs = std::filesystem;

namespace {

// The web view test needs GTK; the rest run without a display.
class GtkEnvironment : public ::testing::Environment {
public:
    // gtk_init_check() returns false where gtk_init() would end the program, so a run without a
    // display goes on to the other tests.
    void SetUp() override { hasDisplay = gtk_init_check(); }
    static inline bool hasDisplay = false;
};
// GoogleTest owns the environment and deletes it. The variable is there so that the registration
// runs during static initialisation, before the tests start.
const auto* const gtkEnvironment = ::testing::AddGlobalTestEnvironment(new GtkEnvironment);

// Makes missing parent folders and replaces an existing file. The stream is a temporary, closed at
// the end of its statement, so the file is complete on return and a script written this way can be
// run at once.
void writeText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The filter goes into the JSON as it stands, so its backslashes must already be doubled: the
// source text "ads\\\\.js" is ads\\.js in the file, which JSON reads as the pattern ads\.js.
std::string blockRule(const std::string& urlFilter)
{
    return R"([{"trigger":{"url-filter":")" + urlFilter + R"("},"action":{"type":"block"}}])";
}

// The list must not be null: the engine is asked for the name without a check.
std::string identifierOf(const RuleList& list)
{
    return webkit_user_content_filter_get_identifier(list.get());
}

// Keeps the order, so the tests check the order of the lists as well as their presence.
std::vector<std::string> identifiersOf(const std::vector<RuleList>& lists)
{
    std::vector<std::string> identifiers;
    for (const auto& list : lists)
        identifiers.push_back(identifierOf(list));
    return identifiers;
}

// The engine's real store, with every call written down and any identifier's
// next call held until the test lets it go.
class RecordingStore final : public RuleListStore {
public:
    explicit RecordingStore(fs::path folder) : inner_(std::move(folder)) { }

    Task<std::optional<RuleList>> lookUp(std::string identifier) override
    {
        // Written down before the wait, so a test can see that a call has arrived while it is
        // still held.
        calls.push_back("lookUp " + identifier);
        // The hold comes before the engine is asked, so a held call has had no effect on the
        // compiled lists yet.
        co_await heldUntilReleased(identifier);
        co_return co_await inner_.lookUp(identifier);
    }

    Task<Compiled> compile(std::string identifier, std::string json) override
    {
        calls.push_back("compile " + identifier);
        co_await heldUntilReleased(identifier);
        co_return co_await inner_.compile(identifier, json);
    }

    // The next call for the identifier waits for the returned completion.
    Completion hold(const std::string& identifier) { return holds_[identifier]; }

    // In the order the calls were made, not the order they ended. Each launch has a store of its
    // own, so this starts empty again.
    std::vector<std::string> calls;

private:
    // extract() takes the hold out of the map, so it serves one call only. The next call for that
    // identifier passes straight through unless hold() was called again in between.
    Task<void> heldUntilReleased(const std::string& identifier)
    {
        auto found = holds_.extract(identifier);
        if (found)
            return found.mapped().wait();
        // With no hold, a completion that is already complete gives a wait of the same type that
        // has nothing to wait for.
        Completion free;
        free.complete();
        return free.wait();
    }

    WebKitRuleListStore inner_;
    // The test's copy and the one kept here share their state: completing the copy from hold()
    // frees the call waiting on this one.
    std::map<std::string, Completion> holds_;
};

class ContentBlockerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Logger::setSinkForTesting([this](Logger::Level level, const std::string& category, const std::string& message) {
            // A message may be logged from a worker thread, so the vector is guarded. Levels other
            // than error are dropped, and an empty vector says nothing about them.
            std::lock_guard lock(logMutex);
            if (level == Logger::Level::error)
                errors.push_back(category + ": " + message);
        });
        // The real shipped rules, so a launch compiles them too and they are in the expected lists
        // of nearly all tests.
        baseRules = readUtf8TextFile(resourcePath("ContentBlockRules.json"));
        ASSERT_TRUE(baseRules) << "the shipped base rules are missing";
    }

    // The sink captures this fixture, so it has to be taken out before the fixture is destroyed.
    void TearDown() override { Logger::setSinkForTesting({}); }

    fs::path listsFolder() const { return scratch.path() / "FilterLists"; }
    // Lies inside the folder the lists are read from, so reading the lists has to pass over it.
    fs::path storeFolder() const { return scratch.path() / "FilterLists" / "Compiled"; }
    void writeList(const std::string& identifier, const std::string& json) { writeText(listsFolder() / (identifier + ".json"), json); }

    // A blocker over this test's defaults, list folder and a fresh recording
    // store on the same compiled-list folder: a new one is a new launch.
    std::unique_ptr<ContentBlocker> launch()
    {
        // The fixture shares the newest store with its blocker. After a second launch() the calls
        // seen here are those of the second blocker alone.
        store = std::make_shared<RecordingStore>(storeFolder());
        // The base rules and the folder path are copied into the suppliers now, so a test that
        // changes baseRules must do so before launching. The list files are read when a
        // preparation runs, so they can be written later.
        return std::make_unique<ContentBlocker>(ContentBlocker::Collaborators {
            .defaults = defaults,
            .store = store,
            .baseRules = [rules = baseRules] { return rules; },
            .storedLists = [folder = listsFolder()] { return readStoredFilterLists(folder); },
        });
    }

    // Waits as a page load would, through the shared preparation.
    static bool prepare(ContentBlocker& blocker)
    {
        bool done = false;
        // Asking for the shared task begins a preparation if there is none and joins the existing
        // one otherwise, so calling this twice on one blocker does not prepare twice.
        spawn([&]() -> Task<void> {
            co_await blocker.preparationTask();
            done = true;
        });
        return runMainLoopUntil([&] { return done; });
    }

    std::optional<std::string> storedHash(const std::string& identifier) const
    {
        // The key is the prefix followed by the full identifier, not the bare file name. Without a
        // stored digest the result is empty.
        return defaults->stringForKey(ContentBlocker::ruleListHashKeyPrefix + identifier);
    }

    tavro::testing::TemporaryDirectory scratch;
    // In memory and kept for the whole test, so digests written by one launch are found by the
    // next. The running test's name is part of the store's name.
    std::shared_ptr<UserDefaults> defaults
        = UserDefaults::inMemory(std::string("ContentBlockerTest.") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::optional<std::string> baseRules;
    std::shared_ptr<RecordingStore> store;
    std::mutex logMutex;
    std::vector<std::string> errors;
};

const std::string base = ContentBlocker::baseRulesIdentifier;
// A stored list's identifier is a fixed prefix followed by its file name without the extension:
// easylist.json gives this one.
const std::string easylist = "com.tavro.browser.filterlist.easylist";
const std::string easyprivacy = "com.tavro.browser.filterlist.easyprivacy";
const std::string cookies = "com.tavro.browser.filterlist.cookies";

} // namespace

// ---------------------------------------------------------------------------
// Preparation: compile, look up, digests

TEST_F(ContentBlockerTest, FirstLaunchCompilesEveryListAndTheNextLooksThemUp)
{
    writeList("easylist", blockRule("ads\\\\.js"));
    writeList("easyprivacy", blockRule("tracker\\\\.js"));
    writeList("cookies", blockRule("consent\\\\.js"));

    auto first = launch();
    ASSERT_TRUE(prepare(*first));
    // The base rules come first, then the stored lists by file name, whatever order the files were
    // written in.
    EXPECT_EQ(identifiersOf(first->ruleLists()), (std::vector { base, cookies, easylist, easyprivacy }));
    EXPECT_EQ(store->calls, (std::vector<std::string> { "compile " + base, "compile " + cookies, "compile " + easylist, "compile " + easyprivacy }));
    // The digest is taken of the JSON text, so any change to the text changes it.
    EXPECT_EQ(storedHash(base), ContentBlocker::sha256Hex(*baseRules));
    EXPECT_EQ(storedHash(easylist), ContentBlocker::sha256Hex(blockRule("ads\\\\.js")));
    EXPECT_TRUE(errors.empty());

    auto second = launch();
    ASSERT_TRUE(prepare(*second));
    EXPECT_EQ(identifiersOf(second->ruleLists()), (std::vector { base, cookies, easylist, easyprivacy }));
    // All four digests match and the compiled lists are still in the folder, so not one is
    // compiled.
    EXPECT_EQ(store->calls, (std::vector<std::string> { "lookUp " + base, "lookUp " + cookies, "lookUp " + easylist, "lookUp " + easyprivacy }));

    // A changed list alone is compiled again, and its digest replaced.
    writeList("easylist", blockRule("banner\\\\.js"));
    auto third = launch();
    ASSERT_TRUE(prepare(*third));
    // One digest differs, so one of the four calls is a compile. The other three still look up
    // their compiled form.
    EXPECT_EQ(store->calls, (std::vector<std::string> { "lookUp " + base, "lookUp " + cookies, "compile " + easylist, "lookUp " + easyprivacy }));
    EXPECT_EQ(storedHash(easylist), ContentBlocker::sha256Hex(blockRule("banner\\\\.js")));
}

TEST_F(ContentBlockerTest, MatchingDigestWithAClearedStoreCompilesAgain)
{
    writeList("easylist", blockRule("ads\\\\.js"));
    ASSERT_TRUE(prepare(*launch()));

    // The digests stay in the defaults while the compiled lists go. A matching digest therefore
    // cannot be taken as proof that the list exists: each look-up comes back empty and is followed
    // by a compile.
    fs::remove_all(storeFolder());
    auto relaunched = launch();
    ASSERT_TRUE(prepare(*relaunched));
    EXPECT_EQ(store->calls, (std::vector<std::string> { "lookUp " + base, "compile " + base, "lookUp " + easylist, "compile " + easylist }));
    EXPECT_EQ(identifiersOf(relaunched->ruleLists()), (std::vector { base, easylist }));
    EXPECT_TRUE(errors.empty());
}

TEST_F(ContentBlockerTest, BrokenListIsLoggedAndLeftOutWhileTheOthersStay)
{
    // Valid JSON that the engine refuses for its action, beside "notjson", which does not parse at
    // all. Both ways of failing must leave the other lists in place.
    writeList("broken", "[{\"trigger\": {\"url-filter\": \"x\"}, \"action\": {\"type\": \"no-such-action\"}}]");
    writeList("easylist", blockRule("ads\\\\.js"));
    writeList("notjson", "this is not JSON");
    // An earlier digest shows that a failed compile neither overwrites nor removes what is stored.
    defaults->set(ContentBlocker::ruleListHashKeyPrefix + std::string("com.tavro.browser.filterlist.broken"), "earlier digest");

    auto blocker = launch();
    ASSERT_TRUE(prepare(*blocker));
    EXPECT_EQ(identifiersOf(blocker->ruleLists()), (std::vector { base, easylist }));
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_TRUE(errors[0].starts_with("ContentBlocker: Rule list com.tavro.browser.filterlist.broken failed to compile: ")) << errors[0];
    // Something must follow the colon: the engine's reason is part of the message.
    EXPECT_GT(errors[0].size(), std::string("ContentBlocker: Rule list com.tavro.browser.filterlist.broken failed to compile: ").size());
    EXPECT_TRUE(errors[1].starts_with("ContentBlocker: Rule list com.tavro.browser.filterlist.notjson failed to compile: ")) << errors[1];
    // Digests of failed texts are never written, so the next launch tries
    // them again.
    EXPECT_EQ(storedHash("com.tavro.browser.filterlist.broken"), "earlier digest");
    EXPECT_EQ(storedHash("com.tavro.browser.filterlist.notjson"), std::nullopt);

    auto relaunched = launch();
    ASSERT_TRUE(prepare(*relaunched));
    // calls[0] is the look-up of the base rules. The broken list comes next and is compiled, not
    // looked up, because "earlier digest" does not match its text.
    EXPECT_EQ(store->calls[1], "compile com.tavro.browser.filterlist.broken");
}

TEST_F(ContentBlockerTest, MissingBaseRulesArePassedOverSilently)
{
    // Has to come before launch(), which copies the rules into the blocker's supplier.
    baseRules.reset();
    writeList("easylist", blockRule("ads\\\\.js"));
    auto blocker = launch();
    ASSERT_TRUE(prepare(*blocker));
    EXPECT_EQ(identifiersOf(blocker->ruleLists()), (std::vector { easylist }));
    EXPECT_TRUE(errors.empty());
}

// Every launch reads the stored lists and hashes them, megabytes each, and
// every update compiles them: none of it may hold the main loop.
TEST_F(ContentBlockerTest, ListsAreReadOffTheMainThreadAndCompiledInTheHelperProcess)
{
    writeList("easylist", blockRule("ads\\\\.js"));
    auto compilerLog = scratch.path() / "compiler.log";
    auto compiler = WebKitRuleListStore::compilerProgram();
    ASSERT_TRUE(compiler) << "tavro-rule-list-compiler is built beside the tests";
    auto recordingCompiler = scratch.path() / "recording-compiler";
    // The script logs its process id and its second argument, the identifier, and then becomes the
    // real compiler. exec keeps the process id, so the logged one is that of the process that
    // compiles.
    writeText(recordingCompiler, "#!/bin/sh\necho \"$$ $2\" >> '" + compilerLog.string() + "'\nexec '" + compiler->string() + "' \"$@\"\n");
    // Includes the right to execute, without which the script could not be started.
    fs::permissions(recordingCompiler, fs::perms::owner_all);

    const auto mainThread = std::this_thread::get_id();
    std::mutex threadsMutex;
    std::vector<bool> readOnMainThread;
    // Called from the suppliers, which run on other threads, hence the lock around the vector.
    auto noteThread = [&] {
        std::lock_guard lock(threadsMutex);
        readOnMainThread.push_back(std::this_thread::get_id() == mainThread);
    };
    // Built here instead of through launch(), because both the suppliers and the store differ from
    // the usual ones.
    ContentBlocker blocker(ContentBlocker::Collaborators {
        .defaults = defaults,
        .store = std::make_shared<WebKitRuleListStore>(storeFolder(), recordingCompiler),
        .baseRules = [&, rules = baseRules] {
            noteThread();
            return rules;
        },
        .storedLists = [&, folder = listsFolder()] {
            noteThread();
            return readStoredFilterLists(folder);
        },
    });
    ASSERT_TRUE(prepare(blocker));
    EXPECT_EQ(identifiersOf(blocker.ruleLists()), (std::vector { base, easylist }));
    // One entry from the base rules and one from the stored lists: each supplier ran once, and
    // neither ran on the main thread.
    EXPECT_EQ(readOnMainThread, (std::vector { false, false }));

    // Each list was compiled by a process of its own, not this one.
    std::ifstream log(compilerLog);
    std::vector<std::string> compiled;
    // Reads pairs of process id and identifier until the log ends.
    for (std::string pid, identifier; log >> pid >> identifier;) {
        EXPECT_NE(pid, std::to_string(getpid()));
        compiled.push_back(identifier);
    }
    EXPECT_EQ(compiled, (std::vector { base, easylist }));
    EXPECT_EQ(storedHash(easylist), ContentBlocker::sha256Hex(blockRule("ads\\\\.js")));
    EXPECT_TRUE(errors.empty());
}

// The compiler's answers as the blocker sees them: a list the engine refuses
// comes with the engine's words, a compiler that dies or cannot start is no
// success, and compiles of one identifier never overlap.
TEST_F(ContentBlockerTest, TheCompilerReportsRefusalsAndFailuresAndRunsOneAtATime)
{
    auto compiler = WebKitRuleListStore::compilerProgram();
    ASSERT_TRUE(compiler);
    auto script = [&](const std::string& name, const std::string& body) {
        auto path = scratch.path() / name;
        writeText(path, "#!/bin/sh\n" + body + "\n");
        fs::permissions(path, fs::perms::owner_all);
        return path;
    };
    // Compiles with a new store on the same folder, so nothing carries over in memory from one
    // program to the next. An empty program would leave the choice to the store.
    auto compileWith = [&](std::optional<fs::path> program, std::string json) {
        WebKitRuleListStore store(storeFolder(), std::move(program));
        std::optional<RuleListStore::Compiled> compiled;
        spawn([&]() -> Task<void> { compiled = co_await store.compile("answers", json); });
        EXPECT_TRUE(runMainLoopUntil([&] { return compiled.has_value(); }));
        // If the wait runs out, a failed answer is returned, so the checks that follow report it
        // instead of reading an empty optional.
        return compiled.value_or(RuleListStore::Compiled { nullptr, "no answer" });
    };

    // The trigger has no url-filter. The JSON is well formed, so the refusal is the engine's, and
    // its words must arrive unchanged.
    auto refused = compileWith(compiler, "[{\"trigger\": {}, \"action\": {\"type\": \"block\"}}]");
    EXPECT_FALSE(refused.list);
    EXPECT_EQ(refused.error, "Invalid url-filter object.");

    // The shell kills itself, so there is no exit status to report and the signal is named
    // instead.
    auto killed = compileWith(script("killed-compiler", "kill -9 $$"), blockRule("ads"));
    EXPECT_FALSE(killed.list);
    EXPECT_EQ(killed.error, "The rule-list compiler stopped on signal 9");

    // What the program prints is added after its exit status.
    auto broken = compileWith(script("broken-compiler", "echo 'no store here'; exit 3"), blockRule("ads"));
    EXPECT_FALSE(broken.list);
    EXPECT_EQ(broken.error, "The rule-list compiler failed (status 3): no store here");

    // A compiler that cannot be started leaves the compile to this process.
    auto here = compileWith(scratch.path() / "no-such-compiler", blockRule("ads"));
    ASSERT_TRUE(here.list) << here.error;
    EXPECT_EQ(identifierOf(here.list), "answers");
    // Only the fall back to this process is logged. The refusal, the signal and the failed status
    // above came back in the result and logged nothing.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with("ContentBlocker: The rule-list compiler ")) << errors[0];

    // Two texts for one identifier asked at once: the second compile starts
    // only once the first has ended, never beside it.
    auto order = scratch.path() / "order.log";
    // This script does not use exec: the shell has to outlive the compiler to write "end", and
    // then hands on the status it saved.
    auto loggingCompiler = script("logging-compiler",
        "echo start >> '" + order.string() + "'\n'" + compiler->string() + "' \"$@\"\nstatus=$?\necho end >> '"
            + order.string() + "'\nexit $status");
    WebKitRuleListStore store(storeFolder(), loggingCompiler);
    int ended = 0;
    // Both compiles are asked for before the wait below turns the main loop, so the second is
    // already waiting while the first is at work.
    for (const char* pattern : { "older", "newer" }) {
        spawn([&, pattern]() -> Task<void> {
            auto compiled = co_await store.compile("raced", blockRule(pattern));
            EXPECT_TRUE(compiled.list) << compiled.error;
            ++ended;
        });
    }
    ASSERT_TRUE(runMainLoopUntil([&] { return ended == 2; }));
    std::ifstream log(order);
    std::string steps((std::istreambuf_iterator<char>(log)), {});
    // Two compilers side by side would have written "start" twice in a row.
    EXPECT_EQ(steps, "start\nend\nstart\nend\n");
}

TEST_F(ContentBlockerTest, StoredListsComeInFileNameOrderAndSkipWhatIsNotAReadableJsonFile)
{
    EXPECT_TRUE(readStoredFilterLists(listsFolder()).empty()) << "a missing folder gives no lists";

    // Written out of alphabetical order, with numbers that give the expected order, so the sorting
    // must come from the reader.
    writeList("easyprivacy", "[3]");
    writeList("easylist", "[2]");
    writeList("cookies", "[1]");
    writeList("extra", "[4]");
    writeText(listsFolder() / "notes.txt", "not a list");
    // The byte 0xE9 followed by nothing is not valid UTF-8, so the file is skipped although its
    // name fits.
    writeText(listsFolder() / "latin1.json", "caf\xe9");
    // A folder whose name ends in .json must not be taken for a list.
    fs::create_directories(listsFolder() / "folder.json");
    fs::create_directories(storeFolder());

    std::vector<std::pair<std::string, std::string>> read;
    for (const auto& list : readStoredFilterLists(listsFolder()))
        read.emplace_back(list.identifier, list.json);
    EXPECT_EQ(read, (std::vector<std::pair<std::string, std::string>> {
                        { "cookies", "[1]" }, { "easylist", "[2]" }, { "easyprivacy", "[3]" }, { "extra", "[4]" } }));
}

// ---------------------------------------------------------------------------
// The shared preparation

TEST_F(ContentBlockerTest, OnePreparationServesEveryWaiterUntilReloadStartsAnother)
{
    auto blocker = launch();
    blocker->start();
    // The second start() must join the first; the count of one call below would otherwise be two.
    blocker->start();
    int finished = 0;
    auto waitAndCount = [&]() -> Task<void> {
        co_await blocker->preparationTask();
        EXPECT_FALSE(blocker->ruleLists().empty()) << "a waiter resumes only once the lists are in place";
        ++finished;
    };
    spawn(waitAndCount);
    spawn(waitAndCount);
    ASSERT_TRUE(runMainLoopUntil([&] { return finished == 2; }));
    // No list files were written, so a single preparation makes exactly one call, for the base
    // rules.
    EXPECT_EQ(store->calls.size(), 1u);

    // Finished and kept: waiting again prepares nothing.
    ASSERT_TRUE(prepare(*blocker));
    EXPECT_EQ(store->calls.size(), 1u);

    bool reloaded = false;
    spawn([&]() -> Task<void> {
        co_await blocker->reload();
        reloaded = true;
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return reloaded; }));
    // reload() prepares again, but the digest written by the first preparation matches, so the
    // base rules are looked up and not compiled.
    EXPECT_EQ(store->calls, (std::vector<std::string> { "compile " + base, "lookUp " + base }));
}

TEST_F(ContentBlockerTest, CancellingAWaitLeavesThePreparationRunning)
{
    auto blocker = launch();
    auto wait = spawn([&]() -> Task<void> { co_await blocker->preparationTask(); });
    // Cancels only this waiter. The preparation is shared, and others may be waiting for it.
    wait.cancel();
    ASSERT_TRUE(prepare(*blocker));
    EXPECT_EQ(identifiersOf(blocker->ruleLists()), (std::vector { base }));
    // One call in total: the later wait was served by the preparation that was already under way,
    // not by a second one.
    EXPECT_EQ(store->calls.size(), 1u);
}

// Two preparations overlap when a reload comes while one runs. The one that
// started first may end last, and must not put back its older lists.
TEST_F(ContentBlockerTest, OlderPreparationEndingLastDoesNotReplaceTheNewerLists)
{
    writeList("easylist", blockRule("ads\\\\.js"));
    auto blocker = launch();
    // Must be placed before the preparation reaches this list, since a hold applies to the next
    // call.
    Completion release = store->hold(easylist);
    bool olderDone = false;
    spawn([&]() -> Task<void> {
        co_await blocker->preparationTask();
        olderDone = true;
    });
    // The first call was for the base rules and the second for easylist, where the older
    // preparation now stands.
    ASSERT_TRUE(runMainLoopUntil([&] { return store->calls.size() == 2; })) << "the older one reached the held list";

    // Gives the two preparations different results: the older one has already read its lists and
    // knows nothing of this file. The hold is used up, so the newer one runs through.
    writeList("easyprivacy", blockRule("tracker\\\\.js"));
    bool newerDone = false;
    spawn([&]() -> Task<void> {
        co_await blocker->reload();
        newerDone = true;
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return newerDone; }));
    EXPECT_EQ(identifiersOf(blocker->ruleLists()), (std::vector { base, easylist, easyprivacy }));
    EXPECT_FALSE(olderDone);

    // The older preparation now ends with two lists. The blocker must keep the three of the newer
    // one.
    release.complete();
    ASSERT_TRUE(runMainLoopUntil([&] { return olderDone; })) << "the older one's waiters still resume";
    EXPECT_EQ(identifiersOf(blocker->ruleLists()), (std::vector { base, easylist, easyprivacy }));
}

TEST_F(ContentBlockerTest, OlderPreparationEndingFirstSetsItsListsUntilTheNewerEnds)
{
    auto blocker = launch();
    Completion releaseOlder = store->hold(base);
    blocker->start();
    // The lists are read on a worker first; the newer hold is for the next
    // call only once the older preparation has taken its own.
    ASSERT_TRUE(runMainLoopUntil([&] { return store->calls.size() == 1; }));
    Completion releaseNewer = store->hold(base);
    bool newerDone = false;
    spawn([&]() -> Task<void> {
        co_await blocker->reload();
        newerDone = true;
    });
    // Both preparations have now asked for the base rules and both are held, so the test alone
    // decides which ends first.
    ASSERT_TRUE(runMainLoopUntil([&] { return store->calls.size() == 2; }));

    releaseOlder.complete();
    // No newer preparation has ended yet, so the older result is put in place and pages are not
    // left without lists.
    ASSERT_TRUE(runMainLoopUntil([&] { return blocker->ruleLists().size() == 1; }));
    EXPECT_FALSE(newerDone);
    // Keeps the older filter alive, so a new one cannot turn up at the same address and pass for
    // it in the last comparison.
    const RuleList olderList = blocker->ruleLists()[0];

    releaseNewer.complete();
    ASSERT_TRUE(runMainLoopUntil([&] { return newerDone; }));
    ASSERT_EQ(blocker->ruleLists().size(), 1u);
    EXPECT_NE(blocker->ruleLists()[0], olderList);
}

// ---------------------------------------------------------------------------
// Settings and the lists a page gets

TEST_F(ContentBlockerTest, BlockingIsOnUnlessTheSettingHoldsFalse)
{
    auto blocker = launch();
    struct Row {
        const char* name;
        std::optional<nlohmann::json> stored;
        bool enabled;
    };
    const Row rows[] = {
        { "absent", std::nullopt, true },
        { "false", false, false },
        { "true", true, true },
        { "the text \"false\" is not a Boolean", "false", true },
        { "zero is not a Boolean", 0, true },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // An empty optional removes the key, so that a row does not see the value left by the row
        // before it.
        if (row.stored)
            defaults->set(ContentBlocker::enabledKey, *row.stored);
        else
            defaults->remove(ContentBlocker::enabledKey);
        EXPECT_EQ(blocker->isEnabled(), row.enabled);
    }
    blocker->setEnabled(false);
    // Stored as a real Boolean, since the rows above show that the text "false" and a zero would
    // leave blocking on.
    EXPECT_EQ(defaults->object(ContentBlocker::enabledKey), nlohmann::json(false));
}

TEST_F(ContentBlockerTest, AllowlistIsWrittenSortedAndReadAfreshEachTime)
{
    auto blocker = launch();
    EXPECT_TRUE(blocker->allowlist().empty());

    blocker->setAllowlist({ "zeta.org", "Alpha.com", "beta.net" });
    // Sorted by byte value, so capitals come before small letters, and the entries keep their
    // capitals.
    EXPECT_EQ(defaults->object(ContentBlocker::allowlistKey), nlohmann::json({ "Alpha.com", "beta.net", "zeta.org" }));

    // Changed behind the blocker's back, to show that it keeps no copy. The number and the null
    // are passed over while the two texts are kept.
    defaults->set(ContentBlocker::allowlistKey, nlohmann::json::parse(R"(["b.com", 7, "a.com", null])"));
    EXPECT_EQ(blocker->allowlist(), (std::set<std::string> { "a.com", "b.com" }));
    // A value that is not an array reads as an empty list.
    defaults->set(ContentBlocker::allowlistKey, "not a list");
    EXPECT_TRUE(blocker->allowlist().empty());
}

TEST_F(ContentBlockerTest, PageGetsEveryListUnlessBlockingIsOffOrItsSiteIsAllowed)
{
    writeList("easylist", blockRule("ads\\\\.js"));
    auto blocker = launch();
    ASSERT_TRUE(prepare(*blocker));
    ASSERT_EQ(blocker->ruleLists().size(), 2u);
    blocker->setAllowlist({ "example.com", "www.shop.com" });

    struct Row {
        const char* name;
        std::optional<std::string> host;
        bool enabled;
        bool getsLists;
    };
    const Row rows[] = {
        { "site on the allow list", "example.com", true, false },
        { "capitals and one www. go before the look-up", "WWW.Example.COM", true, false },
        { "only one leading www. goes", "www.www.example.com", true, true },
        { "a www. key never matches: the prefix is gone", "www.shop.com", true, true },
        { "subdomains are other sites", "news.example.com", true, true },
        { "other site", "other.org", true, true },
        { "no host ignores the allow list", std::nullopt, true, true },
        { "blocking off", "other.org", false, false },
        { "blocking off, no host", std::nullopt, false, false },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        blocker->setEnabled(row.enabled);
        // Two lists are the base rules and easylist. The result is all of them or none.
        EXPECT_EQ(blocker->ruleListsFor(row.host).size(), row.getsLists ? 2u : 0u);
    }
}

TEST(ContentBlockerHelpers, SiteKeyAndDigest)
{
    EXPECT_EQ(ContentBlocker::siteKey("WWW.Example.COM"), "example.com");
    EXPECT_EQ(ContentBlocker::siteKey("www.www.a.com"), "www.a.com");
    // The dot belongs to the prefix, so a name that merely starts with www is left whole.
    EXPECT_EQ(ContentBlocker::siteKey("wwwa.com"), "wwwa.com");
    // Lower-casing reaches beyond ASCII: the accented capital changes too.
    EXPECT_EQ(ContentBlocker::siteKey("ÉCOLE.fr"), "école.fr");
    EXPECT_EQ(ContentBlocker::sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(ContentBlocker::sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// ---------------------------------------------------------------------------
// In a real web view

class ContentBlockerPageTest : public ContentBlockerTest {
protected:
    void SetUp() override
    {
        ContentBlockerTest::SetUp();
        // Comes after the base set-up, because the skip returns from this function. The
        // environment's answer is used instead of trying GTK again.
        if (!GtkEnvironment::hasDisplay)
            GTEST_SKIP() << "needs a display";
    }

    // Loads the page and waits until the engine has finished it (images
    // included, blocked or not).
    bool load(WebKitWebView* view, const std::string& url)
    {
        bool finished = false;
        auto onChanged = +[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
            if (event == WEBKIT_LOAD_FINISHED)
                *static_cast<bool*>(data) = true;
        };
        // The handler writes to a local variable, so it is disconnected when this object goes out
        // of scope on return.
        SignalHandler handler(view, g_signal_connect(view, "load-changed", G_CALLBACK(onChanged), &finished));
        webkit_web_view_load_uri(view, url.c_str());
        // A longer limit than the other waits use, since the engine has to load a whole page.
        return runMainLoopUntil([&] { return finished; }, std::chrono::seconds(60));
    }
};

TEST_F(ContentBlockerPageTest, BlockedImageNeverReachesTheServer)
{
    TestServer server;
    ASSERT_TRUE(server.isListening());
    // The second image is the control: its request shows that the page did load images when the
    // first one is missing.
    server.route("/page", TestServer::Response { .body = R"(<img src="/ad-banner.png"><img src="/photo.png">)" });
    server.route("/ad-banner.png", TestServer::Response { .contentType = "image/png" });
    server.route("/photo.png", TestServer::Response { .contentType = "image/png" });

    writeList("easylist", blockRule("ad-banner\\\\.png"));
    auto blocker = launch();
    ASSERT_TRUE(prepare(*blocker));

    auto manager = GRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    // An ephemeral session keeps nothing on disk, and without a proxy the requests go straight to
    // the local server, where they are counted.
    auto session = GRef<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
    webkit_network_session_set_proxy_settings(session.get(), WEBKIT_NETWORK_PROXY_MODE_NO_PROXY, nullptr);
    // The content manager is given at construction, so lists applied to it later reach this view.
    // A new widget starts with a floating reference, hence retain() here and adopt() for the two
    // objects above.
    auto view = GRef<WebKitWebView>::retain(WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager.get(), "network-session", session.get(), nullptr)));

    blocker->apply(manager.get(), "127.0.0.1");
    // The query makes each load a different address. Requests are counted by path, so it does not
    // divide the counts.
    ASSERT_TRUE(load(view.get(), server.url("/page?first")));
    EXPECT_EQ(server.requestsTo("/photo.png").size(), 1u);
    EXPECT_EQ(server.requestsTo("/ad-banner.png").size(), 0u);

    // The lists put on before come off for a site on the allow list.
    blocker->setAllowlist({ "127.0.0.1" });
    // The same manager again, so apply() has to take off what it put on earlier and not only add
    // lists.
    blocker->apply(manager.get(), "127.0.0.1");
    ASSERT_TRUE(load(view.get(), server.url("/page?allowed")));
    EXPECT_EQ(server.requestsTo("/ad-banner.png").size(), 1u);

    // A new manager is set up for no host: every list, whatever the allow list holds.
    blocker->apply(manager.get(), std::nullopt);
    ASSERT_TRUE(load(view.get(), server.url("/page?nohost")));
    // The server counts over the whole test: still one, from the allowed load, means that this
    // load was blocked.
    EXPECT_EQ(server.requestsTo("/ad-banner.png").size(), 1u);
}
