/*
 * Opens stores from real files in a temporary folder and checks what happens when a file cannot be
 * used. A file that is no store is renamed aside and a fresh store takes its place, while a store
 * locked by another connection stays where it is and the session refuses to save. The fixture
 * supplies a fixed opening time and collects log messages, so the tests can compare exact file
 * names and text.
 */
#include "StoreFixture.h"
#include "support/TemporaryDirectory.h"

#include "platform/Logger.h"

#include <sqlite3.h>

#include <fstream>

using namespace tavro;
using namespace tavro::testing;

namespace {

class StoreOpeningTest : public StoreFixture {
protected:
    TemporaryDirectory folder;
    // Members are initialised in the order they are declared, so folder has to stay above this
    // line.
    std::filesystem::path storeFile = folder.path() / "default.store";
    Date openedAt = Date(std::chrono::seconds(1'700'000'123));
    std::vector<std::string> logged;

    void SetUp() override
    {
        // The sink captures this, so TearDown has to remove it before the fixture is destroyed.
        Logger::setSinkForTesting([this](Logger::Level, const std::string& category, const std::string& message) {
            logged.push_back(category + ": " + message);
        });
    }
    void TearDown() override { Logger::setSinkForTesting(nullptr); }

    void writeFile(const std::filesystem::path& path, const std::string& bytes)
    {
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before a test opens it.
        std::ofstream(path, std::ios::binary) << bytes;
    }

    std::shared_ptr<ModelContainer> open()
    {
        return openModelContainer(storeFile, [this] { return openedAt; });
    }

    std::vector<std::string> fileNames()
    {
        std::vector<std::string> names;
        for (auto& item : std::filesystem::directory_iterator(folder.path()))
            names.push_back(item.path().filename().string());
        // A directory iterator promises no order, so the names are sorted before lists are
        // compared.
        std::sort(names.begin(), names.end());
        return names;
    }
};

} // namespace

TEST_F(StoreOpeningTest, ACorruptStoreIsMovedAsideWithItsCompanionsAndAFreshOneOpens)
{
    // These bytes do not begin with the SQLite header, so the file cannot be read as a database.
    writeFile(storeFile, std::string(8192, '\x5a'));
    writeFile(storeFile.string() + "-wal", "not a wal file");

    auto container = open();
    ASSERT_FALSE(container->isStoredInMemoryOnly());
    EXPECT_FALSE(container->keptStoreError());
    auto names = fileNames();
    // The suffix is the opening time in whole seconds. A companion keeps its own ending after it,
    // so default.store-wal becomes default.store.unreadable-1700000123-wal.
    EXPECT_TRUE(std::count(names.begin(), names.end(), "default.store.unreadable-1700000123"));
    EXPECT_TRUE(std::count(names.begin(), names.end(), "default.store.unreadable-1700000123-wal"));
    EXPECT_FALSE(std::count(names.begin(), names.end(), "default.store.unreadable-1700000123-shm"));
    ASSERT_EQ(logged.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the error text after it open.
    EXPECT_EQ(logged[0].rfind("Persistence: Store failed to open, moving it aside: ", 0), 0u) << logged[0];

    // A first launch on the fresh store.
    auto store = BrowserStore::make(container, defaults, nullptr, environment());
    EXPECT_TRUE(store->launchFoundNoSpaces());
    EXPECT_FALSE(store->launchReadFailed());
}

TEST_F(StoreOpeningTest, AnotherProgramsDatabaseIsNotTakenForAStore)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(storeFile.c_str(), &db), SQLITE_OK);
    // SQLite accepts this file as a valid database, so the refusal has to come from what it
    // contains.
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE notes (body TEXT)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    auto container = open();
    EXPECT_FALSE(container->isStoredInMemoryOnly());
    EXPECT_TRUE(std::filesystem::exists(storeFile.string() + ".unreadable-1700000123"));
}

TEST_F(StoreOpeningTest, ALockedStoreIsKeptAndTheSessionSavesNothing)
{
    {
        // The block drops the first session's container and store before the file is measured and
        // locked.
        auto first = open();
        auto store = BrowserStore::make(first, defaults, nullptr, environment());
        ASSERT_TRUE(store->launchFoundNoSpaces());
    }
    auto sizeBefore = std::filesystem::file_size(storeFile);

    // Another process holds the file exclusively.
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(storeFile.c_str(), &holder), SQLITE_OK);
    // BEGIN EXCLUSIVE takes the lock at once instead of waiting for a first write, so the open
    // below already meets a locked file.
    ASSERT_EQ(sqlite3_exec(holder, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);

    auto container = open();
    EXPECT_TRUE(container->keptStoreError());
    auto store = BrowserStore::make(container, defaults, nullptr, environment());
    EXPECT_TRUE(store->launchReadFailed());
    EXPECT_EQ(store->spaces().size(), 1u);
    EXPECT_FALSE(store->save());

    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    // In exclusive locking mode a rollback does not give up the file lock. Closing the connection
    // does, and the reopening below depends on it.
    sqlite3_close(holder);
    EXPECT_TRUE(std::filesystem::exists(storeFile));
    EXPECT_GE(std::filesystem::file_size(storeFile), sizeBefore);
    for (auto& name : fileNames())
        EXPECT_EQ(name.find("unreadable"), std::string::npos) << name;

    // The kept store still holds the first launch's space.
    auto reopened = open();
    EXPECT_EQ(reopened->mainContext()->fetchSpaces().items.size(), 1u);
}

TEST_F(StoreOpeningTest, MovingAsideSkipsCompanionsThatDoNotExist)
{
    writeFile(storeFile, "garbage");
    moveStoreAside(storeFile, openedAt);
    // Comparing the whole listing shows both that the original name is gone and that no companion
    // files were created.
    EXPECT_EQ(fileNames(), std::vector<std::string> { "default.store.unreadable-1700000123" });
}
