// Website data through the engine: clearing the listed sessions, and the
// tabs' data on disk through real page sessions over a persistent network
// session in a folder of the test: the cookies a page sets are kept for the
// next session, a private tab's never reach the disk, and clearing a range
// takes the cookies of the sites visited in it.
#include "engine/WebKitWebsiteData.h"

#include "engine/PageSessionFixture.h"
#include "engine/WebViewConfiguration.h"
#include "store/Calendar.h"
#include "store/HistoryEntry.h"
#include "support/MainLoop.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <sys/stat.h>
#include <webkit/webkit.h>

#include <fstream>
#include <iterator>
#include <set>

using namespace tavro;
using namespace tavro::testing;
using namespace std::chrono_literals;
// The engine's C API has a type of the same name: ours is tavro::WebKitWebsiteData.

namespace {

GRef<WebKitNetworkSession> ephemeralSession()
{
    return GRef<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
}

// Runs a task to its end on the main loop.
template <typename T>
std::optional<T> run(std::function<Task<T>()> make)
{
    std::optional<T> answer;
    spawn([&]() -> Task<void> { answer = co_await make(); });
    EXPECT_TRUE(runMainLoopUntil([&] { return answer.has_value(); }));
    return answer;
}

WebKitCookieManager* cookies(const GRef<WebKitNetworkSession>& session)
{
    return webkit_network_session_get_cookie_manager(session.get());
}

bool addCookie(const GRef<WebKitNetworkSession>& session, const char* name, const char* domain)
{
    auto added = run<bool>([&]() -> Task<bool> {
        SoupCookie* cookie = soup_cookie_new(name, "yes", domain, "/", 86400);
        auto result = co_await gAsync([&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
            webkit_cookie_manager_add_cookie(cookies(session), cookie, cancellable, done, data);
        });
        soup_cookie_free(cookie);
        co_return result && webkit_cookie_manager_add_cookie_finish(cookies(session), result->get(), nullptr);
    });
    return added.value_or(false);
}

// "name@domain" of every cookie the session holds.
std::set<std::string> cookieNames(const GRef<WebKitNetworkSession>& session)
{
    auto names = run<std::set<std::string>>([&]() -> Task<std::set<std::string>> {
        auto result = co_await gAsync([&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
            webkit_cookie_manager_get_all_cookies(cookies(session), cancellable, done, data);
        });
        std::set<std::string> found;
        if (!result)
            co_return found;
        GList* list = webkit_cookie_manager_get_all_cookies_finish(cookies(session), result->get(), nullptr);
        for (GList* item = list; item; item = item->next) {
            auto* cookie = static_cast<SoupCookie*>(item->data);
            found.insert(std::string(soup_cookie_get_name(cookie)) + "@" + soup_cookie_get_domain(cookie));
        }
        g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
        co_return found;
    });
    return names.value_or(std::set<std::string> {});
}

// Whether any file under the folder holds the text.
bool anyFileHolds(const std::filesystem::path& folder, const std::string& text)
{
    std::error_code ignored;
    for (auto& item : std::filesystem::recursive_directory_iterator(folder, ignored)) {
        if (!item.is_regular_file(ignored))
            continue;
        std::ifstream in(item.path(), std::ios::binary);
        std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (contents.find(text) != std::string::npos)
            return true;
    }
    return false;
}

unsigned permissions(const std::filesystem::path& path)
{
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

class WebsiteDataStoreTest : public PageSessionTest {
protected:
    TemporaryDirectory folder;
    std::filesystem::path data = folder.path() / "data" / "WebsiteData";
    std::filesystem::path cache = folder.path() / "cache" / "WebsiteData";
    GRef<WebKitNetworkSession> session;

    void SetUp() override
    {
        PageSessionTest::SetUp();
        if (IsSkipped())
            return;
        // The ordinary tabs' session, as the program makes its own.
        session = makePersistentNetworkSession(data, cache);
        auto environment = pagesEnvironment();
        environment.networkSession = session;
        makeStore(storeEnvironment(), environment);
        server.route("/check", TestServer::Response { .body = page("Check") });
    }

    void TearDown() override
    {
        PageSessionTest::TearDown();
        session = {};
    }

    // Serves a page that sets the cookie `name`, to be kept for a day.
    void routeSetting(const std::string& path, const std::string& name)
    {
        server.route(path, TestServer::Response { .body = page("Sets " + name),
                               .headers = { { "Set-Cookie", name + "=" + name + "-value; Max-Age=86400; Path=/" } } });
    }

    // Loads the address in a tab of its own, private or not, and waits for the page.
    std::shared_ptr<PageSession> loadInTab(const std::string& path, bool isPrivate = false)
    {
        auto tab = std::make_shared<Tab>(Uuid::random(), std::nullopt, "", std::nullopt,
            std::chrono::system_clock::now(), std::chrono::system_clock::now(), false, isPrivate);
        auto loaded = show(store->addTab(tab, space));
        loaded->load(address(path), DownloadAsker::person());
        host(loaded);
        EXPECT_TRUE(waitForPage(*loaded, address(path)));
        return loaded;
    }

    // The Cookie header of the last request the server had for the path.
    std::string cookieHeaderOfLast(const std::string& path)
    {
        auto requests = server.requestsTo(path);
        return requests.empty() ? "no request" : requests.back().header("Cookie").value_or("");
    }
};

} // namespace

TEST(WebKitWebsiteDataTest, EveryListedSessionLosesItsData)
{
    auto first = ephemeralSession();
    auto second = ephemeralSession();
    auto unlisted = ephemeralSession();
    for (auto* session : { &first, &second, &unlisted })
        ASSERT_TRUE(addCookie(*session, "visited", "127.0.0.1"));
    int asked = 0;
    tavro::WebKitWebsiteData websiteData([&] {
        ++asked;
        return std::vector<tavro::WebKitWebsiteData::Store> { { first }, { second } };
    });

    auto removed = run<bool>([&] { return websiteData.removeData(Date {}, {}); });

    EXPECT_EQ(removed, true);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(cookieNames(first).size(), 0u);
    EXPECT_EQ(cookieNames(second).size(), 0u);
    EXPECT_EQ(cookieNames(unlisted).size(), 1u) << "only the listed sessions are cleared";
}

TEST(WebKitWebsiteDataTest, AMomentAfterTheLastChangeRemovesNothing)
{
    auto session = ephemeralSession();
    ASSERT_TRUE(addCookie(session, "visited", "127.0.0.1"));
    tavro::WebKitWebsiteData websiteData([&] { return std::vector<tavro::WebKitWebsiteData::Store> { { session } }; });

    EXPECT_EQ(run<bool>([&] { return websiteData.removeData(std::chrono::system_clock::now() + std::chrono::hours(1), {}); }), true);
    EXPECT_EQ(cookieNames(session).size(), 1u) << "nothing was modified after the moment";
}

TEST_F(WebsiteDataStoreTest, APagesCookieIsKeptOnDiskAndAPrivateTabsNever)
{
    routeSetting("/kept", "kept");
    routeSetting("/private", "hidden");
    auto ordinary = loadInTab("/kept");
    auto secret = loadInTab("/private", true);
    ASSERT_TRUE(secret->isPrivate());
    ASSERT_TRUE(roundTrip(*ordinary));
    ASSERT_TRUE(roundTrip(*secret));
    EXPECT_EQ(cookieNames(session), std::set<std::string> { "kept@127.0.0.1" }) << "the private cookie stays apart";

    // The cookie file is this user's alone, in a folder of this user's alone.
    auto cookieFile = data / cookieFileName;
    EXPECT_EQ(permissions(data), 0700u);
    EXPECT_EQ(permissions(cookieFile), 0600u);
    EXPECT_TRUE(runMainLoopUntilSeen([&] { return anyFileHolds(data, "kept-value"); }));
    EXPECT_FALSE(anyFileHolds(folder.path(), "hidden-value"));
    EXPECT_FALSE(anyFileHolds(std::filesystem::path(g_get_user_data_dir()), "hidden-value"));
    EXPECT_FALSE(anyFileHolds(std::filesystem::path(g_get_user_cache_dir()), "hidden-value"));

    // Everything of that run goes; a new session over the same folders, as
    // at the next launch, sends the kept cookie and only that.
    ordinary->unloadWebView(false);
    secret->unloadWebView(false);
    ordinary.reset();
    secret.reset();
    pages.reset();
    store.reset();
    session = {};
    ASSERT_TRUE(runQueuedWork());
    session = makePersistentNetworkSession(data, cache);
    auto environment = pagesEnvironment();
    environment.networkSession = session;
    makeStore(storeEnvironment(), environment);
    auto again = loadInTab("/check");
    EXPECT_EQ(cookieHeaderOfLast("/check"), "kept=kept-value");
    again->unloadWebView(false);
}

TEST_F(WebsiteDataStoreTest, ClearingTheLastHourTakesTheCookiesOfTheSitesVisitedInItOnly)
{
    routeSetting("/sets", "fromPage");
    auto visited = loadInTab("/sets");
    ASSERT_TRUE(runMainLoopUntil([&] { return !store->latestVisits(10).empty(); })) << "the page's visit is recorded";
    ASSERT_TRUE(roundTrip(*visited));
    ASSERT_EQ(cookieHeaderOfLast("/round-trip"), "fromPage=fromPage-value");

    // Other sites' cookies, all set just now; only the visits tell them apart.
    auto now = std::chrono::system_clock::now();
    struct Site {
        const char* cookie;
        const char* domain;
        std::optional<const char*> visit;
        Date visitedAt;
        bool goes;
    };
    const Site sites[] = {
        // Visited only two days ago.
        { "older", "127.0.0.2", "http://127.0.0.2/", now - 48h, false },
        // A subdomain's visit takes the cookies of its whole site.
        { "wide", ".example.test", "https://www.example.test/page", now - 10min, true },
        // A visit to a shared suffix takes none of the sites beneath it.
        { "beneath", "alice.github.io", "https://github.io/", now - 10min, false },
        { "unvisited", "other.test", std::nullopt, now, false },
    };
    for (auto& site : sites) {
        ASSERT_TRUE(addCookie(session, site.cookie, site.domain)) << site.cookie;
        if (site.visit)
            store->modelContext()->insert(std::make_shared<HistoryEntry>(*Url::parse(*site.visit), "Site", site.visitedAt));
    }
    ASSERT_TRUE(store->save());
    // Quick Search's store, whose pages history never lists.
    auto quickSearch = ephemeralSession();
    ASSERT_TRUE(addCookie(quickSearch, "searched", "search.example"));
    store->setWebsiteData(std::make_shared<tavro::WebKitWebsiteData>([&] {
        return std::vector<tavro::WebKitWebsiteData::Store> { { session, true }, { quickSearch, false } };
    }));

    auto cleared = run<ClearResult>([&] { return store->clearHistoryAndWebsiteData(ClearRange::lastHour, now, Calendar::current()); });

    EXPECT_EQ(cleared, ClearResult::cleared);
    auto left = cookieNames(session);
    EXPECT_FALSE(left.contains("fromPage@127.0.0.1")) << "the cookie the page set this hour goes";
    for (auto& site : sites) {
        auto domain = std::string(site.domain);
        EXPECT_EQ(left.contains(std::string(site.cookie) + "@" + domain), !site.goes) << site.cookie;
    }
    EXPECT_TRUE(cookieNames(quickSearch).empty());
    ASSERT_TRUE(roundTrip(*visited));
    EXPECT_EQ(cookieHeaderOfLast("/round-trip"), "") << "the page no longer sends it";
    visited->unloadWebView(false);
}
