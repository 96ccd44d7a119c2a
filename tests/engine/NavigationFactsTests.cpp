/*
 * Checks how an engine navigation action is turned into facts and how those facts lead to a
 * decision, and covers the two address helpers for comparing addresses and finding a host. An
 * action is first read by NavigationFacts::from, and navigationDecision then works on the facts
 * alone, answering allow, open externally or confirm first. Whether a script or the person acted
 * is read from the mouse button, so the tests steer most outcomes by changing that one number. The
 * address tests need no action and call their helpers directly.
 */
#include "engine/ComparableAddress.h"
#include "engine/EffectiveHost.h"
#include "engine/NavigationDecision.h"
#include "engine/NavigationFacts.h"
#include "support/TestAddress.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tavro {
namespace {

using testing::address;

// Builds an action with mouse button 1, so by default it reads as the person's own click. Tests
// that want a scripted move must set the button to 0 afterwards.
NavigationAction click(const char* url, NavigationAction::Type type = NavigationAction::Type::linkActivated)
{
    return NavigationAction { .request = URLRequest { .url = address(url) }, .type = type, .mouseButton = 1 };
}

TEST(NavigationFacts, ReadTheActionAndTreatANewWindowAsAMainFrame)
{
    NavigationAction action = click("https://shop.example/cart");
    action.opensNewWindow = true;
    action.targetIsMainFrame = false; // the engine names no target frame
    action.sourceIsMainFrame = false;
    auto facts = NavigationFacts::from(action);
    EXPECT_EQ(facts.url, address("https://shop.example/cart"));
    EXPECT_EQ(facts.kind, NavigationKind::linkActivated);
    EXPECT_TRUE(facts.opensNewWindow);
    // The action said false. A new window has no frame yet and will start as a main frame, so
    // opensNewWindow overrides the target flag, while the source flag is passed on as it was.
    EXPECT_TRUE(facts.targetIsMainFrame);
    EXPECT_FALSE(facts.sourceIsMainFrame);
    EXPECT_FALSE(facts.scripted);

    action.mouseButton = 0;
    // Button 0 means no mouse press lies behind the action, and that alone makes the facts
    // scripted, although the type is still a link.
    EXPECT_TRUE(NavigationFacts::from(action).scripted);
    action.type = NavigationAction::Type::formResubmitted;
    EXPECT_EQ(NavigationFacts::from(action).kind, NavigationKind::formResubmitted);
}

TEST(NavigationDecision, OtherAppsOpenAtOnceOnlyForThePersonsClickInTheMainFrame)
{
    struct Case {
        const char* name;
        const char* url;
        NavigationAction::Type type;
        unsigned button;
        bool mainFrameSource;
        NavigationDecision::Kind expected;
    };
    using T = NavigationAction::Type;
    using K = NavigationDecision::Kind;
    // Opening at once takes three things together: a link or form, a nonzero button and a main
    // frame source. The first row has all three. Changing only the button to 0, or only the source
    // to a subframe, turns the same mailto link into a question. Back, forward and reload ask even
    // with button 1. Schemes the browser shows itself are allowed whatever the other values are,
    // and the scheme's case does not matter.
    const Case cases[] = {
        { "person's link to another app", "mailto:a@shop.example", T::linkActivated, 1, true, K::openExternally },
        { "person's form to another app", "tel:+100", T::formSubmitted, 1, true, K::openExternally },
        { "a script's move to another app", "mailto:a@shop.example", T::linkActivated, 0, true, K::confirmExternal },
        { "a subframe's link, even clicked", "mailto:a@shop.example", T::linkActivated, 1, false, K::confirmExternal },
        { "a redirect", "zoommtg://join", T::other, 0, true, K::confirmExternal },
        { "back or forward", "zoommtg://join", T::backForward, 1, true, K::confirmExternal },
        { "a reload", "zoommtg://join", T::reload, 1, true, K::confirmExternal },
        { "https stays", "https://shop.example/", T::other, 0, false, K::allow },
        { "upper-case javascript stays", "JAVASCRIPT:void(0)", T::linkActivated, 0, false, K::allow },
        { "blob stays", "blob:https://shop.example/1", T::other, 0, true, K::allow },
        { "data stays", "data:text/plain,hi", T::other, 0, true, K::allow },
        { "about stays", "about:blank", T::other, 0, true, K::allow },
        { "file stays", "file:///tmp/a.html", T::other, 0, true, K::allow },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        NavigationAction action = click(row.url, row.type);
        // Replaces the button 1 that click() set, so each row decides for itself whether the
        // action is scripted.
        action.mouseButton = row.button;
        action.sourceIsMainFrame = row.mainFrameSource;
        auto decision = navigationDecision(NavigationFacts::from(action));
        EXPECT_EQ(decision.kind, row.expected);
        // The address is compared just for decisions that hand it to another app, where it must
        // arrive unchanged.
        if (row.expected != K::allow) {
            EXPECT_EQ(decision.url, address(row.url));
        }
    }
}

TEST(NavigationFacts, CtrlClickOpensABackgroundTabAndCtrlShiftAForegroundOne)
{
    auto link = NavigationFacts::from(click("https://shop.example/"));
    auto form = NavigationFacts::from(click("https://shop.example/", NavigationAction::Type::formSubmitted));
    // The arguments are Ctrl, then Shift. The answer has three states: true for a background tab,
    // false for a foreground tab, and empty when the click asks for no new tab, as with Shift
    // alone or a form.
    EXPECT_EQ(link.opensInBackgroundTab(true, false), std::optional<bool>(true));
    EXPECT_EQ(link.opensInBackgroundTab(true, true), std::optional<bool>(false));
    EXPECT_EQ(link.opensInBackgroundTab(false, false), std::nullopt);
    EXPECT_EQ(link.opensInBackgroundTab(false, true), std::nullopt);
    EXPECT_EQ(form.opensInBackgroundTab(true, false), std::nullopt);

    NavigationAction middle = click("https://shop.example/");
    // The middle button counts as a command click without any key held, while a plain button 1
    // does not.
    middle.mouseButton = 2;
    EXPECT_TRUE(isCommandClick(middle));
    EXPECT_FALSE(isCommandClick(click("https://shop.example/")));
}

TEST(ComparableAddress, IgnoresCaseDefaultPortsAnEmptyPathAndTheFragment)
{
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        { "HTTPS://Shop.Example:443#top", "https://shop.example/", true },
        { "http://shop.example:80/a", "http://shop.example/a", true },
        { "https://shop.example:80/", "https://shop.example/", false }, // not the scheme's default
        { "https://shop.example:8443/", "https://shop.example/", false },
        { "https://shop.example/a#one", "https://shop.example/a#two", true },
        { "https://shop.example/a?x=1", "https://shop.example/a?x=2", false },
        { "https://shop.example/A", "https://shop.example/a", false }, // paths keep their case
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.a) + " / " + row.b);
        EXPECT_EQ(comparableAddress(address(row.a)) == comparableAddress(address(row.b)), row.same);
    }
    // The rows above only compare two results with each other. This pins the text itself, which a
    // helper returning the same string for everything would fail.
    EXPECT_EQ(comparableAddress(address("HTTPS://Shop.Example:443#top")), "https://shop.example/");
}

TEST(EffectiveHost, IsTheLowerCasedHostOrThatInsideABlobAddress)
{
    EXPECT_EQ(effectiveHost(address("https://Shop.Example/a")), std::optional<std::string>("shop.example"));
    // A blob address has no host of its own, so the host comes from the address nested after the
    // blob: prefix.
    EXPECT_EQ(effectiveHost(address("blob:https://Media.Example/12-34")), std::optional<std::string>("media.example"));
    // An address without a host gives no value rather than an empty string, the same answer as for
    // no address at all.
    EXPECT_EQ(effectiveHost(address("about:blank")), std::nullopt);
    EXPECT_EQ(effectiveHost(std::nullopt), std::nullopt);
}

} // namespace
} // namespace tavro
