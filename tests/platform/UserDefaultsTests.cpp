/*
 * Exercises a key-value store that keeps each named suite as a JSON file in the config folder,
 * along with its fileless in-memory variant. The fixture replaces the store's schedule with a
 * manual clock and listens to its log and its save observer. A write changes the value in memory
 * at once, and the file follows after a delay, on a flush, or when the last holder lets go. Tests
 * therefore advance the clock or flush before they read the file. Saves can finish on another
 * thread, so what the hooks record is guarded by a mutex.
 */
#include "platform/Logger.h"
#include "support/ManualScheduler.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/Uuid.h"

#include "support/MainLoop.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

using namespace tavro;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the text is in the file when
    // the function returns.
    std::ofstream(path, std::ios::binary) << text;
}

// Each test gets suites of its own names, so tests running in one process
// never see each other's values.
class UserDefaultsTest : public testing::Test {
protected:
    void SetUp() override
    {
        Logger::setSinkForTesting([this](Logger::Level level, const std::string& category, const std::string& message) {
            std::lock_guard lock(logMutex);
            if (level == Logger::Level::error)
                errors.push_back(category + ": " + message);
        });
        // Saves wait for the test's clock; what a test reads from the file
        // it flushes first, as the program does when it ends.
        UserDefaults::setScheduleForTesting(clock.scheduleFunction());
        UserDefaults::setSaveObserverForTesting([this](const std::string& suite) {
            {
                // The inner scope releases the lock before the main loop is woken, so a waiting
                // test that calls saveCount does not run into it.
                std::lock_guard lock(logMutex);
                if (suite == name)
                    saveThreads.push_back(std::this_thread::get_id());
            }
            // A test waiting on the main loop looks again.
            g_main_context_wakeup(nullptr);
        });
    }

    void TearDown() override
    {
        // The observer and the sink capture this fixture, so they have to be taken out before it
        // is destroyed.
        UserDefaults::setSaveObserverForTesting({});
        UserDefaults::setScheduleForTesting({});
        Logger::setSinkForTesting({});
        std::error_code ignored;
        // The recursive removal also clears the folder that one test puts in the file's place, and
        // the error code keeps a missing file from throwing.
        fs::remove_all(fileOf(name), ignored);
    }

    static fs::path fileOf(const std::string& suiteName) { return configDirectory() / (suiteName + ".json"); }

    // Temporary files of a save start with a dot and the file's name.
    std::vector<std::string> leftoverTemporaries() const
    {
        std::vector<std::string> found;
        std::error_code ignored;
        // With an error code, a missing config folder gives an empty range instead of an
        // exception.
        for (auto& entry : fs::directory_iterator(configDirectory(), ignored)) {
            auto file = entry.path().filename().string();
            if (file.starts_with("." + name + ".json"))
                found.push_back(file);
        }
        return found;
    }

    size_t saveCount()
    {
        std::lock_guard lock(logMutex);
        return saveThreads.size();
    }

    std::string name = "test-" + Uuid::random().string();
    ManualScheduler clock;
    // Guards errors and saveThreads, which the hooks fill on whichever thread logs or saves.
    std::mutex logMutex;
    std::vector<std::string> errors;
    // The thread of each replacement of this test's suite file.
    std::vector<std::thread::id> saveThreads;
};

} // namespace

TEST_F(UserDefaultsTest, HoldersOfOneNameShareOneSuite)
{
    auto first = UserDefaults::suite(name);
    auto second = UserDefaults::suite(name);
    ASSERT_TRUE(first);
    // Comparing shared pointers checks that both are the same object, not merely that they hold
    // equal values.
    EXPECT_EQ(first, second);
    first->set("searchEngine", "bing");
    EXPECT_EQ(second->stringForKey("searchEngine"), "bing");

    EXPECT_EQ(UserDefaults::standard(), UserDefaults::suite(UserDefaults::standardSuiteName));

    // The test host's suite of the same name is a different, fileless one.
    auto memory = UserDefaults::inMemory(name);
    // In-memory suites are shared by name too, but apart from the ones with files.
    EXPECT_EQ(memory, UserDefaults::inMemory(name));
    EXPECT_NE(memory, first);
    EXPECT_FALSE(memory->object("searchEngine"));
    memory->set("other", 1);
    EXPECT_FALSE(first->object("other"));
    EXPECT_FALSE(memory->isPersistent());
}

TEST_F(UserDefaultsTest, SuiteNamesCannotLeaveTheConfigFolder)
{
    struct Case {
        std::string name;
        const char* reason;
    };
    const Case refused[] = {
        { "", "no file name at all" },
        { "/etc/passwd", "absolute path" },
        { "../outside", "climbs out of the folder" },
        { "..", "the parent folder" },
        { "sub/suite", "a folder below" },
        { ".hidden", "hidden files are where saves put their temporaries" },
        { std::string("a\0b", 3), "the file call would stop at the NUL" },
    };
    for (const auto& row : refused) {
        SCOPED_TRACE(row.reason);
        EXPECT_FALSE(UserDefaults::suite(row.name));
    }

    // Removing by such a name deletes nothing outside the folder either.
    auto outside = configDirectory().parent_path() / "outside.json";
    // This is the path that "../outside" plus ".json" would reach from the config folder, so a
    // name let through by mistake would delete this very file.
    writeText(outside, "{}");
    UserDefaults::removePersistentDomain("../outside");
    EXPECT_TRUE(fs::exists(outside));
    fs::remove(outside);

    EXPECT_TRUE(UserDefaults::suite("com.example.Suite-1_2"));
}

TEST_F(UserDefaultsTest, EveryWriteReplacesThePrivateFileWhole)
{
    auto defaults = UserDefaults::suite(name);
    defaults->set("archiveAfterHours", 24);
    defaults->set("sitePermissions", json { { "example.com", { { "camera", true } } } });
    defaults->remove("archiveAfterHours");
    defaults->flush();

    auto file = fileOf(name);
    // With exceptions off, broken JSON gives a discarded value, so the comparison below fails
    // instead of the parse throwing.
    auto stored = json::parse(readText(file), nullptr, false);
    EXPECT_EQ(stored, json({ { "sitePermissions", { { "example.com", { { "camera", true } } } } } }));
    EXPECT_TRUE(leftoverTemporaries().empty());

    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    // The mask leaves the permission bits: 0600 lets only the owner read and write the file, and
    // 0700 below keeps others out of the folder.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(configDirectory().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // What a new run of the program would read.
    defaults->reloadForTesting();
    EXPECT_FALSE(defaults->object("archiveAfterHours"));
    EXPECT_TRUE(defaults->dictionaryForKey("sitePermissions")->at("example.com").at("camera").get<bool>());

    // Once nobody holds the suite, the next holder reads it from its file.
    std::weak_ptr<UserDefaults> gone = defaults;
    defaults.reset();
    // The lookup by name holds no owning reference. If it did, the next suite() call would return
    // the old object and miss the text written by hand below.
    EXPECT_TRUE(gone.expired());
    writeText(file, R"({"searchEngine": "brave"})");
    EXPECT_EQ(UserDefaults::suite(name)->stringForKey("searchEngine"), "brave");
    EXPECT_TRUE(errors.empty());
}

// A number is true unless it is zero, so 0.5 is true. Text is true for "yes" or "true" in either
// case shown, or when it is a number whose whole part is not zero: "  -2 " gives -2 and true,
// "0.5" gives 0 and false. Trailing words spoil it, as in "12 apples".
TEST_F(UserDefaultsTest, BooleanReadingFollowsThePlatformRules)
{
    struct Case {
        json value;
        bool expected;
    };
    const Case cases[] = {
        { true, true },
        { false, false },
        { 1, true },
        { -3, true },
        { 0, false },
        { 0.5, true },
        { 0.0, false },
        { "YES", true },
        { "yes", true },
        { "TRUE", true },
        { "true", true },
        { "1", true },
        { "  -2 ", true },
        { "+7", true },
        { "0", false },
        { "0.5", false }, // the whole part decides, as it does for integers
        { "1.5", true },
        { "NO", false },
        { "false", false },
        { "y", false },
        { "yes please", false },
        { "12 apples", false },
        { "", false },
        { nullptr, false },
        { json::array({ 1 }), false },
        { json::object({ { "a", true } }), false },
    };
    auto defaults = UserDefaults::inMemory(name);
    EXPECT_FALSE(defaults->boolForKey("absent"));
    for (const auto& row : cases) {
        SCOPED_TRACE(row.value.dump());
        defaults->set("flag", row.value);
        EXPECT_EQ(defaults->boolForKey("flag"), row.expected);
    }
}

TEST_F(UserDefaultsTest, TypedReadsGiveTheDefaultForOtherTypes)
{
    struct Case {
        json value;
        // Fractions are cut toward zero, so -2.9 gives -2, and values beyond the range stop at the
        // largest int64. Text is not read through a double: "9007199254740993" comes back exact.
        int64_t integer;
        // The same text as a double gives 9007199254740992, since 2^53 + 1 has no exact double.
        // "nan", "inf" and hexadecimal text count as no number and give 0.
        double number;
        // Numbers are not turned into text, and stored text comes back with its spaces, even when
        // it also reads as a number.
        std::optional<std::string> string;
        bool isDictionary;
        bool isArray;
    };
    constexpr auto int64Max = std::numeric_limits<int64_t>::max();
    const Case cases[] = {
        { 24, 24, 24.0, std::nullopt, false, false },
        { -2.9, -2, -2.9, std::nullopt, false, false },
        { 1e300, int64Max, 1e300, std::nullopt, false, false },
        { json(UINT64_MAX), int64Max, double(UINT64_MAX), std::nullopt, false, false },
        { "168", 168, 168.0, "168", false, false },
        { " 2.75 ", 2, 2.75, " 2.75 ", false, false },
        { "9007199254740993", 9007199254740993, 9007199254740992.0, "9007199254740993", false, false },
        { "1e3", 1000, 1000.0, "1e3", false, false },
        { "nan", 0, 0.0, "nan", false, false },
        { "inf", 0, 0.0, "inf", false, false },
        { "0x10", 0, 0.0, "0x10", false, false },
        { "twelve", 0, 0.0, "twelve", false, false },
        { true, 0, 0.0, std::nullopt, false, false },
        { nullptr, 0, 0.0, std::nullopt, false, false },
        { json::array({ "a" }), 0, 0.0, std::nullopt, false, true },
        { json::object(), 0, 0.0, std::nullopt, true, false },
    };
    auto defaults = UserDefaults::inMemory(name);
    for (const auto& row : cases) {
        SCOPED_TRACE(row.value.dump());
        defaults->set("key", row.value);
        EXPECT_EQ(defaults->integerForKey("key"), row.integer);
        EXPECT_DOUBLE_EQ(defaults->doubleForKey("key"), row.number);
        EXPECT_EQ(defaults->stringForKey("key"), row.string);
        EXPECT_EQ(defaults->dictionaryForKey("key").has_value(), row.isDictionary);
        EXPECT_EQ(defaults->arrayForKey("key").has_value(), row.isArray);
        // The untyped read returns the value as stored, whatever the typed reads make of it.
        EXPECT_EQ(defaults->object("key"), row.value);
    }
    EXPECT_EQ(defaults->integerForKey("absent"), 0);
    EXPECT_FALSE(defaults->object("absent"));
}

TEST_F(UserDefaultsTest, DamagedFileReadsAsEmptyAndStaysUntilTheFirstWrite)
{
    // This is well-formed JSON, so a syntax check alone would accept it; its 100000 nested arrays
    // are what must be refused.
    const std::string deep = std::string(R"({"a":)") + std::string(100000, '[') + std::string(100000, ']') + "}";
    struct Case {
        std::string contents;
        const char* reason;
    };
    const Case cases[] = {
        { "", "empty file" },
        { "searchEngine=bing", "not JSON" },
        { R"({"searchEngine": "bing")", "cut off" },
        { R"(["searchEngine", "bing"])", "an array, not an object" },
        { R"("bing")", "a bare string" },
        { "{\"searchEngine\": \"b\xff\xfeing\"}", "not UTF-8" },
        { deep, "nested beyond anything the program writes" },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.reason);
        auto file = fileOf(name);
        writeText(file, row.contents);
        auto defaults = UserDefaults::suite(name);
        EXPECT_FALSE(defaults->object("searchEngine"));
        // The deeply nested row holds its value under "a", so this is the check that shows it was
        // dropped.
        EXPECT_FALSE(defaults->object("a"));
        EXPECT_FALSE(defaults->boolForKey("contentBlockingEnabled"));
        // Opening and reading a damaged file must not rewrite it; the bytes stay as they were
        // until a value is set.
        EXPECT_EQ(readText(file), row.contents);

        defaults->set("contentBlockingEnabled", true);
        defaults->flush();
        EXPECT_EQ(json::parse(readText(file), nullptr, false), json({ { "contentBlockingEnabled", true } }));
        // Letting go of the suite makes the next row load its own file; a suite still held would
        // be returned again with this row's value.
        defaults.reset();
        fs::remove(file);
    }
}

TEST_F(UserDefaultsTest, FailedSaveIsLoggedAndTheValueStillChanges)
{
    // A folder where the file should be: it can be neither read nor replaced.
    auto file = fileOf(name);
    // writeText creates the parent folder of the path it gets, so naming a file below the suite's
    // path turns that path itself into a folder.
    writeText(file / "occupied", "");
    auto defaults = UserDefaults::suite(name);
    EXPECT_FALSE(defaults->object("searchEngine"));

    std::vector<std::string> heard;
    defaults->changed.connect([&](const std::string& key) { heard.push_back(key); });
    // Opening the unreadable path may have logged already; clearing here makes the count below
    // concern the save alone.
    errors.clear();
    defaults->set("searchEngine", "duckDuckGo");
    defaults->flush();

    EXPECT_EQ(defaults->stringForKey("searchEngine"), "duckDuckGo");
    EXPECT_EQ(heard, std::vector<std::string> { "searchEngine" });
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with("Defaults: Save of ")) << errors[0];
    EXPECT_TRUE(fs::exists(file / "occupied"));
    // A save that fails also has to clear away its own temporary file.
    EXPECT_TRUE(leftoverTemporaries().empty());
}

TEST_F(UserDefaultsTest, TextThatIsNotUtf8IsSavedAsValidJson)
{
    auto defaults = UserDefaults::suite(name);
    // A lone E9 byte is not valid UTF-8, and the JSON library's default dump throws on such text.
    // The save has to get round that for values and for keys; the exact replacement text is left
    // open.
    defaults->set("title", "caf\xe9");
    defaults->set("bad\xff key", 1);
    defaults->flush();
    EXPECT_TRUE(json::accept(readText(fileOf(name))));
    defaults->reloadForTesting();
    EXPECT_TRUE(defaults->stringForKey("title").has_value());
}

TEST_F(UserDefaultsTest, ObserversHearEveryWriteAndEveryRemovedKey)
{
    auto defaults = UserDefaults::suite(name);
    auto sameSuite = UserDefaults::suite(name);
    std::vector<std::string> heard;
    // The listener is connected through the second holder while the writes go through the first,
    // so it hears them only because both share one suite.
    sameSuite->changed.connect([&](const std::string& key) { heard.push_back(key); });

    defaults->set("blockingAllowlist", json::array({ "example.com" }));
    // Setting an equal value is announced again, although it needs no new save.
    defaults->set("blockingAllowlist", json::array({ "example.com" }));
    defaults->set("searchEngine", "bing");
    defaults->remove("absent");
    EXPECT_EQ(heard, (std::vector<std::string> { "blockingAllowlist", "blockingAllowlist", "searchEngine", "absent" }));

    heard.clear();
    UserDefaults::removePersistentDomain(name);
    // Removing the domain announces the keys the suite held. "absent" is missing here because it
    // never had a value.
    EXPECT_EQ(heard, (std::vector<std::string> { "blockingAllowlist", "searchEngine" }));
    EXPECT_FALSE(fs::exists(fileOf(name)));
    EXPECT_FALSE(defaults->object("searchEngine"));
    // Reading from disk again shows that the removal reached the file as well as the values in
    // memory.
    defaults->reloadForTesting();
    EXPECT_FALSE(defaults->object("blockingAllowlist"));
}

TEST_F(UserDefaultsTest, InMemorySuitesNeverTouchTheDisk)
{
    auto memory = UserDefaults::inMemory(name);
    memory->set("sitePermissions", json::object({ { "example.com", json::object() } }));
    EXPECT_FALSE(fs::exists(fileOf(name)));
    memory->reloadForTesting();
    // With no file to read from, a reload keeps the values of an in-memory suite.
    EXPECT_TRUE(memory->dictionaryForKey("sitePermissions"));

    UserDefaults::removePersistentDomain(name);
    // Despite its name, removePersistentDomain also empties the in-memory suite of that name.
    EXPECT_FALSE(memory->object("sitePermissions"));
    EXPECT_TRUE(errors.empty());
}

TEST_F(UserDefaultsTest, ABurstOfChangesIsSavedOnceOffTheMainThreadAfterTheDelay)
{
    // Each tab selection remembers the space's entry and the current space.
    auto defaults = UserDefaults::suite(name);
    auto space = Uuid::random().string();
    std::string lastEntry;
    // The 200 rounds make 400 changes, each with a new entry for the same space, so the one save
    // must carry the last entry.
    for (int selection = 0; selection < 200; ++selection) {
        lastEntry = Uuid::random().string();
        defaults->set("lastSelection", json { { space, lastEntry } });
        defaults->set("lastSpaceID", space);
    }
    clock.advance(UserDefaults::saveDelay - std::chrono::milliseconds(1));
    EXPECT_FALSE(fs::exists(fileOf(name))) << "nothing is written before the delay";

    // Once the delay is over the file follows without a flush, so a crash
    // from then on loses nothing.
    clock.advance(std::chrono::milliseconds(1));
    // The write happens on another thread, so the test pumps the main loop until the observer
    // reports it; the minute is just an upper limit.
    ASSERT_TRUE(runMainLoopUntil([&] { return saveCount() > 0; }, std::chrono::seconds(60)));
    // If a change were still unsaved, this flush would write it and raise the count to two.
    defaults->flush();
    ASSERT_EQ(saveCount(), 1u);
    EXPECT_NE(saveThreads[0], std::this_thread::get_id()) << "the write left the main thread";
    EXPECT_EQ(json::parse(readText(fileOf(name))), json({ { "lastSelection", { { space, lastEntry } } }, { "lastSpaceID", space } }));

    // Writing what the suite already holds saves nothing.
    defaults->set("lastSpaceID", space);
    defaults->remove("absent");
    EXPECT_EQ(clock.pendingCount(), 0u);
    EXPECT_TRUE(leftoverTemporaries().empty());
    EXPECT_TRUE(errors.empty());
}

TEST_F(UserDefaultsTest, AFlushWritesWhatIsPendingAndNoOlderSaveOvertakesIt)
{
    auto defaults = UserDefaults::suite(name);
    defaults->set("sidebarWidth", 240);
    // The first value's save is on its way to the writer while the second
    // value comes in; the flush at quit must leave the second on disk,
    // whichever of the two reaches the file first.
    clock.advance(UserDefaults::saveDelay);
    defaults->set("sidebarWidth", 320);
    UserDefaults::flushAll();
    EXPECT_EQ(json::parse(readText(fileOf(name)), nullptr, false), json({ { "sidebarWidth", 320 } }));

    // The delayed save has nothing left to do once flushed.
    auto saves = saveCount();
    // Setting 320 left a delayed save on the clock; firing it must find nothing to write.
    clock.fireAll();
    defaults->flush();
    EXPECT_EQ(saveCount(), saves);

    // A suite let go with a change still pending writes it as it goes.
    defaults->set("sidebarWidth", 400);
    defaults.reset();
    // The old suite is gone, so 400 can only come from the file it wrote while being destroyed.
    EXPECT_EQ(UserDefaults::suite(name)->integerForKey("sidebarWidth"), 400);
    EXPECT_TRUE(errors.empty());
}

TEST_F(UserDefaultsTest, RemovingTheDomainOutrunsItsPendingSaves)
{
    auto defaults = UserDefaults::suite(name);
    defaults->set("searchEngine", "bing");
    // This puts one save in the writer's hands, and the next set leaves a second waiting on the
    // clock, so the removal meets both kinds.
    clock.advance(UserDefaults::saveDelay);
    defaults->set("searchEngine", "brave");
    UserDefaults::removePersistentDomain(name);
    // The save still on the clock runs after the removal, and neither it nor the flush may bring
    // the file back.
    clock.fireAll();
    defaults->flush();
    EXPECT_FALSE(fs::exists(fileOf(name)));
    EXPECT_FALSE(defaults->object("searchEngine"));
}
