// The real program under the test display, driven by real input (xdotool):
// where the keyboard goes once the command bar closes on the page the person
// asked for.
#include "AppLaunchFixture.h"

using namespace tavro;
using namespace tavro::testing;

namespace {

// Checks that closing the command bar with Return hands the keyboard to the page just opened. The
// fixture's server stands in for a site and also listens: the page reports its load and its link's
// focus by fetching two addresses, so the test learns of both from the request log. One test runs
// three ways of opening the bar, each on a wiped profile with a newly launched program, while the
// server and its log carry over from row to row.
class AppLaunchPageKeyboardTest : public AppLaunchTest {
protected:
    TestServer server;

    void SetUp() override
    {
        AppLaunchTest::SetUp();
        // A skip in the base SetUp returns only from that function, so this one has to stop by
        // itself.
        if (IsSkipped())
            return;
        if (!realInputAvailable())
            GTEST_SKIP() << "needs an X display and xdotool";
        // The page tells the server when it has loaded and when its link
        // gets the keyboard's focus.
        server.route("/page", TestServer::Response { .body = "<!doctype html><title>Page</title>"
                                                             "<body onload=\"fetch('/loaded')\">"
                                                             "<a href='/elsewhere' onfocus=\"fetch('/focused')\">A link</a>" });
        server.route("/loaded", TestServer::Response { .body = "" });
        server.route("/focused", TestServer::Response { .body = "" });
        server.route("/before", TestServer::Response { .body = "<!doctype html><title>Before</title><p>Before" });
    }

    // One xdotool run does both steps: search keeps the windows it finds, and %1 hands the first
    // of them to windowfocus. Each --sync makes its step wait for its result, so keys sent
    // afterwards do not outrun the focus.
    bool focusProgram(GPid program)
    {
        return xdotool({ "search", "--sync", "--onlyvisible", "--pid", std::to_string(program), "--name", ".",
            "windowfocus", "--sync", "%1" });
    }
};

TEST_F(AppLaunchPageKeyboardTest, AfterAnAddressAndReturnTabReachesALinkOfThePage)
{
    struct Case {
        const char* name;
        bool showsATab; // else the window opens with the bar for a new tab
        const char* keys; // what opens the bar, if it is not open
    } cases[] = {
        { "the bar the window opens with, for a new tab", false, nullptr },
        { "Ctrl+L over the tab shown", true, "ctrl+l" },
        { "Ctrl+T over the tab shown", true, "ctrl+t" },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // The minus sign signals the child's whole process group, so its helper processes in that
        // group end too.
        for (auto& child : children)
            kill(-child->pid, SIGKILL);
        ASSERT_TRUE(runMainLoopUntil([&] {
            return std::all_of(children.begin(), children.end(), [](auto& child) { return child->status.has_value(); });
        }, 60s));
        std::filesystem::remove_all(profile.path() / "data");
        std::filesystem::remove_all(profile.path() / "config");
        // A report left by the row before could satisfy the waits below before the new program has
        // written its own.
        std::filesystem::remove(report);
        markFilterListsCurrent();
        if (row.showsATab) {
            Uuid space, shown;
            seedStore([&](BrowserStore& store) {
                space = store.spaces()[0]->id();
                shown = store.openNewTab(*Url::parse(server.url("/before")), space)->id();
            });
            seedWindowRecord(space, shown);
        }
        // Earlier rows' requests stay in the log, so only growth counts: in the second row one
        // load is already there, and the wait needs a second.
        auto loadedBefore = server.requestsTo("/loaded").size();
        auto focusedBefore = server.requestsTo("/focused").size();

        auto& program = launch();
        ASSERT_TRUE(waitForWindows([](auto& windows) { return allOnScreen(windows, 1); })) << windows().dump();
        ASSERT_TRUE(focusProgram(program.pid));
        if (row.keys)
            ASSERT_TRUE(xdotool({ "key", "--clearmodifiers", row.keys }));
        ASSERT_TRUE(waitForWindows([](auto& windows) { return windows.size() == 1 && !windows[0]["commandBar"].is_null(); }))
            << windows().dump();

        auto address = server.url("/page");
        ASSERT_TRUE(xdotool({ "type", "--delay", "20", address }));
        // Return must not overtake the typing, or a partial address would be opened.
        ASSERT_TRUE(waitForWindows([&](auto& windows) {
            return windows.size() == 1 && !windows[0]["commandBar"].is_null()
                && windows[0]["commandBar"]["text"] == address;
        })) << windows().dump();
        ASSERT_TRUE(xdotool({ "key", "Return" }));
        ASSERT_TRUE(waitForWindows([&](auto& windows) {
            return windows.size() == 1 && windows[0]["commandBar"].is_null() && windows[0]["url"] == address;
        })) << windows().dump();
        // The address can show before the page has loaded; Tab needs the link to exist.
        ASSERT_TRUE(runMainLoopUntil([&] { return server.requestsTo("/loaded").size() > loadedBefore; }, 60s));
        EXPECT_TRUE(waitForWindows([](auto& windows) { return windows.size() == 1 && windows[0]["pageFocused"] == true; }))
            << "the page has the keyboard: " << windows().dump();

        ASSERT_TRUE(xdotool({ "key", "Tab" }));
        EXPECT_TRUE(runMainLoopUntil([&] { return server.requestsTo("/focused").size() > focusedBefore; }, 60s))
            << "Tab moves to the page's link";
    }
}

} // namespace
