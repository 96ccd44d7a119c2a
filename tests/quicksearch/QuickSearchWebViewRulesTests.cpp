/*
 * Checks the rules that decide what a results page may do, without making a web view: each test
 * builds plain facts or a message, calls one rule and compares the decision. A navigation is
 * allowed, refused, or refused with an address to open elsewhere; a request for a new window ends
 * in a load in place, an address to open, or nothing. Responses meant for saving are refused, and
 * the page's own report of its links is parsed strictly. The rules share no state, so the tests
 * can run in any order.
 */
#include "quicksearch/QuickSearchWebViewRules.h"
#include "support/TestAddress.h"

#include <gtest/gtest.h>

using namespace tavro;
using namespace tavro::testing;

namespace {

// The defaults describe the common case, a navigation of the top frame that asks for no new
// window, so a row names these facts only when they differ.
NavigationAction action(const char* url, NavigationAction::Type type, bool mainFrame = true, bool newWindow = false)
{
    NavigationAction facts { .request = URLRequest { .url = address(url) } };
    facts.type = type;
    facts.targetIsMainFrame = mainFrame;
    facts.opensNewWindow = newWindow;
    return facts;
}

// Turns a missing address into a word, so a table row can be compared as plain text and a failure
// prints something readable.
std::string text(const std::optional<Url>& url)
{
    return url ? url->string() : "none";
}

} // namespace

TEST(QuickSearchWebViewRules, TheTopFrameStaysOnTheResultsAndOnlyAClickOpensItsRealDestination)
{
    using Type = NavigationAction::Type;
    // Three things are settled in turn by these rows: whether the navigation concerns the top
    // frame at all, whether it stays on the engine's results, and, if not, whether a click caused
    // it. Only a click on a web address opens something; the same redirect sent by a script is
    // just refused.
    struct Row {
        const char* name;
        NavigationAction action;
        bool allow;
        const char* open; // nullptr: nothing opened
    } rows[] = {
        { "results page", action("https://www.google.com/search?q=tea", Type::linkActivated), true, nullptr },
        { "next results page by a form", action("https://www.google.com/search?q=tea&start=10", Type::formSubmitted), true, nullptr },
        { "organic result clicked", action("https://tea.example/pot", Type::linkActivated), false, "https://tea.example/pot" },
        { "redirect clicked opens its destination",
            action("https://www.google.com/url?q=https://tea.example/&sa=U", Type::linkActivated), false, "https://tea.example/" },
        { "redirect by the page's script opens nothing", action("https://www.google.com/url?q=https://tea.example/", Type::other),
            false, nullptr },
        { "script sends the page elsewhere", action("https://evil.example/", Type::other), false, nullptr },
        { "form to another site", action("https://evil.example/post", Type::formSubmitted), false, nullptr },
        { "back to a page elsewhere", action("https://tea.example/", Type::backForward), false, nullptr },
        { "mail link clicked", action("mailto:someone@tea.example", Type::linkActivated), false, nullptr },
        { "other application's link clicked", action("zoommtg://meet.example/join", Type::linkActivated), false, nullptr },
        { "script address clicked", action("javascript:alert(1)", Type::linkActivated), false, nullptr },
        { "redirect to a script address opens the redirect itself",
            action("https://www.google.com/url?q=javascript:alert(1)", Type::linkActivated), false,
            "https://www.google.com/url?q=javascript:alert(1)" },
        { "frame inside the page", action("https://ads.example/frame", Type::other, false), true, nullptr },
        { "new window: decided when the window is asked for", action("https://tea.example/", Type::linkActivated, true, true),
            true, nullptr },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The engine is part of the decision: an address counts as results, or as a redirect to
        // unwrap, by that engine's own forms. For the clicked redirect, the q value becomes the
        // address to open and the sa value after it is dropped.
        auto decision = resultsNavigationDecision(SearchEngine::google, row.action);
        EXPECT_EQ(decision.allow, row.allow);
        EXPECT_EQ(text(decision.open), row.open ? row.open : "none");
    }
}

TEST(QuickSearchWebViewRules, ANewWindowIsNeverMade)
{
    // No row fills both addresses. Another page of results loads in place, a web address elsewhere
    // is opened, and other schemes get neither.
    struct Row {
        const char* url;
        const char* loadInPlace;
        const char* open;
    } rows[] = {
        { "https://duckduckgo.com/?q=tea&s=20", "https://duckduckgo.com/?q=tea&s=20", nullptr },
        { "https://tea.example/", nullptr, "https://tea.example/" },
        { "https://duckduckgo.com/l/?uddg=https%3A%2F%2Ftea.example%2Fpot", nullptr, "https://tea.example/pot" },
        { "zoommtg://meet.example/join", nullptr, nullptr },
        { "data:text/html,<p>hi</p>", nullptr, nullptr },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.url);
        auto decision = resultsWindowDecision(SearchEngine::duckDuckGo, address(row.url));
        EXPECT_EQ(text(decision.loadInPlace), row.loadInPlace ? row.loadInPlace : "none");
        EXPECT_EQ(text(decision.open), row.open ? row.open : "none");
    }
}

TEST(QuickSearchWebViewRules, ResponsesToSaveAreRefused)
{
    NavigationResponse page { .url = address("https://www.bing.com/search?q=tea") };
    EXPECT_FALSE(refusesResponse(page));
    // Each copy changes the accepted page in one respect, so either an attachment or a type that
    // cannot be shown is enough for a refusal.
    NavigationResponse attachment = page;
    attachment.isAttachment = true;
    EXPECT_TRUE(refusesResponse(attachment));
    NavigationResponse archive = page;
    archive.canShowMIMEType = false;
    archive.mimeType = "application/zip";
    EXPECT_TRUE(refusesResponse(archive));
}

TEST(QuickSearchWebViewRules, ResultLinksMessages)
{
    // Twelve links, three of them unusable. The third line needs the x delimiter because void(0)
    // followed by a quote would end a plain raw string early.
    auto twelve = std::string(R"({"page": "https://www.google.com/search?q=tea", "links": [)")
        + R"("https://a.example/", "mailto:x@b.example", "not an address", "https://c.example/",)"
        + R"x("https://d.example/", "https://e.example/", "javascript:void(0)", "https://f.example/",)x"
        + R"("https://g.example/", "http://h.example/", "https://i.example/", "https://j.example/"]})";
    auto links = resultLinksFromMessage(twelve);
    ASSERT_TRUE(links);
    EXPECT_EQ(links->page.string(), "https://www.google.com/search?q=tea");
    std::vector<std::string> kept;
    for (const auto& link : links->links)
        kept.push_back(link.string());
    // Only the first ten count; of those, the web addresses stay.
    EXPECT_EQ(kept, (std::vector<std::string> { "https://a.example/", "https://c.example/", "https://d.example/",
                        "https://e.example/", "https://f.example/", "https://g.example/", "http://h.example/" }));

    auto none = resultLinksFromMessage(R"({"page": "https://www.google.com/search?q=tea", "links": []})");
    ASSERT_TRUE(none) << "a page without links still reports";
    EXPECT_TRUE(none->links.empty());

    // A message of the wrong shape is refused whole. A link that is a string but no web address is
    // merely dropped, as above, while the number 3 among the links spoils the entire message, good
    // link included.
    const char* malformed[] = {
        R"({"links": ["https://a.example/"]})",
        R"({"page": "no address", "links": []})",
        R"({"page": 7, "links": []})",
        R"({"page": "https://www.google.com/search?q=tea"})",
        R"({"page": "https://www.google.com/search?q=tea", "links": "https://a.example/"})",
        R"({"page": "https://www.google.com/search?q=tea", "links": ["https://a.example/", 3]})",
        R"(["https://a.example/"])",
        "not json",
    };
    for (const char* message : malformed)
        EXPECT_FALSE(resultLinksFromMessage(message)) << message;
}
