/*
 * Checks how a search engine recognises its own results pages and how it finds the real
 * destination behind a redirect link on them. isResultsPage goes by scheme and host.
 * resultDestination also looks at the path, reads the parameters listed for it and returns the
 * link unchanged when they give no usable web address. A results address set for testing is shared
 * by all engines and adds its own site to those they accept, so the test that sets it has to clear
 * it again.
 */
#include "platform/Url.h"
#include "store/SearchEngine.h"

#include <gtest/gtest.h>

using namespace tavro;

namespace {

// A text that does not parse fails the test but still gives an empty Url, so the rest of a table
// is checked.
Url url(const char* text)
{
    auto parsed = Url::parse(text);
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(Url());
}

} // namespace

TEST(SearchEngineResultLinks, ResultsHostsOfEachEngine)
{
    struct Case {
        SearchEngine engine;
        const char* address;
        bool isResultsPage;
    };
    // The path plays no part, so "/" and "/ml" count as well. For Google, a bare, www or consent
    // host is accepted when a known ending follows directly: google.co.uk passes, while
    // google.evil.com and google.info do not. The scheme has to be http or https, and the capitals
    // in one row show that case is ignored.
    const Case cases[] = {
        { SearchEngine::google, "https://www.google.com/search?q=x", true },
        { SearchEngine::google, "https://google.de/search?q=x", true },
        { SearchEngine::google, "https://www.google.co.uk/search?q=x", true },
        { SearchEngine::google, "https://consent.google.com/ml", true },
        { SearchEngine::google, "HTTPS://WWW.GOOGLE.COM/search", true },
        { SearchEngine::google, "http://www.google.com.au/", true },
        { SearchEngine::google, "https://mail.google.com/", false },
        { SearchEngine::google, "https://www.google.co.uk.evil.example/", false },
        { SearchEngine::google, "https://google.evil.com/", false },
        { SearchEngine::google, "https://www.google.info/", false },
        { SearchEngine::google, "https://www.google.com.abc/", false },
        { SearchEngine::google, "ftp://www.google.com/", false },
        { SearchEngine::duckDuckGo, "https://duckduckgo.com/?q=x", true },
        { SearchEngine::duckDuckGo, "https://html.duckduckgo.com/html/?q=x", true },
        { SearchEngine::duckDuckGo, "https://help.duckduckgo.com/", false },
        { SearchEngine::bing, "https://www.bing.com/search?q=x", true },
        { SearchEngine::bing, "https://bing.com/search?q=x", true },
        { SearchEngine::bing, "https://cn.bing.com/search?q=x", false },
        { SearchEngine::brave, "https://search.brave.com/search?q=x", true },
        { SearchEngine::brave, "https://brave.com/", false },
        // Another engine's page is not this one's.
        { SearchEngine::bing, "https://duckduckgo.com/?q=x", false },
        { SearchEngine::duckDuckGo, "mailto:x@duckduckgo.com", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.engine.isResultsPage(url(c.address)), c.isResultsPage) << c.engine.rawValue() << " " << c.address;
}

TEST(SearchEngineResultLinks, DestinationsUnwrappedPerEngine)
{
    struct Case {
        SearchEngine engine;
        const char* link;
        const char* destination; // null: the link itself
    };
    // Bing's parameter u is the exception, since it holds the address in encoded form. It has to
    // begin with a1, and the rest is read as base64 without padding. The same text without a1, or
    // a rest that does not yield a web address, leaves the link unchanged.
    const Case cases[] = {
        { SearchEngine::google, "https://www.google.com/url?q=https://a.example/x&url=https://b.example/", "https://a.example/x" },
        { SearchEngine::google, "https://www.google.com/url?q=&url=https%3A%2F%2Fb.example%2F", "https://b.example/" },
        { SearchEngine::google, "https://www.google.de/url/?url=https%3A%2F%2Fb.example%2F", "https://b.example/" },
        { SearchEngine::google, "https://www.google.com/goto?url=https%3A%2F%2Fc.example%2F", "https://c.example/" },
        { SearchEngine::google, "https://www.google.com/aclk?sa=l&adurl=https%3A%2F%2Fad.example%2Fland", "https://ad.example/land" },
        { SearchEngine::google, "https://www.google.com/url?q=javascript%3Aalert(1)", nullptr },
        { SearchEngine::google, "https://www.google.com/url?q=mailto%3Ax%40a.example", nullptr },
        { SearchEngine::google, "https://www.google.com/url?q=https%3A%2F%2F", nullptr },
        { SearchEngine::google, "https://www.google.com/url", nullptr },
        // Results pages and other paths of the engine are no redirects.
        { SearchEngine::google, "https://www.google.com/search?q=https%3A%2F%2Fa.example%2F", nullptr },
        { SearchEngine::google, "https://www.google.com/search?q=x&start=10", nullptr },
        { SearchEngine::google, "https://www.google.com/imgres?imgurl=https%3A%2F%2Fa.example%2F", nullptr },
        // A redirect path on a host that is not the engine's stays as it is.
        { SearchEngine::google, "https://evil.example/url?q=https%3A%2F%2Fa.example%2F", nullptr },
        { SearchEngine::duckDuckGo, "https://duckduckgo.com/l/?uddg=https%3A%2F%2Fd.example%2Fp%3Fa%3D1&rut=z", "https://d.example/p?a=1" },
        { SearchEngine::duckDuckGo, "https://duckduckgo.com/l?uddg=https%3A%2F%2Fd.example%2F", "https://d.example/" },
        { SearchEngine::duckDuckGo, "https://duckduckgo.com/y.js?ad=1&uddg=https%3A%2F%2Fad.example%2F", "https://ad.example/" },
        { SearchEngine::duckDuckGo, "https://duckduckgo.com/l/?uddg=data%3Atext%2Fhtml%2Cx", nullptr },
        { SearchEngine::bing, "https://www.bing.com/ck/a?!&&p=1&u=a1aHR0cHM6Ly9leGFtcGxlLmNvbS9wYWdlP3g9MQ&ntb=1", "https://example.com/page?x=1" },
        { SearchEngine::bing, "https://bing.com/aclick?u=a1aHR0cHM6Ly9leGFtcGxlLm9yZy8", "https://example.org/" },
        { SearchEngine::bing, "https://www.bing.com/ck/a?u=aHR0cHM6Ly9leGFtcGxlLm9yZy8", nullptr },
        { SearchEngine::bing, "https://www.bing.com/ck/a?u=a1amF2YXNjcmlwdDphbGVydCgxKQ", nullptr },
        { SearchEngine::bing, "https://www.bing.com/ck/a?u=a1__79", nullptr },
        { SearchEngine::bing, "https://www.bing.com/ck/a?u=a1abcde", nullptr },
        { SearchEngine::bing, "https://www.bing.com/ck/a?u=a1%3F%3F%3F", nullptr },
        { SearchEngine::brave, "https://search.brave.com/a/redirect?click_url=x&url=https%3A%2F%2Fe.example%2F", "https://e.example/" },
        // Another engine's redirect path means nothing to this one.
        { SearchEngine::brave, "https://search.brave.com/url?q=https%3A%2F%2Fe.example%2F", nullptr },
    };
    for (const auto& c : cases) {
        Url link = url(c.link);
        // A null destination means that the link must come back as it was. Both sides have passed
        // through Url, so differences in spelling that parsing removes do not matter.
        Url expected = c.destination ? url(c.destination) : link;
        EXPECT_EQ(c.engine.resultDestination(link).string(), expected.string()) << c.engine.rawValue() << " " << c.link;
    }
}

TEST(SearchEngineResultLinks, PathsHomePagesAndLiterals)
{
    // The slash at the end is dropped except for the root, so "/l/" and "/l" in the table above
    // meet the same redirect rule.
    EXPECT_EQ(resultPath(url("https://duckduckgo.com/l/")), "/l");
    EXPECT_EQ(resultPath(url("https://duckduckgo.com/")), "/");
    // The order of this list decides which parameter wins when a link carries both.
    EXPECT_EQ(SearchEngine(SearchEngine::google).redirectParameters("/url"), (std::vector<std::string> { "q", "url" }));
    // The list depends on the engine as well as the path, and an empty one means that the path is
    // no redirect.
    EXPECT_TRUE(SearchEngine(SearchEngine::bing).redirectParameters("/url").empty());
    for (SearchEngine engine : SearchEngine::allCases()) {
        auto home = engine.homePageURL();
        ASSERT_TRUE(home);
        EXPECT_EQ(home->string(), "https://" + std::string(engine.host()) + "/");
        // Each engine has to accept its own home page, so a change to its host has to agree with
        // the rule for results pages.
        EXPECT_TRUE(engine.isResultsPage(*home)) << engine.rawValue();
    }
    // The expected value is a raw string, so the \n in it is a backslash and a letter, while the
    // argument holds a real line break. The slash in the closing tag is not escaped.
    EXPECT_EQ(javaScriptLiteral("a\"b\\c\n</script>"), R"("a\"b\\c\n</script>")");
    EXPECT_EQ(javaScriptLiteral("\xff"), "\"\"") << "text that is no UTF-8 gives the empty literal";
    auto script = SearchEngine(SearchEngine::duckDuckGo).resultLinksScript();
    // The selector contains quotes of its own, so it shows up in the script in its escaped form,
    // as a JavaScript literal.
    EXPECT_NE(script.find(R"("a[data-testid=\"result-title-a\"]")"), std::string::npos);
    EXPECT_NE(script.find("\"tavroResultLinks\""), std::string::npos);
}

TEST(SearchEngineResultLinks, TestsResultsPageStandsInForEveryEngine)
{
    // The address is static and applies to engines created before and after this call. Its "%@"
    // marks the place of the search text.
    SearchEngine::setResultsAddressForTesting("http://127.0.0.1:4321/search?q=%@");
    for (SearchEngine engine : SearchEngine::allCases()) {
        SCOPED_TRACE(engine.rawValue());
        EXPECT_EQ(engine.resultsAddressTemplate(), "http://127.0.0.1:4321/search?q=%@");
        EXPECT_TRUE(engine.isResultsPage(url("http://127.0.0.1:4321/search?q=tea")));
        EXPECT_FALSE(engine.isResultsPage(url("http://127.0.0.1:4322/search?q=tea"))) << "another port is another site";
        // The address for testing is accepted in addition to the engine's own hosts and does not
        // replace them.
        EXPECT_TRUE(engine.isResultsPage(url(("https://" + std::string(engine.host()) + "/").c_str()))) << "the engine's own host stays";
        ASSERT_TRUE(engine.homePageURL());
        // The home page keeps the scheme, host and port of the address set above and drops its
        // path and query.
        EXPECT_EQ(engine.homePageURL()->string(), "http://127.0.0.1:4321/");
    }
    // The engine's redirect rules apply on the tests' host too.
    EXPECT_EQ(SearchEngine(SearchEngine::google).resultDestination(url("http://127.0.0.1:4321/url?q=https://tea.example/")).string(),
        "https://tea.example/");
    // Without this reset, tests that run later in the same process would still get the local
    // address.
    SearchEngine::setResultsAddressForTesting(std::nullopt);
    // The local page is refused again and the template is back to the engine's own, so nothing of
    // the setting is left behind.
    EXPECT_FALSE(SearchEngine(SearchEngine::google).isResultsPage(url("http://127.0.0.1:4321/search?q=tea")));
    EXPECT_EQ(SearchEngine(SearchEngine::google).resultsAddressTemplate(), "https://www.google.com/search?q=%@");
}
