/*
 * Checks how a DuckDuckGo results page becomes a list of site addresses, first through the static
 * parsing functions and then through whole searches against a local server. The saved pages serve
 * both halves: the parser gets them as text, and the server sends them back with varying statuses.
 * The search helper turns the coroutine into a plain call by running the main loop until an
 * outcome arrives. An outcome carries links, an error for a page that was answered but unusable,
 * or a load failure when no answer came, and the tests keep these apart.
 */
#include "DuckDuckGoResultPages.h"

#include "support/MainLoop.h"
#include "support/TestServer.h"

#include "store/DuckDuckGoHTMLResultsProvider.h"

#include <gtest/gtest.h>

using namespace tavro;

namespace {

// Turns addresses into strings so that a whole list can be compared at once, order included, and a
// mismatch prints readable text.
std::vector<std::string> texts(const std::vector<Url>& urls)
{
    std::vector<std::string> result;
    for (const auto& url : urls)
        result.push_back(url.string());
    return result;
}

DuckDuckGoHTMLResultsProvider::Outcome search(const DuckDuckGoHTMLResultsProvider& provider, const std::string& query)
{
    // Declared before the handle, so it is destroyed after it. The coroutine writes to it by
    // reference while the loop runs.
    std::optional<DuckDuckGoHTMLResultsProvider::Outcome> outcome;
    auto handle = spawn([&]() -> Task<void> { outcome = co_await provider.results(query); });
    EXPECT_TRUE(runMainLoopUntil([&] { return outcome.has_value(); }));
    return outcome.value_or(DuckDuckGoHTMLResultsProvider::Outcome { .loadFailure = "never answered" });
}

} // namespace

TEST(DuckDuckGoHTMLResultsProvider, SavedPageGivesEachSiteOnceWithoutTheEnginesOwn)
{
    // The page has eight result titles and three survive, in page order. The "Next" link to
    // elsewhere.example is missing from the list although its host is new, because links are taken
    // by the title's class and not from the page at large.
    EXPECT_EQ(texts(DuckDuckGoHTMLResultsProvider::htmlResultLinks(fixtures::duckDuckGoResultsPage)),
        (std::vector<std::string> {
            // "&amp;" read as "&", then "uddg" decoded with its own query.
            "https://example.org/tavro?a=1&b=2",
            "https://docs.example.net/guide/",
            // "www." makes another host; the second result on example.org,
            // the mail link, the empty link, the ad and the engine's help
            // page give nothing.
            "https://www.example.org/",
        }));
    // Both pages give an empty list, so the links alone cannot tell a search without matches from
    // a bot check. That distinction appears in the error of a full search, tested further down.
    EXPECT_TRUE(DuckDuckGoHTMLResultsProvider::htmlResultLinks(fixtures::duckDuckGoNoResultsPage).empty());
    EXPECT_TRUE(DuckDuckGoHTMLResultsProvider::htmlResultLinks(fixtures::duckDuckGoChallengePage).empty());
}

TEST(DuckDuckGoHTMLResultsProvider, ResultLinkDestinations)
{
    struct Case {
        const char* link;
        std::optional<std::string> destination;
    };
    // The first row pins a single decoding: "a%2520b" inside "uddg" becomes "a%20b" and must not
    // be decoded again to "a b". The "javascript", "file" and "ftp" rows show that the scheme is
    // judged after unwrapping as well as on a direct link.
    const Case cases[] = {
        { "//duckduckgo.com/l/?uddg=https%3A%2F%2Fexample.com%2Fa%2520b&rut=1", "https://example.com/a%20b" },
        { "https://example.com/direct", "https://example.com/direct" },
        { "http://plain.example/", "http://plain.example/" },
        // An empty "uddg" leaves the link itself, which is the engine's.
        { "//duckduckgo.com/l/?uddg=&rut=1", std::nullopt },
        { "//duckduckgo.com/l/?uddg=javascript%3Aalert(1)", std::nullopt },
        { "//duckduckgo.com/l/?uddg=file%3A%2F%2F%2Fetc%2Fpasswd", std::nullopt },
        { "ftp://files.example/", std::nullopt },
        { "https://duckduckgo.com/?q=more", std::nullopt },
        { "https://notduckduckgo.com.example/", std::nullopt },
        { "not an address", std::nullopt },
        { "/relative/path", std::nullopt },
    };
    for (const auto& c : cases) {
        // A new set for each row keeps the rows independent. The first two both lead to
        // example.com, so with a shared set the second would be turned down as a repeated host.
        std::set<std::string> taken;
        auto url = DuckDuckGoHTMLResultsProvider::resultURL(c.link, taken);
        EXPECT_EQ(url ? std::optional(url->string()) : std::nullopt, c.destination) << c.link;
    }
    // Here the set is shared on purpose: the first call records example.com in it, and the second
    // is refused although its path differs.
    std::set<std::string> taken;
    EXPECT_TRUE(DuckDuckGoHTMLResultsProvider::resultURL("https://example.com/1", taken));
    EXPECT_FALSE(DuckDuckGoHTMLResultsProvider::resultURL("https://example.com/2", taken)) << "one result per host";
}

TEST(DuckDuckGoHTMLResultsProvider, AnswersOfTheEngine)
{
    TestServer server;
    ASSERT_TRUE(server.isListening());
    // Matches the query as it arrives, still percent-encoded, so a space must be sent as "%20";
    // any other spelling would fall through to the page without results. The 202 and 403 answers
    // carry the good page, so only their status can explain a refusal. The redirection points at a
    // query that would succeed, so following it would yield links. The "binary" link is well
    // formed, but the bytes after it are not valid UTF-8.
    server.route("/html/", [](const TestServer::Request& request) {
        TestServer::Response response;
        if (request.query == "q=tavro%20browser")
            response.body = fixtures::duckDuckGoResultsPage;
        else if (request.query == "q=challenge")
            response.body = fixtures::duckDuckGoChallengePage;
        else if (request.query == "q=accepted")
            response = { .status = 202, .body = fixtures::duckDuckGoResultsPage };
        else if (request.query == "q=forbidden")
            response = { .status = 403, .body = fixtures::duckDuckGoResultsPage };
        else if (request.query == "q=moved")
            response = { .status = 302, .body = "", .headers = { { "Location", "/html/?q=tavro%20browser" } } };
        else if (request.query == "q=binary")
            response.body = std::string("<a class=\"result__a\" href=\"https://x.example/\">\xff\xfe</a>");
        else
            response.body = fixtures::duckDuckGoNoResultsPage;
        return response;
    });
    DuckDuckGoHTMLResultsProvider provider(server.url("/html/"));

    auto found = search(provider, "tavro browser");
    EXPECT_EQ(found.error, std::nullopt);
    EXPECT_EQ(texts(found.links).size(), 3u);
    // Stops the test here if nothing was requested, since back() on an empty list is undefined.
    ASSERT_FALSE(server.requests().empty());
    EXPECT_EQ(server.requests().back().header("User-Agent"), DuckDuckGoHTMLResultsProvider::userAgent());
    EXPECT_TRUE(DuckDuckGoHTMLResultsProvider::userAgent().starts_with("Tavro/"));
    // The request must carry no cookie header at all, which is stricter than an empty one.
    EXPECT_EQ(server.requests().back().header("Cookie"), std::nullopt);

    // The first five queries get an answer that cannot be used as a results page. The last matches
    // no branch of the route and gets the genuine page without results, the one case reported as
    // noResults.
    const std::pair<const char*, SearchResultsError> failures[] = {
        { "challenge", SearchResultsError::refused },
        { "accepted", SearchResultsError::refused },
        { "forbidden", SearchResultsError::refused },
        // The redirection is not followed: it is not the page.
        { "moved", SearchResultsError::refused },
        { "binary", SearchResultsError::refused },
        { "nothing here", SearchResultsError::noResults },
    };
    for (auto [query, error] : failures) {
        auto outcome = search(provider, query);
        EXPECT_TRUE(outcome.links.empty()) << query;
        EXPECT_EQ(outcome.error, error) << query;
        // The server did answer, so the trouble belongs in error and loadFailure must stay empty.
        // The next test checks the reverse.
        EXPECT_EQ(outcome.loadFailure, std::nullopt) << query;
    }
    // One request for the successful search and one for each of the six failures make seven; a
    // followed redirection would make eight.
    EXPECT_EQ(server.requestsTo("/html/").size(), 7u) << "the redirection was not followed";
}

TEST(DuckDuckGoHTMLResultsProvider, ALoadThatFailsSaysSo)
{
    std::string address;
    {
        // The inner scope destroys the server before the search starts. The address is copied out
        // first, so the provider gets a well-formed URL that this test no longer serves.
        TestServer closed;
        address = closed.url("/html/");
    }
    DuckDuckGoHTMLResultsProvider provider(address);
    auto outcome = search(provider, "anything");
    EXPECT_TRUE(outcome.loadFailure.has_value());
    EXPECT_EQ(outcome.error, std::nullopt);
}
