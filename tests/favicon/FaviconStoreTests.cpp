// The favicon store over a loader the test answers: which addresses it
// tries, what it remembers of each answer, the body limit, its files, and a
// fetch that straddles clearing.
#include "FaviconTestImages.h"

#include "favicon/FaviconStore.h"
#include "support/MainLoop.h"
#include "support/TemporaryDirectory.h"
#include "support/TestAddress.h"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <map>

namespace tavro::testing {
namespace {

// A loader whose answers the test lays out by address. An address without
// an answer fails as a network error would.
class FakeLoader {
public:
    // One scripted reply. The defaults describe a plain success: status 200, no declared length
    // (-1), and a body handed over in pieces of 16384 bytes, so a test sets just the fields that
    // differ.
    struct Answer {
        std::optional<unsigned> status = 200;
        std::string body;
        std::int64_t declaredLength = -1;
        std::size_t pieceBytes = 16384;
        bool readFails = false;
        bool held = false; // waits until `release`
    };

    // Keyed by the exact address string and looked up anew at each request, so a test can change a
    // site's answer between two fetches.
    std::map<std::string, Answer> answers;
    // Filled before the answer is looked up, so requests that fail for want of an answer are
    // counted too.
    std::vector<std::string> requested;
    int cancels = 0;
    int piecesRead = 0;

    // The returned function holds a bare pointer to this object, so the loader must outlive any
    // store built on it. The fixture ensures that by declaring the loader before the store.
    FaviconStore::Loader function()
    {
        return [this](Url iconURL, std::string) { return load(std::move(iconURL)); };
    }

    void release()
    {
        // The list is moved out first: a load that becomes held while these resolve goes into a
        // fresh list instead of changing the one being walked. It also brings heldCount back to
        // zero.
        auto promises = std::move(held_);
        for (auto& promise : promises)
            promise.resolve(true);
    }
    // Tests wait for this to reach 1, which shows that a fetch has got as far as the loader and is
    // suspended there.
    std::size_t heldCount() const { return held_.size(); }

private:
    // Plays the network side of a fetch: records the request, fails if no answer is laid out,
    // waits if the answer is held, then returns a response whose body is pulled piece by piece
    // through read.
    Task<std::optional<FaviconStore::Response>> load(Url iconURL)
    {
        requested.push_back(iconURL.string());
        auto found = answers.find(iconURL.string());
        if (found == answers.end())
            co_return std::nullopt;
        // A copy, so that a held load finishes with the answer it found when it was requested,
        // whatever the test does to the map meanwhile.
        Answer answer = found->second;
        if (answer.held) {
            // The promise is parked in held_, and the wait below ends when release resolves it.
            auto hold = withCallback<bool>([this](Promise<bool> promise) { held_.push_back(promise); });
            co_await std::move(hold);
        }
        FaviconStore::Response response;
        response.statusCode = answer.status;
        response.expectedContentLength = answer.declaredLength;
        // The read position is shared by pointer because nextChunk is called repeatedly and may be
        // copied; each call has to go on where the last one stopped.
        auto offset = std::make_shared<std::size_t>(0);
        response.nextChunk = [this, answer, offset] { return read(answer, offset); };
        response.cancel = [this] { ++cancels; };
        co_return response;
    }

    // Gives the next piece of the body. A body of 20000 bytes comes as 16384 bytes, then 3616,
    // then the end.
    Task<FaviconStore::Chunk> read(Answer answer, std::shared_ptr<std::size_t> offset)
    {
        // Checked before the body, so a failing answer delivers no data at all, not even a first
        // piece.
        if (answer.readFails)
            co_return FaviconStore::Chunk::failed();
        if (*offset >= answer.body.size())
            co_return FaviconStore::Chunk::end();
        // Counted after the failure and end checks, so the number covers pieces that carried data
        // and not the closing end marker.
        ++piecesRead;
        std::string piece = answer.body.substr(*offset, answer.pieceBytes);
        *offset += piece.size();
        co_return FaviconStore::Chunk::data(std::move(piece));
    }

    std::vector<Promise<bool>> held_;
};

// Gives each test an empty folder, a loader and a store of its own. The order of the members
// matters: the store is built from the loader and the folder and is destroyed before both.
class FaviconStoreTests : public ::testing::Test {
protected:
    TemporaryDirectory folder;
    FakeLoader loader;
    // Just a path: the fixture does not create the folder, so tests can check whether the store
    // did.
    std::filesystem::path iconsFolder = folder.path() / "Favicons";
    std::shared_ptr<FaviconStore> store = std::make_shared<FaviconStore>(loader.function(), iconsFolder);
    // At 32 pixels it lies under the 64-pixel limit, so the stored picture keeps its width and
    // tests can look for exactly 32.
    std::string icon = solidImage(32, 32);

    // Runs one fetch to its end.
    void fetch(const char* page, std::optional<const char*> declared = std::nullopt)
    {
        bool done = false;
        Url pageURL = address(page);
        std::optional<Url> declaredURL = declared ? std::optional(address(*declared)) : std::nullopt;
        spawn([&]() -> Task<void> {
            co_await store->fetchIfNeeded(pageURL, declaredURL);
            // Set once the fetch has ended, whether or not it found an icon. Callers check the
            // outcome themselves.
            done = true;
        });
        // A failure here leaves this helper but not the test that called it.
        ASSERT_TRUE(runMainLoopUntil([&] { return done; }));
    }

    // Matches the whole address as a string and counts from the start of the test, or from the
    // last time the test cleared the list.
    std::size_t requestsTo(const std::string& url) const
    {
        return std::size_t(std::count(loader.requested.begin(), loader.requested.end(), url));
    }
};

TEST_F(FaviconStoreTests, SiteKeysDropCaseAndOneLeadingWww)
{
    // Scheme, port and path play no part in the key: the page on port 8080 gives plain
    // "mail.example.com". Addresses without a web host have no key.
    struct Row {
        const char* page;
        std::optional<std::string> key;
    } rows[] = {
        { "https://WWW.Example.COM/a", "example.com" },
        { "https://www.www.example.com/", "www.example.com" }, // only one is dropped
        { "http://mail.example.com:8080/", "mail.example.com" },
        { "file:///etc/hosts", std::nullopt },
        { "about:blank", std::nullopt },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.page);
        EXPECT_EQ(FaviconStore::siteKey(address(row.page)), row.key);
    }
}

TEST_F(FaviconStoreTests, FileNamesKeepLettersDigitsDotsAndDashesOnly)
{
    EXPECT_EQ(FaviconStore::fileName("example.com"), "example.com.png");
    EXPECT_EQ(FaviconStore::fileName("my-site.co.uk"), "my-site.co.uk.png");
    // Each refused character becomes one underscore, so neighbours are not merged: "::" turns into
    // "__".
    EXPECT_EQ(FaviconStore::fileName("[fe80::1]"), "_fe80__1_.png"); // an IPv6 host
    EXPECT_EQ(FaviconStore::fileName("a%20b"), "a_20b.png");
    // The dots stay, but with both slashes replaced the result is a single path component.
    EXPECT_EQ(FaviconStore::fileName("../../etc"), ".._.._etc.png"); // never leaves the folder
    // Letters are not limited to ASCII.
    EXPECT_EQ(FaviconStore::fileName("bücher.de"), "bücher.de.png");
}

TEST_F(FaviconStoreTests, CandidatesAreARelatedHttpsDeclaredIconThenTheSiteRoot)
{
    // The candidates are compared in order, since the store asks for the declared icon before it
    // falls back to the root. An empty list means there is nothing to fetch.
    struct Row {
        const char* name;
        const char* page;
        std::optional<const char*> declared;
        std::vector<std::string> candidates;
    } rows[] = {
        { "declared icon on a subdomain", "https://example.com/a", "https://static.example.com/i.png",
            { "https://static.example.com/i.png", "https://example.com/favicon.ico" } },
        { "plain-http icon and page: only the https root, without the page's port", "http://example.com:8080/",
            "http://example.com:8080/i.png", { "https://example.com/favicon.ico" } },
        { "an https page keeps its port", "https://example.com:8443/", std::nullopt,
            { "https://example.com:8443/favicon.ico" } },
        { "an icon on a CDN is not used", "https://example.com/", "https://cdn.other.net/example.ico",
            { "https://example.com/favicon.ico" } },
        { "a declared root icon is tried once", "https://example.com/", "https://example.com/favicon.ico",
            { "https://example.com/favicon.ico" } },
        { "not a web page", "file:///tmp/a.html", std::nullopt, {} },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::optional<Url> declared = row.declared ? std::optional(address(*row.declared)) : std::nullopt;
        std::vector<std::string> candidates;
        for (auto& candidate : FaviconStore::candidateURLs(address(row.page), declared))
            candidates.push_back(candidate.string());
        EXPECT_EQ(candidates, row.candidates);
    }
}

TEST_F(FaviconStoreTests, AFetchedIconIsSharedByTheSiteKeptOnDiskAndNeverFetchedAgain)
{
    // The root icon keeps the host as the page wrote it.
    loader.answers["https://WWW.Example.com/favicon.ico"] = { .body = icon };
    // Taken under another spelling of the host than the one fetched below; both reduce to the key
    // "example.com", so the change must be seen here.
    auto revision = store->revision(address("https://example.com/"));
    int changes = 0;
    revision->value.changed.connect([&] { ++changes; });

    fetch("https://WWW.Example.com/page");

    // Asked for with http although the icon came over https: the site key ignores the scheme.
    auto image = store->image(address("http://example.com/other"));
    ASSERT_TRUE(image);
    EXPECT_EQ(gdk_texture_get_width(image.get()), 32);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(std::filesystem::exists(iconsFolder / "example.com.png"));

    fetch("https://example.com/again");
    // Still the one request from the first fetch, even though this page's root address is spelled
    // differently from the one already loaded.
    EXPECT_EQ(loader.requested.size(), 1u);

    // The next run finds it on disk without fetching.
    FakeLoader silent;
    // Its loader has no answers, so an icon found here can have come from the folder alone.
    FaviconStore nextRun(silent.function(), iconsFolder);
    auto fromDisk = nextRun.image(address("https://example.com/"));
    ASSERT_TRUE(fromDisk);
    EXPECT_EQ(gdk_texture_get_width(fromDisk.get()), 32);
}

TEST_F(FaviconStoreTests, AnswersAreJudgedByStatus)
{
    // The rows place 3xx and 4xx answers among the misses, while 1xx and 5xx answers leave the
    // address open to another try.
    struct Row {
        unsigned status;
        bool remembered; // a miss: never asked again this run
    } rows[] = {
        { 301, true }, // a redirection the loader refused to follow
        { 304, true },
        { 404, true },
        { 499, true },
        { 500, false },
        { 503, false },
        { 101, false },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.status);
        // Without this a miss remembered in one row would keep the next row from asking at all.
        store->removeAll();
        loader.requested.clear();
        // The body is a good icon in each row, so a refusal can be due to the status alone.
        loader.answers["https://example.com/favicon.ico"] = { .status = row.status, .body = icon };
        fetch("https://example.com/");
        // The second fetch tells the two cases apart: a remembered miss leaves the count at 1, a
        // forgotten one raises it to 2.
        fetch("https://example.com/");
        EXPECT_EQ(requestsTo("https://example.com/favicon.ico"), row.remembered ? 1u : 2u);
        EXPECT_FALSE(store->image(address("https://example.com/")));
    }
}

TEST_F(FaviconStoreTests, AMissIsForgottenWhenBrowsingDataIsCleared)
{
    loader.answers["https://example.com/favicon.ico"] = { .status = 404 };
    fetch("https://example.com/");
    EXPECT_EQ(store->misses().count(address("https://example.com/favicon.ico")), 1u);

    store->removeAll();
    loader.answers["https://example.com/favicon.ico"] = { .body = icon };
    fetch("https://example.com/");
    // The request list was not cleared, so this is one request before the clearing and one after
    // it.
    EXPECT_EQ(requestsTo("https://example.com/favicon.ico"), 2u);
    EXPECT_TRUE(store->image(address("https://example.com/")));
}

TEST_F(FaviconStoreTests, ADeclaredIconThatMissesFallsBackToTheRoot)
{
    // The status is 200 here; bytes that do not decode as an image make a miss just as a 404 does.
    loader.answers["https://example.com/icon.png"] = { .body = "<html>not an image</html>" };
    loader.answers["https://example.com/favicon.ico"] = { .body = icon };
    fetch("https://example.com/", "https://example.com/icon.png");
    EXPECT_TRUE(store->image(address("https://example.com/")));
    EXPECT_EQ(store->misses().count(address("https://example.com/icon.png")), 1u);
}

TEST_F(FaviconStoreTests, FailedTransfersAreTriedAgain)
{
    // No answer at all: the loader fails as on a network error.
    fetch("https://example.com/");
    loader.answers["https://example.com/favicon.ico"] = { .body = icon, .readFails = true };
    fetch("https://example.com/");
    // The first fetch got no response, so there was nothing to cancel. The one cancel belongs to
    // the body that failed while being read.
    EXPECT_EQ(loader.cancels, 1);
    loader.answers["https://example.com/favicon.ico"] = { .body = icon };
    fetch("https://example.com/");
    // One request for each fetch: neither kind of failure was kept as a miss.
    EXPECT_EQ(requestsTo("https://example.com/favicon.ico"), 3u);
    EXPECT_TRUE(store->image(address("https://example.com/")));
}

TEST_F(FaviconStoreTests, BodiesOverTheLimitAreMissesAndStopBeingRead)
{
    const std::size_t limit = std::size_t(FaviconStore::maximumBodyBytes);
    // With pieces of 16384 bytes, 32 of them carry 524288 bytes. The streamed rows over the limit
    // are allowed a 33rd, the piece that crosses it; a declared length over the limit must be
    // refused before the first.
    struct Row {
        const char* name;
        FakeLoader::Answer answer;
        bool rendered;
        int piecesAtMost;
    } rows[] = {
        { "exactly the limit, streamed", { .body = pngOfExactSize(limit) }, true, 32 },
        { "one byte over, streamed", { .body = pngOfExactSize(limit + 1) }, false, 33 },
        { "a declared length over the limit is not read",
            { .body = pngOfExactSize(limit + 1), .declaredLength = std::int64_t(limit + 1) }, false, 0 },
        { "a body far over the limit stops right after it",
            { .body = std::string(limit * 4, 'x') }, false, 33 },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        store->removeAll();
        loader.piecesRead = 0;
        loader.cancels = 0;
        loader.answers["https://example.com/favicon.ico"] = row.answer;
        fetch("https://example.com/");
        EXPECT_EQ(bool(store->image(address("https://example.com/"))), row.rendered);
        // For the last row this is the check that counts: a body of "x" would not render anyway,
        // so the missing image alone would not show that reading stopped.
        EXPECT_LE(loader.piecesRead, row.piecesAtMost);
        // A transfer read to its end is not cancelled; one given up is cancelled exactly once,
        // even if no piece was read.
        EXPECT_EQ(loader.cancels, row.rendered ? 0 : 1);
    }
}

TEST_F(FaviconStoreTests, OneSiteIsFetchedOnceAtATime)
{
    loader.answers["https://example.com/favicon.ico"] = { .body = icon, .held = true };
    bool firstDone = false;
    // Started by hand because the fetch helper waits for the end, which cannot come before
    // release.
    spawn([&]() -> Task<void> {
        co_await store->fetchIfNeeded(address("https://example.com/"), std::nullopt);
        firstDone = true;
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return loader.heldCount() == 1; }));
    EXPECT_TRUE(store->isInFlight("example.com"));
    fetch("https://www.example.com/"); // returns at once: the site is in flight
    EXPECT_EQ(loader.requested.size(), 1u);

    loader.release();
    ASSERT_TRUE(runMainLoopUntil([&] { return firstDone; }));
    EXPECT_FALSE(store->isInFlight("example.com"));
    EXPECT_TRUE(store->image(address("https://example.com/")));
}

TEST_F(FaviconStoreTests, ClearingDuringAFetchKeepsNothingOfIt)
{
    loader.answers["https://example.com/favicon.ico"] = { .body = icon, .held = true };
    auto revision = store->revision(address("https://example.com/"));
    bool done = false;
    spawn([&]() -> Task<void> {
        co_await store->fetchIfNeeded(address("https://example.com/"), std::nullopt);
        done = true;
    });
    // Makes sure the clearing below falls inside the fetch, after the request and before its
    // answer.
    ASSERT_TRUE(runMainLoopUntil([&] { return loader.heldCount() == 1; }));

    store->removeAll();
    EXPECT_EQ(revision->value.get(), 1); // views look again at once
    loader.release();
    ASSERT_TRUE(runMainLoopUntil([&] { return done; }));

    EXPECT_FALSE(store->image(address("https://example.com/")));
    EXPECT_FALSE(std::filesystem::exists(iconsFolder / "example.com.png"));
    EXPECT_FALSE(store->isInFlight("example.com"));
    // The late answer is a good icon, yet it is neither stored nor announced: the one change is
    // the clearing itself.
    EXPECT_EQ(revision->value.get(), 1);
}

TEST_F(FaviconStoreTests, ClearedIconsStayGoneEvenWhereAFileIsLeftBehind)
{
    loader.answers["https://example.com/favicon.ico"] = { .body = icon };
    fetch("https://example.com/");
    std::string kept;
    {
        std::ifstream file(iconsFolder / "example.com.png", std::ios::binary);
        kept.assign(std::istreambuf_iterator<char>(file), {});
    }
    // Guards the check at the end: putting back an empty file would yield no icon for the wrong
    // reason.
    ASSERT_FALSE(kept.empty());

    store->removeAll();
    EXPECT_FALSE(std::filesystem::exists(iconsFolder));
    // A file that could not be deleted (or that reappears) is never read
    // again in this run.
    std::filesystem::create_directories(iconsFolder);
    // These are the store's own valid bytes under the right name, so the missing icon below comes
    // from the clearing and not from the file. The temporary stream closes at the end of the
    // statement, before the lookup.
    std::ofstream(iconsFolder / "example.com.png", std::ios::binary) << kept;
    EXPECT_FALSE(store->image(address("https://example.com/")));
    // Nothing with ".removed-" in its name may stay beside the icons folder once removeAll has
    // returned.
    for (auto& entry : std::filesystem::directory_iterator(folder.path()))
        EXPECT_EQ(entry.path().filename().string().find(".removed-"), std::string::npos) << entry.path();
}

TEST_F(FaviconStoreTests, FilesThatAreNotOurIconsAreIgnored)
{
    std::filesystem::create_directories(iconsFolder);
    // A valid PNG, but larger than the 64 pixels the store scales its own icons to.
    std::ofstream(iconsFolder / "big.example.png", std::ios::binary) << solidImage(300, 300);
    std::ofstream(iconsFolder / "junk.example.png", std::ios::binary) << "not a png";
    std::ofstream(iconsFolder / "fine.example.png", std::ios::binary) << solidImage(16, 16);
    EXPECT_FALSE(store->image(address("https://big.example/")));
    EXPECT_FALSE(store->image(address("https://junk.example/")));
    // The store was built before these files were written, so it looks in the folder when asked
    // and not just at the start.
    EXPECT_TRUE(store->image(address("https://fine.example/")));
}

TEST_F(FaviconStoreTests, WithoutAFolderIconsLiveInMemoryOnly)
{
    // A second store on the fixture's loader. The fetch helper works on the fixture's own store,
    // so this fetch is spawned by hand.
    FaviconStore memoryOnly(loader.function(), std::nullopt);
    loader.answers["https://example.com/favicon.ico"] = { .body = icon };
    bool done = false;
    spawn([&]() -> Task<void> {
        co_await memoryOnly.fetchIfNeeded(address("https://example.com/"), std::nullopt);
        done = true;
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return done; }));
    EXPECT_TRUE(memoryOnly.image(address("https://example.com/")));
    EXPECT_FALSE(std::filesystem::exists(iconsFolder));
}

} // namespace
} // namespace tavro::testing
