// Converted lists at work in the engine: the sample list and Debian's copies
// of EasyList and EasyPrivacy, compiled, put on a web view, and pages loaded
// through the test proxy so that named hosts (the lists' own) stay on this
// computer.
#include "FilterListTesting.h"

#include "platform/FileContents.h"
#include "site/FilterListUpdater.h"
#include "support/GtkTestEnvironment.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

namespace tavro {
namespace {

using json = nlohmann::json;
using testing::ProbedPage;

// A script that tells which of the page's probes the lists hid or blocked.
// Probes are elements with a `data-probe` name; a blocked script never sets
// its global, a blocked image never loads.
constexpr const char* probeScript = R"(
(() => {
    const seen = {};
    for (const element of document.querySelectorAll('[data-probe]')) {
        const name = element.dataset.probe;
        if (element.tagName === 'IMG')
            seen[name] = element.complete && element.naturalWidth > 0 ? 'loaded' : 'blocked';
        else if (element.tagName === 'SCRIPT')
            seen[name] = window.ran && window.ran[name] ? 'loaded' : 'blocked';
        else
            seen[name] = getComputedStyle(element).display === 'none' ? 'hidden' : 'shown';
    }
    return seen;
})())";

// A 1 × 1 PNG, so that a loaded image has a width.
const std::string pixelPNG("\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00"
                           "\x00\x01\x08\x06\x00\x00\x00\x1f\x15\xc4\x89\x00\x00\x00\x0d\x49\x44\x41\x54\x78\x9c"
                           "\x63\xf8\xcf\xc0\xf0\x1f\x00\x05\x00\x01\xff\x89\x99\x3d\x1d\x00\x00\x00\x00\x49\x45"
                           "\x4e\x44\xae\x42\x60\x82",
    70);

// Each test gets a fresh server and proxy. A test maps invented host names onto the one server
// with proxy.serve(), sets routes by path, loads a page in a ProbedPage and compares what probe()
// reports. As the same server stands behind every name, a difference between two hosts' probes
// comes from the rules, not from the content served.
class FilterListPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp() keeps the test body from running, so no web view is made without a
        // display.
        if (!testing::initialiseGtkOnce())
            GTEST_SKIP() << "needs a display";
        ASSERT_TRUE(server.isListening());
        ASSERT_TRUE(proxy.isListening());
    }

    // A script that marks itself as run under `name`.
    static TestServer::Response scriptMarking(const std::string& name)
    {
        // The name goes between single quotes, so it must not contain one itself, and it must
        // equal the `data-probe` of the script element that loads this address. For "adserver" the
        // body is (window.ran = window.ran || {})['adserver'] = true; and the probe script then
        // finds window.ran['adserver']. The `|| {}` part lets several scripts on one page share
        // the object, whichever runs first.
        return { .contentType = "text/javascript", .body = "(window.ran = window.ran || {})['" + name + "'] = true;" };
    }

    static TestServer::Response image() { return { .contentType = "image/png", .body = pixelPNG }; }

    // The probes' states once the page has finished.
    std::map<std::string, std::string> probe(ProbedPage& page, const std::string& url)
    {
        // ADD_FAILURE is used because the ASSERT macros need a function that returns void. The
        // empty map lets the caller go on, and its comparison then fails as well.
        if (!page.load(url)) {
            ADD_FAILURE() << "the page did not finish: " << url;
            return {};
        }
        // The probes are read after the load has finished, when images are settled and the page's
        // scripts have had their turn. Asked earlier, an image still on its way would count as
        // blocked.
        auto answer = page.evaluate(probeScript);
        if (!answer) {
            ADD_FAILURE() << "the probe script did not answer";
            return {};
        }
        // The script returns one flat object of strings, which is what this conversion needs; a
        // nested value would throw. Probe names must differ within a page, since a later element
        // overwrites an earlier one of the same name.
        return json::parse(*answer).get<std::map<std::string, std::string>>();
    }

    // The address is the complete one, host and query included. This sees what went through the
    // proxy, so it says nothing of pages and files fetched straight from 127.0.0.1.
    bool proxyFetched(const std::string& url) const { return proxy.count("GET " + url) > 0; }

    // Members are destroyed in reverse order, so the proxy goes before the server that it was told
    // to pass requests to.
    TestServer server;
    TestProxy proxy;
};

// ---------------------------------------------------------------------------
// The sample list

TEST_F(FilterListPageTest, SampleListBlocksHidesAndExceptsAsItsLinesSay)
{
    auto text = readFileContents(testing::sampleListPath());
    ASSERT_TRUE(text);
    auto compiled = testing::compileWithEngine(*FilterListUpdater::convertToJSON(*text), "sample");
    // A refused list is null and must not reach addRules(), so the test stops here and prints the
    // engine's message.
    ASSERT_TRUE(compiled.list) << compiled.error;
    for (const char* host : { "news.test", "trusted.test", "trusted-upper.test", "adserver.test", "cdn.test", "stats.test" })
        proxy.serve(host, server);

    // Each address that a rule should block has a working route too. Without one, a missing file
    // would look the same as a blocked one.
    server.route("/show.js", scriptMarking("adserver"));
    server.route("/ads/banner.png", image());
    server.route("/ads/allowed.png", image());
    server.route("/pixel.png", image());
    server.route("/promo/summer.png", image());
    server.route("/promo/keep-this.png", image());
    const std::string page = R"(<!doctype html>
<script data-probe="adserver" src="http://adserver.test/show.js"></script>
<img data-probe="cdn ad" src="http://cdn.test/ads/banner.png">
<img data-probe="cdn allowed by an exception" src="http://cdn.test/ads/allowed.png">
<img data-probe="third-party stats" src="http://stats.test/pixel.png">
<img data-probe="promo on its domain" src="/promo/summer.png">
<img data-probe="promo kept by an exception" src="/promo/keep-this.png">
<div data-probe="domain rule" class="news-ad">ad</div>
<div data-probe="domain written in capitals" class="upper-ad">ad</div>
<div data-probe="first generic group" class="generic-ad-01">ad</div>
<div data-probe="after dropped extensions" class="generic-ad-50">ad</div>
<div data-probe="last generic group" class="generic-last">ad</div>
<div data-probe="excluded-domain filter is not converted" class="not-on-news">content</div>
<div data-probe="other domain's rule" class="shop-banner">content</div>
<div data-probe="plain content" class="story">content</div>)";
    // The same page answers for news.test and for both trusted hosts. Its relative /promo/
    // addresses follow the host it is loaded from, so they belong to news.test in the first load
    // and to the trusted site in the later ones.
    server.route("/", TestServer::Response { .body = page });

    ProbedPage news(proxy);
    // The rules go on before the load, since they can't take back a request that was already sent.
    news.addRules(compiled.list);
    // The whole map is compared, so a probe that is missing or left over fails the test as much as
    // a wrong state does.
    EXPECT_EQ(probe(news, "http://news.test/"), (std::map<std::string, std::string> {
        { "adserver", "blocked" },
        { "cdn ad", "blocked" },
        { "cdn allowed by an exception", "loaded" },
        { "third-party stats", "blocked" },
        { "promo on its domain", "blocked" },
        { "promo kept by an exception", "loaded" },
        { "domain rule", "hidden" },
        { "domain written in capitals", "hidden" },
        { "first generic group", "hidden" },
        { "after dropped extensions", "hidden" },
        { "last generic group", "hidden" },
        { "excluded-domain filter is not converted", "shown" },
        { "other domain's rule", "shown" },
        { "plain content", "shown" },
    }));
    // An image that failed to load for some other reason would also read "blocked". That the proxy
    // saw no request shows that the engine held it back, while the excepted image on the same host
    // did go out.
    EXPECT_FALSE(proxyFetched("http://adserver.test/show.js"));
    EXPECT_FALSE(proxyFetched("http://cdn.test/ads/banner.png"));
    EXPECT_TRUE(proxyFetched("http://cdn.test/ads/allowed.png"));

    // Whole-site exceptions, one of them written in capitals, let everything
    // through on their sites.
    for (const char* site : { "http://trusted.test/", "http://trusted-upper.test/" }) {
        SCOPED_TRACE(site);
        // Each site gets its own view, so nothing carries over from the page before; the compiled
        // list itself is shared by the views.
        ProbedPage trusted(proxy);
        trusted.addRules(compiled.list);
        // The map is not const because operator[] adds an empty string for a name that is absent,
        // which then fails the comparison.
        auto seen = probe(trusted, site);
        EXPECT_EQ(seen["adserver"], "loaded");
        EXPECT_EQ(seen["cdn ad"], "loaded");
        EXPECT_EQ(seen["first generic group"], "shown");
    }
}

// A list's stray lines that name no address once became rules matching
// every address: the page itself was then refused by the content blocker.
TEST_F(FilterListPageTest, StrayLinesThatNameNoAddressBlockNoPage)
{
    // The lines are anchors, wildcards and separators standing alone, then bare schemes, then
    // options with no pattern before them, and an exception of that last kind. The final line is
    // the one that must survive the conversion.
    const std::string text = "[Adblock Plus 2.0]\n"
                             "||\n|\n*\n**\n||*\n|*\n^\n||^\n|^\n*/*\n"
                             "||$third-party\n||*$script\n|http\n|https://\nhttp://\n||$domain=~elsewhere.test\n"
                             "$image\n@@||$image\n"
                             "||adserver.test^\n";
    auto listJSON = FilterListUpdater::convertToJSON(text);
    ASSERT_TRUE(listJSON);
    // Counting the rules catches a stray line that was converted but happens to do no harm on the
    // small page below.
    EXPECT_EQ(json::parse(*listJSON).size(), 1u) << "only the one line that names a host is a rule: " << *listJSON;
    auto compiled = testing::compileWithEngine(*listJSON, "stray-lines");
    ASSERT_TRUE(compiled.list) << compiled.error;

    // Only the ad host needs the proxy. The page and its relative addresses come straight from the
    // server on 127.0.0.1.
    proxy.serve("adserver.test", server);
    server.route("/show.js", scriptMarking("adserver"));
    server.route("/app.js", scriptMarking("site script"));
    server.route("/photo.png", image());
    server.route("/", TestServer::Response { .body = R"(<!doctype html>
<script data-probe="site script" src="/app.js"></script>
<img data-probe="site image" src="/photo.png">
<script data-probe="adserver" src="http://adserver.test/show.js"></script>
<div data-probe="content">content</div>)" });

    ProbedPage page(proxy);
    page.addRules(compiled.list);
    // A rule that matches every address would turn the first two probes to "blocked", and one that
    // hides everything would hide the content. The adserver probe shows that the list is at work
    // at all.
    EXPECT_EQ(probe(page, server.url("/")), (std::map<std::string, std::string> {
        { "site script", "loaded" },
        { "site image", "loaded" },
        { "adserver", "blocked" },
        { "content", "shown" },
    }));
    // A load also ends as finished when it fails, so load() returning true does not prove that the
    // page arrived. This does: the server was asked for it once.
    EXPECT_EQ(server.requestsTo("/").size(), 1u);
}

// ---------------------------------------------------------------------------
// Debian's copies of the published lists

class PublishedListTest : public FilterListPageTest {
protected:
    void SetUp() override
    {
        // The override replaces the base version, so it has to be called by hand to get GTK, the
        // server and the proxy checked.
        FilterListPageTest::SetUp();
        // A skip inside the base SetUp() returns from that function alone, and control comes back
        // here. Without this test the list check would go on in a test already skipped.
        if (IsSkipped())
            return;
        for (const char* name : { "easylist.txt", "easyprivacy.txt" }) {
            // converted() dereferences the same path without looking, so it relies on this skip
            // having run first.
            if (!testing::debianListPath(name))
                GTEST_SKIP() << name << " is missing: install the package webext-ublock-origin-chromium "
                                        "(scripts/install-deps does)";
        }
    }

    // Converted once, and compiled once when a test needs it, for the whole
    // program: a compile takes many seconds.
    struct Published {
        std::string json;
        std::optional<RuleListStore::Compiled> compiled;
    };
    // The references handed out stay good when the other list is added later, because inserting
    // into a std::map moves no element. A test can therefore hold both lists at once.
    static Published& converted(const std::string& identifier)
    {
        static std::map<std::string, Published> lists;
        auto found = lists.find(identifier);
        if (found != lists.end())
            return found->second;
        auto text = readFileContents(*testing::debianListPath(identifier + ".txt"));
        Published list;
        // A file that can't be read and a text that converts to nothing both end up as an empty
        // string. That outcome is kept as well, so the work is not tried again in the same run.
        list.json = text ? FilterListUpdater::convertToJSON(*text).value_or("") : "";
        return lists.emplace(identifier, std::move(list)).first->second;
    }
    static const Published& published(const std::string& identifier)
    {
        auto& list = converted(identifier);
        // A refusal or a timeout also fills `compiled`, with a null list and an error, so a failed
        // compile is not repeated by the next test. With no JSON it stays unset, which is why
        // callers check `compiled` before its list. Two waits of 110 s make 220 s at most, within
        // the 240 s meant here.
        if (!list.compiled && !list.json.empty())
            // A published list takes the engine 30 to 60 s on a busy
            // machine; two must fit in one test's four minutes.
            list.compiled = testing::compileWithEngine(list.json, identifier, std::chrono::seconds(110));
        return list;
    }
};

TEST_F(PublishedListTest, EasyListAndEasyPrivacyConvertAndCompileWithoutError)
{
    for (const char* identifier : { "easylist", "easyprivacy" }) {
        SCOPED_TRACE(identifier);
        const auto& list = published(identifier);
        ASSERT_FALSE(list.json.empty());
        auto rules = json::parse(list.json);
        // The lower bound catches a converter that silently drops most of a list; the upper one is
        // the updater's own limit.
        EXPECT_GT(rules.size(), 10000u);
        EXPECT_LE(rules.size(), FilterListUpdater::maximumRuleCount);
        ASSERT_TRUE(list.compiled);
        EXPECT_TRUE(list.compiled->list) << list.compiled->error;
    }
}

// The engine drops a hiding rule whose selector text it cannot parse, with
// every selector grouped in it. Its own parser is the judge here.
TEST_F(PublishedListTest, EveryHidingRuleOfTheListsParsesAsCss)
{
    // The page only provides a document to call querySelector() on. Whether a selector matches
    // anything in it doesn't matter, just whether the call throws.
    server.route("/", TestServer::Response { .body = "<!doctype html><p>selectors</p>" });
    ProbedPage page(proxy);
    ASSERT_TRUE(page.load(server.url("/")));
    for (const char* identifier : { "easylist", "easyprivacy" }) {
        SCOPED_TRACE(identifier);
        json selectors = json::array();
        // This takes converted() and not published(), since the test needs the JSON alone and can
        // do without the slow compile.
        for (const auto& rule : json::parse(converted(identifier).json)) {
            if (rule["action"]["type"] == "css-display-none")
                selectors.push_back(rule["action"]["selector"]);
        }
        // With no selectors the check below would pass without having tested anything.
        ASSERT_FALSE(selectors.empty());
        // The dumped JSON array is also a valid JavaScript array literal, so it can be pasted into
        // the script with its quotes already escaped. A grouped selector is tried as a whole, and
        // one bad part makes it throw. Collecting the refused ones, instead of stopping at the
        // first, puts them all in the failure message.
        auto refused = page.evaluate("(() => { const refused = []; for (const s of " + selectors.dump()
            + ") { try { document.querySelector(s); } catch (e) { refused.push(s); } } return refused; })()");
        ASSERT_TRUE(refused);
        EXPECT_EQ(*refused, "[]");
    }
}

TEST_F(PublishedListTest, PageLoadsNothingFromHostsTheListsBlock)
{
    const auto& easylist = published("easylist");
    const auto& easyprivacy = published("easyprivacy");
    // Both steps are checked for each list: that a compile was made at all, and that the engine
    // accepted the result.
    ASSERT_TRUE(easylist.compiled && easylist.compiled->list && easyprivacy.compiled && easyprivacy.compiled->list);
    for (const char* host : { "ib.adnxs.com", "sb.scorecardresearch.com", "cdn.example.test" })
        proxy.serve(host, server);
    server.route("/ast.js", scriptMarking("ad script"));
    server.route("/p", image());
    server.route("/app.js", scriptMarking("site script"));
    server.route("/logo.png", image());
    server.route("/page", TestServer::Response { .body = R"(<!doctype html>
<script data-probe="ad script" src="http://ib.adnxs.com/ast.js"></script>
<img data-probe="tracking pixel" src="http://sb.scorecardresearch.com/p?c1=2&c2=1">
<script data-probe="site script" src="http://cdn.example.test/app.js"></script>
<img data-probe="site image" src="http://cdn.example.test/logo.png">)" });

    ProbedPage page(proxy);
    // Both lists sit on the same view, and a request is stopped if either of them blocks it.
    page.addRules(easylist.compiled->list);
    page.addRules(easyprivacy.compiled->list);
    auto seen = probe(page, server.url("/page"));
    EXPECT_EQ(seen, (std::map<std::string, std::string> {
        { "ad script", "blocked" },
        { "tracking pixel", "blocked" },
        { "site script", "loaded" },
        { "site image", "loaded" },
    }));
    size_t blocked = 0;
    for (const auto& [probe, state] : seen)
        blocked += state == "blocked";
    EXPECT_EQ(blocked, 2u);
    // Nothing left for the blocked hosts, not even a request to the proxy.
    EXPECT_FALSE(proxyFetched("http://ib.adnxs.com/ast.js"));
    EXPECT_FALSE(proxyFetched("http://sb.scorecardresearch.com/p?c1=2&c2=1"));
    // This shows that the proxy does record this view's requests, without which the two absences
    // above would prove nothing.
    EXPECT_TRUE(proxyFetched("http://cdn.example.test/app.js"));
}

} // namespace
} // namespace tavro
