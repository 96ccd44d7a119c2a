// The Quick Search card of the real program under the test display: called up
// by its shortcut pressed through the X server and by `tavro
// --toggle-quick-search`, watched through the program's windows report.
#include "AppLaunchFixture.h"

#include "app/Browser.h"
#include "store/QuickSearchPreferences.h"
#include "store/QuickSearchShortcut.h"
#include "support/XErrorTrap.h"
#include "window/QuickSearchPlacement.h"

// Xlib's macros (None, Bool, Status) clash with names of other headers.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace tavro::testing {
namespace {

class AppLaunchQuickSearchTest : public AppLaunchTest {
protected:
    Display* display = nullptr;

    AppLaunchQuickSearchTest() { withQuickSearch = true; }

    void SetUp() override
    {
        AppLaunchTest::SetUp();
        if (IsSkipped())
            return;
        display = XOpenDisplay(nullptr);
        if (!display)
            GTEST_SKIP() << "needs an X display";
    }

    void TearDown() override
    {
        AppLaunchTest::TearDown();
        if (display)
            XCloseDisplay(display);
    }

    nlohmann::json card() const
    {
        std::ifstream in(report);
        if (!in)
            return nullptr;
        auto parsed = nlohmann::json::parse(in, nullptr, false);
        return parsed.is_discarded() || !parsed.contains("quickSearch") ? nlohmann::json() : parsed["quickSearch"];
    }

    bool waitForCard(const std::function<bool(const nlohmann::json&)>& condition, Duration limit = 60s)
    {
        return runMainLoopUntil([&] {
            auto shown = card();
            return !shown.is_null() && condition(shown);
        }, limit);
    }

    static bool shownWithFocus(const nlohmann::json& card)
    {
        return card["shown"] == true && card["onScreen"] == true && card["fieldFocused"] == true;
    }

    static bool gone(const nlohmann::json& card) { return card["shown"] == false && card["onScreen"] == false; }

    // Starts the program on a profile past its first-run setup and waits
    // until its window is on screen and the shortcut's registration is known.
    Child& launchWithWindow()
    {
        auto& program = launch();
        EXPECT_TRUE(waitForStart());
        EXPECT_TRUE(waitForWindows([](auto& windows) { return allOnScreen(windows, 1); }));
        EXPECT_TRUE(waitForCard([](auto& card) { return card.contains("registration"); }));
        return program;
    }

    // Where the X server has the card's window: its top left on the root.
    std::optional<std::pair<int, int>> panelOrigin() const
    {
        ::Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
        unsigned count = 0;
        std::optional<std::pair<int, int>> origin;
        XErrorTrap trap(display);
        if (!XQueryTree(display, root, &root, &parent, &children, &count))
            return origin;
        for (unsigned i = 0; i < count && !origin; ++i) {
            char* name = nullptr;
            XWindowAttributes attributes {};
            if (XFetchName(display, children[i], &name) && name && std::string(name) == "Quick Search"
                && XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable)
                origin = std::pair { attributes.x, attributes.y };
            if (name)
                XFree(name);
        }
        if (children)
            XFree(children);
        return origin;
    }

    bool toggleFromCommandLine()
    {
        auto& toggling = launch({ "--toggle-quick-search" });
        return waitForExit(toggling) && toggling.status == 0;
    }
};

TEST_F(AppLaunchQuickSearchTest, TheShortcutShowsTheCardOnThePointersScreenWithTheFieldFocusedAndEscapeHidesIt)
{
    launchWithWindow();
    ASSERT_EQ(card()["registration"], "registered");
    ASSERT_TRUE(xdotool({ "mousemove", "40", "60" }));
    // The default shortcut, Alt+Space: without a window manager on the test
    // display nothing else holds it.
    ASSERT_TRUE(xdotool({ "key", "alt+space" }));
    ASSERT_TRUE(waitForCard(shownWithFocus)) << card().dump();

    // Placed on the screen that holds the pointer, the whole of the test
    // display, by the card's placement rule.
    QuickSearchPlacement::Rect screen { 0, 0, double(DisplayWidth(display, DefaultScreen(display))),
        double(DisplayHeight(display, DefaultScreen(display))) };
    auto expected = QuickSearchPlacement::make(screen).panelFrame;
    auto frame = card()["panelFrame"];
    EXPECT_EQ(frame, nlohmann::json({ expected.x, expected.y, expected.width, expected.height }));
    EXPECT_TRUE(runMainLoopUntil([&] {
        return panelOrigin() == std::pair { int(expected.x), int(expected.y) };
    }, 60s));

    // Typed keys reach the field.
    ASSERT_TRUE(xdotool({ "type", "--delay", "40", "tavro" }));
    EXPECT_TRUE(waitForCard([](auto& card) { return card["text"] == "tavro"; })) << card().dump();

    // The shortcut again hides it, and Escape does too.
    ASSERT_TRUE(xdotool({ "key", "alt+space" }));
    EXPECT_TRUE(waitForCard(gone)) << card().dump();
    ASSERT_TRUE(xdotool({ "key", "alt+space" }));
    ASSERT_TRUE(waitForCard(shownWithFocus)) << card().dump();
    ASSERT_TRUE(xdotool({ "key", "Escape" }));
    EXPECT_TRUE(waitForCard(gone)) << card().dump();
    EXPECT_TRUE(runMainLoopUntil([&] { return !panelOrigin(); }, 60s));

    // Called up once more, the card comes back with the field focused and
    // its text selected, ready to be typed over.
    ASSERT_TRUE(xdotool({ "key", "alt+space" }));
    EXPECT_TRUE(waitForCard([](auto& card) {
        return shownWithFocus(card) && card["text"] == "tavro" && card["selectionStart"] == 0 && card["selectionEnd"] == 5;
    })) << card().dump();
}

TEST_F(AppLaunchQuickSearchTest, TheToggleCommandShowsAndHidesTheCardOfTheRunningProgram)
{
    auto& program = launchWithWindow();
    ASSERT_TRUE(toggleFromCommandLine());
    EXPECT_TRUE(waitForCard(shownWithFocus)) << card().dump();
    ASSERT_TRUE(toggleFromCommandLine());
    EXPECT_TRUE(waitForCard(gone)) << card().dump();
    // Still one program, one window: the command opened nothing else.
    EXPECT_FALSE(program.status.has_value());
    EXPECT_EQ(windows().size(), 1u);
}

TEST_F(AppLaunchQuickSearchTest, WhileTheShortcutIsRegisteredClosingTheLastWindowKeepsTheProgramForTheCard)
{
    TestServer site;
    ASSERT_TRUE(site.isListening());
    site.route("/page", TestServer::Response { .body = "<title>Page</title>Here" });
    auto& program = launchWithWindow();
    ASSERT_EQ(card()["registration"], "registered");
    ASSERT_TRUE(closeWindow(1));
    ASSERT_TRUE(waitForWindows([](auto& windows) { return windows.empty(); }));
    ASSERT_TRUE(roundTrip());
    EXPECT_FALSE(program.status.has_value());
    ASSERT_TRUE(xdotool({ "key", "alt+space" }));
    EXPECT_TRUE(waitForCard(shownWithFocus)) << card().dump();

    // An address typed in the card opens in a window made for it.
    ASSERT_TRUE(xdotool({ "type", "--delay", "20", site.url("/page") }));
    ASSERT_TRUE(waitForCard([&](auto& card) { return card["text"] == site.url("/page"); })) << card().dump();
    ASSERT_TRUE(xdotool({ "key", "Return" }));
    EXPECT_TRUE(waitForCard(gone)) << card().dump();
    EXPECT_TRUE(waitForWindows([&](auto& windows) {
        return allOnScreen(windows, 1) && windows[0]["url"] == site.url("/page");
    })) << windows().dump();
}

TEST_F(AppLaunchQuickSearchTest, AShortcutAnotherProgramHoldsIsReportedTakenAndTheLastWindowStillQuits)
{
    // Another program on the display holds Alt+Space first.
    unsigned space = XKeysymToKeycode(display, XK_space);
    XGrabKey(display, int(space), Mod1Mask, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync);
    XSync(display, False);

    auto& program = launchWithWindow();
    EXPECT_EQ(card()["registration"], "taken");
    // The command still calls the card up.
    ASSERT_TRUE(toggleFromCommandLine());
    EXPECT_TRUE(waitForCard(shownWithFocus)) << card().dump();
    ASSERT_TRUE(toggleFromCommandLine());
    ASSERT_TRUE(waitForCard(gone));
    // Nothing can call it up again without a window: the program ends with
    // its last one, as before.
    ASSERT_TRUE(closeWindow(1));
    EXPECT_TRUE(waitForExit(program));
}

TEST_F(AppLaunchQuickSearchTest, TypingCompletesFromHistory)
{
    seedStore([&](BrowserStore& store) {
        auto now = std::chrono::system_clock::now();
        for (int visit = 0; visit < 3; ++visit) {
            store.modelContext()->insert(std::make_shared<HistoryEntry>(
                *Url::parse("https://example.org/"), "Example", now - std::chrono::minutes(visit + 1)));
        }
    });
    launchWithWindow();
    ASSERT_TRUE(xdotool({ "key", "alt+space" }));
    ASSERT_TRUE(waitForCard(shownWithFocus)) << card().dump();
    ASSERT_TRUE(xdotool({ "type", "--delay", "40", "exa" }));
    // The completed part follows the typed one, selected.
    EXPECT_TRUE(waitForCard([](auto& card) {
        return card["text"] == "example.org" && card["selectionStart"] == 3 && card["selectionEnd"] == 11;
    })) << card().dump();
}

TEST_F(AppLaunchQuickSearchTest, ReturnShowsTheEnginesResultsInTheCardAndAClickedResultOpensInATab)
{
    // A search engine of the test's own on this computer: its home page and
    // a results page whose one link, covering the page, leads to a site of
    // its own.
    TestServer engine, site;
    ASSERT_TRUE(engine.isListening() && site.isListening());
    engine.route("/", TestServer::Response { .body = "<title>Engine</title>Home" });
    engine.route("/search", [&](const TestServer::Request& request) {
        return TestServer::Response { .body = "<title>Results</title><style>html,body{margin:0;height:100%}"
            "a{display:block;width:100%;height:100%}</style><a href=\"" + site.url("/result") + "?for="
            + request.query + "\">The result</a>" };
    });
    site.route("/result", TestServer::Response { .body = "<title>Result</title>Found" });
    markFilterListsCurrent();
    auto settings = profile.path() / "config" / "tavro" / (std::string(UserDefaults::standardSuiteName) + ".json");
    nlohmann::json defaults;
    std::ifstream(settings) >> defaults;
    defaults[Browser::testResultsAddressKey] = engine.url("/search") + "?q=%@";
    std::ofstream(settings) << defaults.dump();

    launchWithWindow();
    ASSERT_TRUE(xdotool({ "key", "alt+space" }));
    ASSERT_TRUE(waitForCard(shownWithFocus)) << card().dump();
    ASSERT_TRUE(xdotool({ "type", "--delay", "40", "tavro words" }));
    ASSERT_TRUE(waitForCard([](auto& card) { return card["text"] == "tavro words"; })) << card().dump();
    ASSERT_TRUE(xdotool({ "key", "Return" }));

    // The card stays and shows the engine's page for the words.
    ASSERT_TRUE(waitForCard([](auto& card) {
        return card["shown"] == true && card["loadState"] == "loaded" && !card["results"].is_null()
            && card["resultsURL"].is_string() && card["resultsURL"].template get<std::string>().find("/search?q=tavro") != std::string::npos;
    })) << card().dump();
    EXPECT_EQ(engine.requestsTo("/search").size(), 1u);
    EXPECT_EQ(engine.requestsTo("/search").front().query, "q=tavro%20words");

    // A click on the result opens it in a tab of the browser window and
    // hides the card.
    auto point = card()["results"];
    ASSERT_TRUE(xdotool({ "search", "--sync", "--onlyvisible", "--name", "^Quick Search$", "mousemove", "--window", "%1",
        "--sync", std::to_string(point[0].get<int>()), std::to_string(point[1].get<int>()), "click", "1" }));
    EXPECT_TRUE(waitForCard(gone)) << card().dump();
    auto result = site.url("/result") + "?for=q=tavro%20words";
    EXPECT_TRUE(waitForWindows([&](auto& windows) {
        return windows.size() == 1 && windows[0]["url"] == result;
    })) << windows().dump();
}

} // namespace
} // namespace tavro::testing
