/*
 * Exercises bookmarks from address to storage: how a page address is reduced to the one form that
 * is stored, then adding, removing, renaming, searching and looking up through the store. Most
 * checks watch counters such as the revision, the saves and the fetches, because they show whether
 * a call did work, not just what it left behind. The last two tests make reads fail through the
 * model context and check what the store keeps. A failure has to be switched on before the read it
 * should hit and off again before the state is inspected.
 */
#include "StoreFixture.h"

#include "platform/Logger.h"
#include "store/BookmarkAddress.h"
#include "store/LibraryBookmark.h"

using namespace tavro;
using namespace tavro::testing;
using namespace std::chrono_literals;

namespace {

class BookmarksTest : public StoreFixture {
protected:
    std::shared_ptr<BrowserStore> store = makeStore();

    // Keeps the order the store returned, so a comparison with a list of titles checks the sorting
    // along with the matching.
    std::vector<std::string> titles(std::string_view query)
    {
        std::vector<std::string> result;
        for (auto& bookmark : store->bookmarks(query))
            result.push_back(bookmark->title());
        return result;
    }
};

} // namespace

// The rows show what is dropped and what is kept: fragment and credentials go, the host is
// lowercased and an empty path becomes "/", while port, query and the case of the path stay.
// Addresses that are not http or https have no bookmark form.
TEST(BookmarkAddress, OneAddressPerPage)
{
    struct Row {
        const char* page;
        const char* expected; // nullptr: cannot be bookmarked
    } rows[] = {
        { "https://example.com/a#section", "https://example.com/a" },
        { "https://example.com/a#", "https://example.com/a" },
        { "https://EXAMPLE.com/Path?Q=A", "https://example.com/Path?Q=A" },
        { "https://example.com", "https://example.com/" },
        { "http://me:pw@example.com:8080/x?y", "http://example.com:8080/x?y" },
        { "ftp://example.com/file", nullptr },
        { "data:text/plain,hi", nullptr },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.page);
        auto address = bookmarkAddress(url(row.page));
        if (row.expected)
            EXPECT_EQ(address, url(row.expected));
        else
            EXPECT_FALSE(address);
    }
}

TEST_F(BookmarksTest, ToggleAddsAndRemovesThePagesOneBookmark)
{
    // Later checks are relative to this value, so they do not depend on where the counter starts.
    int revision = store->bookmarksRevision();
    // One call covers credentials, host case, missing path and fragment at once, and the title
    // needs trimming at both ends.
    EXPECT_TRUE(store->toggleBookmark(url("https://me:pw@Example.com#top"), "  Example \n"));
    auto stored = store->bookmarks("");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->url(), url("https://example.com/"));
    EXPECT_EQ(stored[0]->title(), "Example");
    EXPECT_EQ(stored[0]->createdAt(), clock);
    EXPECT_EQ(store->bookmarkedAddresses(), std::set<Url> { url("https://example.com/") });

    // Another form of the same address removes it.
    EXPECT_FALSE(store->toggleBookmark(url("https://example.com/#other"), "Example"));
    EXPECT_TRUE(store->bookmarks("").empty());
    EXPECT_TRUE(store->bookmarkedAddresses().empty());
    // One step for the add and one for the removal.
    EXPECT_EQ(store->bookmarksRevision(), revision + 2);

    // False is also the answer to a removal, so the unchanged revision is what tells that nothing
    // happened here.
    EXPECT_FALSE(store->toggleBookmark(url("data:text/plain,hi"), "Data"));
    EXPECT_EQ(store->bookmarksRevision(), revision + 2);

    // Persisted: the in-memory store holds it for the next reader.
    store->toggleBookmark(url("https://kept.example/"), "Kept");
    // A second store built by the fixture has to read the bookmark for itself, since it shares no
    // bookmarked set with the first.
    auto reread = makeStore();
    EXPECT_EQ(reread->bookmarkedAddresses(), std::set<Url> { url("https://kept.example/") });
}

TEST_F(BookmarksTest, TitlesAreTrimmedAndRenamingIgnoresNoChange)
{
    store->toggleBookmark(url("https://a.example/"), "   ");
    auto bookmark = store->bookmarks("").front();
    EXPECT_EQ(bookmark->title(), "");

    int revision = store->bookmarksRevision();
    int saves = store->modelContext()->saveCount();
    store->renameBookmark(bookmark, " \n ");
    EXPECT_EQ(bookmark->title(), "");
    store->renameBookmark(bookmark, "Atlas");
    store->renameBookmark(bookmark, "  Atlas ");
    EXPECT_EQ(bookmark->title(), "Atlas");
    // Of the three renames one counts: " \n " trims to the empty title already there, "Atlas" is
    // new, and "  Atlas " trims to the title just set. Comparing before trimming would give three
    // steps and three saves.
    EXPECT_EQ(store->bookmarksRevision(), revision + 1);
    EXPECT_EQ(store->modelContext()->saveCount(), saves + 1);
}

TEST_F(BookmarksTest, ListedNewestFirstAndSearchedByTitleAndHost)
{
    store->toggleBookmark(url("https://www.recipes.example/soup"), "Soup");
    // The clock moves between the adds so that each bookmark has its own creation time; equal
    // times would leave newest first undefined.
    clock += 1min;
    store->toggleBookmark(url("https://cafe.example/"), "Caf\xC3\xA9 Flore");
    clock += 1min;
    store->toggleBookmark(url("https://news.example/"), "Morning news");

    EXPECT_EQ(titles(""), (std::vector<std::string> { "Morning news", "Caf\xC3\xA9 Flore", "Soup" }));
    // Neither case nor accents matter to the search, so plain capitals find the accented title.
    EXPECT_EQ(titles("CAFE"), (std::vector<std::string> { "Caf\xC3\xA9 Flore" }));
    // Each word may match in a different field: "soup" is in the title and "recipes" in the host.
    // All words must match the same bookmark, which is why "soup news" below finds none.
    EXPECT_EQ(titles("soup recipes"), (std::vector<std::string> { "Soup" }));
    EXPECT_EQ(titles("soup news"), (std::vector<std::string> {}));

    int fetches = store->libraryFetchCount();
    auto rows = store->bookmarkRows();
    // One fetch serves all three rows; reading per row would raise the count by three.
    EXPECT_EQ(store->libraryFetchCount(), fetches + 1);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].host, "recipes.example");
    EXPECT_EQ(rows[2].url, url("https://www.recipes.example/soup"));
    EXPECT_EQ(rows[0].createdAt, clock);
}

TEST_F(BookmarksTest, FoundByIdUntilRemovedAndIdsAreNeverReused)
{
    store->toggleBookmark(url("https://a.example/"), "A");
    auto row = store->bookmarkRows().front();
    auto bookmark = store->bookmarkWithID(row.id);
    ASSERT_TRUE(bookmark);
    EXPECT_EQ(store->bookmarkForAddress(url("https://a.example/")), bookmark);

    int revision = store->bookmarksRevision();
    store->removeBookmark(bookmark);
    // Removing the same object again must be harmless and must not move the revision a second
    // time.
    store->removeBookmark(bookmark);
    EXPECT_EQ(store->bookmarksRevision(), revision + 1);
    EXPECT_FALSE(store->bookmarkWithID(row.id));
    EXPECT_FALSE(store->bookmarkForAddress(url("https://a.example/")));

    store->toggleBookmark(url("https://a.example/"), "A again");
    // The address is the same as before, but the new bookmark gets a new id, so a row held from
    // before the removal cannot reach it.
    EXPECT_NE(store->bookmarkRows().front().id, row.id);
    EXPECT_FALSE(store->bookmarkWithID(row.id));
}

TEST_F(BookmarksTest, AFailedReadKeepsTheBookmarkedSetAndLogsOnce)
{
    store->toggleBookmark(url("https://a.example/"), "A");
    std::vector<std::string> logged;
    // The sink refers to a local vector, so it has to be taken out again before the test ends.
    Logger::setSinkForTesting([&](Logger::Level, const std::string&, const std::string& message) { logged.push_back(message); });
    store->modelContext()->setFetchFailureForTesting(ModelKind::bookmark);
    store->reloadBookmarkedAddresses();
    // A second read that fails: the list comes back empty, yet together with the reload above only
    // one message is logged.
    EXPECT_TRUE(store->bookmarks("").empty());
    store->modelContext()->setFetchFailureForTesting(std::nullopt);
    Logger::setSinkForTesting(nullptr);

    EXPECT_EQ(store->bookmarkedAddresses(), std::set<Url> { url("https://a.example/") });
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_TRUE(logged[0].starts_with("Reading bookmarks failed; their state is kept as it was: "));
}

TEST_F(BookmarksTest, AfterAFailedLaunchReadBookmarksChangeForTheRunOnly)
{
    // The store reads while it is being made, so the failure has to be in place before makeStore
    // and is lifted right after it.
    container->mainContext()->setFetchFailureForTesting(ModelKind::bookmark);
    auto failed = makeStore();
    container->mainContext()->setFetchFailureForTesting(std::nullopt);
    ASSERT_TRUE(failed->launchReadFailed());

    EXPECT_TRUE(failed->toggleBookmark(url("https://run.example/"), "Run"));
    EXPECT_EQ(failed->bookmarkedAddresses().size(), 1u);
    EXPECT_EQ(failed->bookmarks("").size(), 1u);
    // The toggle worked in memory, but its insert is still pending in the context, so it lasts
    // only as long as this run.
    EXPECT_TRUE(failed->modelContext()->hasChanges()) << "nothing reached the store";
}
