// The real program on whichever windowing system the tests run beside: under
// Xvfb it draws through X11, beside a Wayland compositor (`make
// test-wayland`) through Wayland, with the pointer and keyboard of the
// compositor's seat. What differs there: the program cannot learn where its
// windows lie, a window has the keyboard only when the compositor gives it,
// questions are windows of their own, and no key of the whole desktop can
// be taken. These tests hold on both; `make test-wayland` runs them with the
// other launch tests named there.
#include "AppLaunchFixture.h"

using namespace tavro;
using namespace tavro::testing;

namespace {

class AppLaunchWaylandTest : public AppLaunchTest {
protected:
    AppLaunchWaylandTest() { needsRealInput = true; }

    std::string backend() const
    {
        std::ifstream in(report);
        auto parsed = nlohmann::json::parse(in, nullptr, false);
        return parsed.is_discarded() || !parsed["backend"].is_string() ? "" : parsed["backend"].get<std::string>();
    }

    nlohmann::json card() const
    {
        std::ifstream in(report);
        auto parsed = nlohmann::json::parse(in, nullptr, false);
        return parsed.is_discarded() || !parsed.contains("quickSearch") ? nlohmann::json() : parsed["quickSearch"];
    }

    std::vector<WindowRecords::Record> records()
    {
        std::vector<WindowRecords::Record> read;
        inProfile([&] { read = WindowRecords(UserDefaults::suite(WindowRecords::suiteName)).read(); });
        return read;
    }
};

} // namespace

TEST_F(AppLaunchWaylandTest, TheProgramDrawsThroughTheDesktopsWindowingSystemAndKeepsItsWindowsSizeAndFullScreen)
{
    Uuid space;
    seedStore([&](BrowserStore& store) { space = store.spaces()[0]->id(); });
    for (bool fullScreen : { false, true }) {
        SCOPED_TRACE(fullScreen ? "full screen" : "a window");
        inProfile([&] {
            WindowRecords(UserDefaults::suite(WindowRecords::suiteName))
                .write({ { space, std::nullopt, WindowRecords::Size { 900, 600 }, fullScreen } });
        });
        std::filesystem::remove(report);
        auto& program = launch();
        ASSERT_TRUE(waitForWindows([](auto& windows) { return allOnScreen(windows, 1); })) << windows().dump();
        EXPECT_EQ(backend(), waylandRun() ? "wayland" : "x11");
        if (!fullScreen) {
            EXPECT_EQ(windows()[0]["size"], nlohmann::json::array({ 900, 600 })) << windows().dump();
        }
        ASSERT_TRUE(roundTrip());
        kill(program.pid, SIGTERM);
        ASSERT_TRUE(waitForExit(program));
        // The size is the window's own, not the screen's nor its shadow's.
        auto kept = records();
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].size, (WindowRecords::Size { 900, 600 }));
        EXPECT_EQ(kept[0].isFullScreen, fullScreen);
    }
}

TEST_F(AppLaunchWaylandTest, APagesQuestionIsAModalSheetThatTakesTheTypedAnswer)
{
    // The page is one element that asks on a click, and tells the server
    // what it was answered.
    TestServer server;
    server.route("/", TestServer::Response { .body = "<!doctype html><title>Asking</title><body style='margin:0'>"
        "<div style='position:fixed;inset:0' onclick=\"fetch('/answer?' + encodeURIComponent(prompt('Your name?', '')))\">"
        "</div><script>addEventListener('load', () => fetch('/ready'));</script>" });
    server.route("/ready", TestServer::Response { .body = "" });
    server.route("/answer", TestServer::Response { .body = "" });
    auto& program = launch({ server.url("/") });
    ASSERT_TRUE(waitForWindows([&](auto& windows) { return allOnScreen(windows, 1) && windows[0]["url"] == server.url("/"); }))
        << windows().dump();
    ASSERT_TRUE(runMainLoopUntil([&] { return !server.requestsTo("/ready").empty(); }, 60s));

    // The right part of the window is the page, wherever the sidebar is.
    ASSERT_TRUE(clickProgramAt(program.pid, nlohmann::json::array({ 700, 300 })));
    ASSERT_TRUE(waitForWindows([](auto& windows) {
        return windows.size() == 1 && windows[0]["dialogs"].size() == 1 && windows[0]["dialogs"][0]["modal"] == true;
    })) << "the question stands over its window: " << windows().dump();
    // The sheet has the keyboard, and its field the typed keys.
    ASSERT_TRUE(xdotool({ "type", "--delay", "60", "Ada" }));
    ASSERT_TRUE(xdotool({ "key", "Return" }));
    ASSERT_TRUE(runMainLoopUntil([&] { return !server.requestsTo("/answer").empty(); }, 60s)) << windows().dump();
    EXPECT_EQ(server.requestsTo("/answer")[0].query, "Ada");
    EXPECT_TRUE(waitForWindows([](auto& windows) { return windows.size() == 1 && windows[0]["dialogs"].empty(); }))
        << windows().dump();
}

TEST_F(AppLaunchWaylandTest, QuickSearchsShortcutIsTheDesktopsToSetOnWaylandAndTheToggleCommandBringsTheCardWithTheKeyboard)
{
    withQuickSearch = true;
    markFilterListsCurrent();
    auto& program = launch();
    ASSERT_TRUE(waitForWindows([](auto& windows) { return allOnScreen(windows, 1); })) << windows().dump();
    ASSERT_TRUE(runMainLoopUntil([&] { return card().contains("registration"); }, 60s));
    if (waylandRun()) {
        // Where the person sets the shortcut, the program says it cannot
        // take one here and what to bind instead.
        EXPECT_EQ(card()["registration"], "failed");
        EXPECT_NE(card()["registrationReason"].get<std::string>().find("tavro --toggle-quick-search"), std::string::npos)
            << card().dump();
    } else {
        EXPECT_EQ(card()["registration"], "registered") << card().dump();
    }

    auto& toggling = launch({ "--toggle-quick-search" });
    ASSERT_TRUE(waitForExit(toggling));
    EXPECT_EQ(toggling.status, 0);
    ASSERT_TRUE(runMainLoopUntil([&] {
        auto shown = card();
        return shown["shown"] == true && shown["onScreen"] == true && shown["fieldFocused"] == true;
    }, 60s)) << card().dump();
    ASSERT_TRUE(xdotool({ "type", "--delay", "60", "tavro" }));
    EXPECT_TRUE(runMainLoopUntil([&] { return card()["text"] == "tavro"; }, 60s)) << card().dump();
    ASSERT_TRUE(xdotool({ "key", "Escape" }));
    EXPECT_TRUE(runMainLoopUntil([&] { return card()["shown"] == false && card()["onScreen"] == false; }, 60s))
        << card().dump();
    EXPECT_FALSE(program.status.has_value());
}
