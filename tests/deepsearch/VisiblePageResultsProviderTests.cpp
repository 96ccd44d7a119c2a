// The visible-page results provider with a results page that a test stands in
// for (what the card's results view reports), the real redirect resolver
// asking a loopback server that plays the search engine, and a fallback
// provider that answers when asked. The waits run on a manual clock.
#include "deepsearch/VisiblePageResultsProvider.h"
#include "support/GtkTestEnvironment.h"
#include "support/MainLoop.h"
#include "support/ManualScheduler.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>

using namespace tavro;
using namespace std::chrono_literals;

namespace {

// Test-controlled page state. Links, the loading address and the list of loads are plain members,
// so a test can put the page in any state, including one the provider must wait on. Nothing here
// reports links by itself: they appear only when a test calls show or sets them.
class PageDouble final : public ResultLinksSource {
public:
    const std::optional<ResultLinks>& resultLinks() const override { return links; }
    const std::optional<Url>& loadingURL() const override { return loading; }
    // Records the request and marks the address as loading, but leaves links alone. The previous
    // page's links therefore stay on show during a load, the state in which a provider could
    // mistake them for the new query's results.
    void load(const Url& url) override
    {
        loads.push_back(url.string());
        loading = url;
    }

    // Ends a load: the links and the loading address change together and name the same page. Each
    // address is dereferenced straight from the parse, so callers must pass only ones that parse.
    void show(const std::string& page, std::vector<std::string> reported)
    {
        ResultLinks shown { .page = *Url::parse(page) };
        for (const auto& link : reported)
            shown.links.push_back(*Url::parse(link));
        links = shown;
        loading = shown.page;
    }

    std::optional<ResultLinks> links;
    std::optional<Url> loading;
    std::vector<std::string> loads;
};

// Stands in for the fallback search. Its addresses appear in no page list of these tests, so an
// answer tells which source it came from, and queries shows whether the fallback was asked at all.
class FallbackDouble final : public SearchResultsProvider {
public:
    CancelFunction results(const std::string& query, std::function<void(Outcome)> handler) override
    {
        queries.push_back(query);
        // The handler runs before this function returns, so the provider has to cope with a
        // fallback that answers inside the call. The cancel function handed back afterwards has
        // nothing left to stop.
        handler(answer);
        return [] { };
    }
    Outcome answer { .addresses = { "https://plain.example/1", "https://plain.example/2", "https://plain.example/3" } };
    std::vector<std::string> queries;
};

class VisiblePageResultsProviderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The resolver's requests send the web views' user agent, which the
        // engine makes only where there is a display.
        if (!tavro::testing::initialiseGtkOnce())
            GTEST_SKIP() << "No display for the engine";
        ASSERT_TRUE(engineServer.isListening());
        // The query takes the place of "%@". The setting outlives a single test, so TearDown
        // clears it; otherwise later tests would keep pointing at a server that is gone.
        SearchEngine::setResultsAddressForTesting(engineServer.url("/search") + "?q=%@");
    }
    void TearDown() override { SearchEngine::setResultsAddressForTesting(std::nullopt); }

    // The provider gets a bare pointer to page, so it must not outlive the fixture; each test
    // keeps it as a local. Sleeps and time readings come from the same manual clock, which keeps
    // the deadline and the timers in step.
    VisiblePageResultsProvider provider(SearchEngine engine = SearchEngine::google, Duration wait = 5s)
    {
        return VisiblePageResultsProvider({ .bar = &page,
            .engine = engine,
            .fallback = fallback,
            .resolver = std::make_shared<RedirectResolver>(RedirectResolver::makeRedirectSession()),
            .wait = wait,
            .schedule = clock.scheduleFunction(),
            .clock = clock.clock() });
    }

    // One running search. It is shared with the answer handler, so an answer that comes late still
    // has somewhere to land, and outcome stays empty until then.
    struct Search {
        std::optional<SearchResultsProvider::Outcome> outcome;
        CancelFunction cancel;
    };

    // Begins a search and returns without running the main loop or the clock. The handler also
    // guards the rule that a search answers at most once: a second answer fails the test instead
    // of overwriting the first unnoticed.
    std::shared_ptr<Search> start(VisiblePageResultsProvider& provider, const std::string& query)
    {
        auto search = std::make_shared<Search>();
        search->cancel = provider.results(query, [search](SearchResultsProvider::Outcome outcome) {
            EXPECT_FALSE(search->outcome) << "answered twice";
            search->outcome = std::move(outcome);
        });
        return search;
    }

    // Runs the search's turns (its zero sleep, requests on the main loop)
    // until it answers; the clock does not move.
    std::vector<std::string> addresses(std::shared_ptr<Search> search)
    {
        // The manual clock's due work and the main loop must take turns here: a redirect's reply
        // arrives on the main loop, while the provider's next turn may sit in the clock.
        EXPECT_TRUE(runMainLoopUntil([&] {
            clock.runPending();
            return search->outcome.has_value();
        }));
        // A search that never answered gives one telltale entry, so the caller's comparison fails
        // with readable text instead of reading an empty optional.
        return search->outcome ? search->outcome->addresses : std::vector<std::string> { "no answer" };
    }

    // Builds the same address as the template set in SetUp. The query goes in as written, so
    // callers must encode blanks themselves.
    std::string results(const std::string& query) { return engineServer.url("/search") + "?q=" + query; }
    std::string engineLink(const std::string& pathAndQuery) { return engineServer.url("") + pathAndQuery; }

    TestServer engineServer;
    ManualScheduler clock;
    PageDouble page;
    std::shared_ptr<FallbackDouble> fallback = std::make_shared<FallbackDouble>();
};

} // namespace

// Four links become three addresses: the second is unwrapped from its q parameter, and the
// repeated a.example keeps only its first place. Three is just enough to do without the fallback.
TEST_F(VisiblePageResultsProviderTest, TheResultsOnShowForTheQueryAreUsedAtOnce)
{
    // The page's address writes the blank as "+", the search address as
    // "%20": the same query.
    page.show(results("tea+pot"), { "https://a.example/", engineLink("/url?q=https://b.example/&sa=U"),
                                        "https://c.example/", "https://a.example/" });
    auto subject = provider();
    auto search = start(subject, "tea pot");
    EXPECT_FALSE(search->outcome) << "never inside the call";
    EXPECT_EQ(addresses(search), (std::vector<std::string> { "https://a.example/", "https://b.example/", "https://c.example/" }));
    EXPECT_TRUE(page.loads.empty());
    EXPECT_TRUE(engineServer.requests().empty()) << "every destination was written in its link";
    EXPECT_TRUE(fallback->queries.empty());
}

TEST_F(VisiblePageResultsProviderTest, OtherResultsOnShowAreReplacedAndTheNewPagesLinksAwaited)
{
    page.show(results("coffee"), { "https://a.example/", "https://b.example/", "https://c.example/" });
    auto subject = provider();
    auto search = start(subject, "tea");
    // The load is asked for in a later turn, not inside the call, so the test waits for it before
    // it moves the clock.
    ASSERT_TRUE(runMainLoopUntil([&] {
        clock.runPending();
        return !page.loads.empty();
    }));
    EXPECT_EQ(page.loads, (std::vector<std::string> { results("tea") }));
    clock.advance(100ms);
    EXPECT_FALSE(search->outcome) << "the old page's links are not the query's";
    page.show(results("tea"), { "https://t1.example/", "https://t2.example/", "https://t3.example/" });
    // Showing the page does not wake the provider. It looks again when its sleep ends, and 50 ms
    // is long enough for one more look.
    clock.advance(50ms);
    EXPECT_EQ(addresses(search), (std::vector<std::string> { "https://t1.example/", "https://t2.example/", "https://t3.example/" }));
    EXPECT_EQ(page.loads.size(), 1u);
    EXPECT_TRUE(fallback->queries.empty());
}

TEST_F(VisiblePageResultsProviderTest, ALoadAlreadyUnderWayForTheQueryIsNotStartedAgain)
{
    // A page that has begun to load but reported nothing: links stay empty and only the loading
    // address matches the query. The provider must wait for it, since another load would start the
    // page over.
    page.loading = *Url::parse(results("tea"));
    auto subject = provider();
    auto search = start(subject, "tea");
    clock.runPending();
    EXPECT_TRUE(runQueuedWork());
    clock.advance(50ms);
    EXPECT_TRUE(page.loads.empty());
    page.show(results("tea"), { "https://t1.example/", "https://t2.example/", "https://t3.example/" });
    clock.advance(50ms);
    EXPECT_EQ(addresses(search).size(), 3u);
}

// The count is taken after unwrapping and removing repeats. In the second row three links, one of
// them a redirect, all lead to a.example and count as one address, so the fallback is asked just
// as for an empty page.
TEST_F(VisiblePageResultsProviderTest, FewerThanThreeAddressesOrNoPageInTimeAskTheFallback)
{
    struct Row {
        const char* name;
        std::vector<std::string> links;
    } rows[] = {
        { "two addresses", { "https://a.example/", "https://b.example/" } },
        { "three links to one address", { "https://a.example/", "https://a.example/", engineLink("/url?q=https://a.example/") } },
        { "no links at all", {} },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fallback->queries.clear();
        page.show(results("tea"), row.links);
        auto subject = provider();
        EXPECT_EQ(addresses(start(subject, "tea")), fallback->answer.addresses);
        EXPECT_EQ(fallback->queries, (std::vector<std::string> { "tea" }));
    }

    // The page never reports: the wait of five seconds ends it.
    fallback->queries.clear();
    // The last row left a page for "tea" on show. Without clearing both members the provider would
    // find its answer there at once and never reach the wait.
    page.links.reset();
    page.loading.reset();
    auto subject = provider();
    auto search = start(subject, "tea");
    clock.runPending();
    EXPECT_TRUE(runQueuedWork());
    // 4950 ms is 50 ms short of the five-second wait, so the fallback must still be idle. The next
    // 100 ms bring the total to 5050 ms and end the wait.
    clock.advance(4950ms);
    EXPECT_TRUE(fallback->queries.empty());
    clock.advance(100ms);
    EXPECT_EQ(addresses(search), fallback->answer.addresses);

    // A wait that has passed before the first look sleeps not at all.
    fallback->queries.clear();
    fallback->answer = { .error = SearchResultsError::refused };
    auto impatient = provider(SearchEngine::google, 0s);
    auto refused = start(impatient, "tea");
    // Called only to run the search to its end; the address list is not checked because this
    // answer carries an error.
    addresses(refused);
    EXPECT_EQ(refused->outcome->error, SearchResultsError::refused) << "the fallback's answer passes through";
    EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST_F(VisiblePageResultsProviderTest, RedirectsWithoutTheirDestinationAreResolvedAndBadOnesDropped)
{
    // The first link leads to an outside address and is kept. The second leads back to the engine
    // and the third gives no redirect, so both are dropped. With the two plain links that leaves
    // three addresses in the links' order, so the fallback stays unasked.
    engineServer.route("/aclk", [&](const TestServer::Request& request) {
        TestServer::Response response { .status = 302 };
        if (request.query == "ad=1")
            response.headers.emplace_back("Location", "https://advertiser.example/landing");
        else if (request.query == "ad=2")
            response.headers.emplace_back("Location", engineLink("/url?q=https://loop.example/"));
        else
            response.status = 200;
        return response;
    });
    page.show(results("tea"), { engineLink("/aclk?ad=1"), "https://a.example/", engineLink("/aclk?ad=2"),
                                  engineLink("/aclk?ad=3"), "https://b.example/" });
    auto subject = provider();
    EXPECT_EQ(addresses(start(subject, "tea")),
        (std::vector<std::string> { "https://advertiser.example/landing", "https://a.example/", "https://b.example/" }));
    EXPECT_EQ(engineServer.requestsTo("/aclk").size(), 3u) << "one request for each link, none followed";
    EXPECT_TRUE(fallback->queries.empty());
}

TEST_F(VisiblePageResultsProviderTest, BingsReadableRedirectsNeedNoRequest)
{
    // "a1" and the destination in URL-safe Base64 without padding.
    auto encoded = [](const char* address) {
        // GLib returns a newly allocated string, so it is copied into a std::string before it is
        // freed.
        gchar* base64 = g_base64_encode(reinterpret_cast<const guchar*>(address), strlen(address));
        std::string text = base64;
        g_free(base64);
        for (char& c : text)
            c = c == '+' ? '-' : c == '/' ? '_' : c;
        std::erase(text, '=');
        return "a1" + text;
    };
    page.show(results("tea"), { engineLink("/ck/a?u=" + encoded("https://one.example/?a=1")),
                                  engineLink("/ck/a?u=" + encoded("https://two.example/")), "https://three.example/" });
    auto subject = provider(SearchEngine::bing);
    EXPECT_EQ(addresses(start(subject, "tea")),
        (std::vector<std::string> { "https://one.example/?a=1", "https://two.example/", "https://three.example/" }));
    EXPECT_TRUE(engineServer.requests().empty());
}

TEST_F(VisiblePageResultsProviderTest, CancellingEndsTheWaitAndTheFallbackIsNotAsked)
{
    auto subject = provider();
    auto search = start(subject, "tea");
    // Brings the search to its sleep first, so that the cancel below meets a pending timer and not
    // a search that has yet to start.
    clock.runPending();
    EXPECT_TRUE(runQueuedWork());
    clock.advance(1s);
    search->cancel();
    EXPECT_EQ(clock.pendingCount(), 0u) << "the sleep ended with the search";
    // Goes well past the five-second deadline and then offers usable links: neither the timeout
    // nor a late page may revive a cancelled search.
    clock.advance(10s);
    page.show(results("tea"), { "https://t1.example/", "https://t2.example/", "https://t3.example/" });
    EXPECT_TRUE(runQueuedWork());
    EXPECT_FALSE(search->outcome);
    EXPECT_TRUE(fallback->queries.empty());
}

// A bare "+" is a blank but "%2B" is a real plus. The first q wins over later ones, and "query" is
// not taken for q. "%FF" decodes to a byte that is not valid UTF-8, so it gives no query instead
// of a damaged one.
TEST(VisiblePageResultsQuery, TheQueryAResultsAddressCarries)
{
    struct Row {
        const char* address;
        std::optional<std::string> query;
    } rows[] = {
        { "https://www.google.com/search?q=tea+pot", "tea pot" },
        { "https://www.google.com/search?q=tea%20pot&hl=en", "tea pot" },
        { "https://www.google.com/search?hl=en&q=a%2Bb&q=second", "a+b" },
        { "https://duckduckgo.com/?t=h_&q=caf%C3%A9", "café" },
        { "https://www.google.com/search?hl=en", std::nullopt },
        { "https://www.google.com/search", std::nullopt },
        { "https://www.google.com/search?q=%FF", std::nullopt },
        { "https://www.google.com/search?query=tea", std::nullopt },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.address);
        EXPECT_EQ(VisiblePageResultsProvider::resultsQuery(*Url::parse(row.address)), row.query);
    }
}
