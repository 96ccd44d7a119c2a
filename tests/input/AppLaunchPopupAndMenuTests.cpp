// The real program under the test display, driven by real input (xdotool)
// and watched through its windows report: a page's pop-up shown as a card
// over its tab, the tab row's context menu, the middle click on a row, and
// the grid of pinned tiles.
#include "AppLaunchFixture.h"

#include "support/GtkTestEnvironment.h"

#include <gdk/gdk.h>

using namespace tavro;
using namespace tavro::testing;

namespace {

class AppLaunchInputTest : public AppLaunchTest {
protected:
    TestServer hosts;

    void SetUp() override
    {
        AppLaunchTest::SetUp();
        if (IsSkipped())
            return;
        if (!realInputAvailable())
            GTEST_SKIP() << "needs an X display and xdotool";
    }

    // A profile whose one window shows the first of `addresses`, each a
    // loose tab of the first space, in this order from the top.
    void seedWindow(const std::vector<std::string>& addresses)
    {
        Uuid space, shown;
        seedStore([&](BrowserStore& store) {
            space = store.spaces()[0]->id();
            for (auto& address : addresses)
                store.openNewTabAt(*Url::parse(address), SidebarDestination::loose(space, store.looseEntries(space).size()));
            shown = store.looseEntries(space)[0]->id();
        });
        seedWindowRecord(space, shown);
    }

    // A window showing a tab whose load fails at once, above three tabs
    // that have never loaded: their rows show their hosts. A tab of one of
    // them that loads (a duplicate) tries HTTPS first: the proxy holds that
    // attempt, and answers plain HTTP with a page. Refused, the attempt
    // would come back as an empty answer that is offered as a download, and
    // the question would lie over the window and take the clicks meant for it.
    void seedWindowOfFourTabs()
    {
        hosts.route("/", TestServer::Response { .body = "<!doctype html><p>A test page</p>" });
        for (auto* host : { "a.test", "b.test", "c.test" }) {
            proxy.stall(host);
            proxy.serve(host, hosts);
        }
        seedWindow({ "http://127.0.0.1:" + std::to_string(closedPort()) + "/shown", "http://a.test/", "http://b.test/",
            "http://c.test/" });
    }
    void waitForTheFourRows()
    {
        ASSERT_TRUE(waitForWindows([](auto& windows) {
            return allOnScreen(windows, 1) && windows[0]["rowPlaces"].size() == 4 && windows[0]["failure"] == true;
        })) << windows().dump();
    }

    // The centre of the tab row with the title, as the report gives it.
    nlohmann::json rowCentre(const std::string& title)
    {
        auto shown = windows();
        if (shown.size() != 1)
            return nullptr;
        for (auto& row : shown[0]["rowPlaces"])
            if (row["title"] == title)
                return nlohmann::json::array({ row["x"], row["y"] });
        return nullptr;
    }

    // The centre of the open tab menu's item with the label, once the menu
    // shows it enabled.
    nlohmann::json menuItem(const std::string& label)
    {
        auto shown = windows();
        if (shown.size() != 1 || !shown[0]["tabMenu"].is_array())
            return nullptr;
        for (auto& item : shown[0]["tabMenu"])
            if (item["label"] == label && item["enabled"] == true)
                return nlohmann::json::array({ item["x"], item["y"] });
        return nullptr;
    }

    // Opens the menu of the row with the title by a click of the right
    // button, and chooses the item with the label in it.
    void chooseFromRowMenu(GPid program, const std::string& title, const std::string& label)
    {
        SCOPED_TRACE(title + ": " + label);
        // Rows slide as others come and go.
        ASSERT_FALSE(steady([&] { return windows()[0]["rowPlaces"]; }).is_null());
        auto row = rowCentre(title);
        ASSERT_FALSE(row.is_null()) << windows().dump();
        // No popover of the window is left on screen, or grabbing, before
        // the press: it would take the press for itself.
        for (auto& popover : windows()[0]["popovers"])
            ASSERT_FALSE(popover["visible"] == true || popover["surfaceMapped"] == true)
                << "a popover stays open before the right click: " << popover.dump();
        ASSERT_EQ(windows()[0]["dialogs"], nlohmann::json::array()) << "a window lies over the browser window";
        ASSERT_TRUE(clickProgramAt(program, row, 3));
        auto item = steady([&] { return menuItem(label); });
        ASSERT_FALSE(item.is_null()) << "the row's menu opens: " << windows().dump();
        ASSERT_EQ(windows()[0]["tabMenuOf"], title) << "the menu of the row clicked: " << windows().dump();
        ASSERT_EQ(windows()[0]["dialogs"], nlohmann::json::array()) << "a window lies over the browser window";
        ASSERT_TRUE(clickProgramAt(program, item));
        ASSERT_TRUE(waitForWindows([](auto& windows) { return windows.size() == 1 && windows[0]["tabMenu"].is_null(); }))
            << "the menu closes: " << windows().dump();
    }

    // The text on the display's clipboard, as another program pastes it.
    static std::optional<std::string> clipboardText()
    {
        struct Read {
            bool done = false;
            std::optional<std::string> text;
        } read;
        gdk_clipboard_read_text_async(gdk_display_get_clipboard(gdk_display_get_default()), nullptr,
            +[](GObject* source, GAsyncResult* result, gpointer data) {
                auto* read = static_cast<Read*>(data);
                if (char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr)) {
                    read->text = text;
                    g_free(text);
                }
                read->done = true;
            },
            &read);
        EXPECT_TRUE(runMainLoopUntil([&] { return read.done; }, 60s));
        return read.text;
    }
};

bool hasCard(const nlohmann::json& windows)
{
    return windows.size() == 1 && windows[0]["popupCard"].is_object();
}

} // namespace

TEST_F(AppLaunchInputTest, APopupShowsAsACardThatCtrlWClosesItsMoveButtonTurnsIntoATabAndThatGivesBackTheKeyboard)
{
    // The opener is one element over its whole page: every click opens the
    // pop-up, and each key it gets is told to the server. The pop-up closes
    // itself when clicked.
    TestServer server;
    server.route("/", TestServer::Response { .body = "<!doctype html><title>Opener</title><body style='margin:0'>"
        "<div style='position:fixed;inset:0' onclick=\"window.open('/popup', '', 'width=520,height=380')\"></div>"
        "<script>addEventListener('load', () => fetch('/ready'));"
        "addEventListener('keydown', (event) => fetch('/key?' + event.key));</script>" });
    server.route("/ready", TestServer::Response { .body = "" });
    server.route("/key", TestServer::Response { .body = "" });
    server.route("/popup", TestServer::Response { .body = "<!doctype html><title>Pop-up</title><body style='margin:0'>"
        "<div style='position:fixed;inset:0' onclick='window.close()'>Close me</div>" });
    auto opener = server.url("/");
    auto popup = server.url("/popup");
    seedWindow({ opener });
    auto& program = launch();
    ASSERT_TRUE(waitForWindows([&](auto& windows) {
        return allOnScreen(windows, 1) && windows[0]["url"] == opener && windows[0]["rows"].size() == 1;
    })) << windows().dump();
    ASSERT_TRUE(runMainLoopUntil([&] { return !server.requestsTo("/ready").empty(); }, 60s));
    focusProgram(program.pid);
    // The right part of the window is the page, wherever the sidebar is.
    auto page = nlohmann::json::array({ 700, 300 });
    auto openCard = [&] {
        SCOPED_TRACE("opening the card");
        ASSERT_TRUE(clickProgramAt(program.pid, page));
        ASSERT_TRUE(waitForWindows([&](auto& windows) { return hasCard(windows) && windows[0]["popup"] == popup; }))
            << "the pop-up shows as a card over its tab: " << windows().dump();
    };

    {
        SCOPED_TRACE("Ctrl+W");
        ASSERT_NO_FATAL_FAILURE(openCard());
        ASSERT_TRUE(xdotool({ "key", "--clearmodifiers", "ctrl+w" }));
        ASSERT_TRUE(waitForWindows([](auto& windows) {
            return windows.size() == 1 && windows[0]["popup"].is_null() && windows[0]["popupCard"].is_null();
        })) << windows().dump();
        ASSERT_TRUE(roundTrip());
        auto after = windows();
        EXPECT_EQ(after[0]["rows"].size(), 1u) << "the tab stays";
        EXPECT_EQ(after[0]["url"], opener);
    }
    {
        SCOPED_TRACE("the move button");
        ASSERT_NO_FATAL_FAILURE(openCard());
        auto move = steady([&] { return hasCard(windows()) ? windows()[0]["popupCard"]["move"] : nullptr; });
        ASSERT_TRUE(clickProgramAt(program.pid, move));
        ASSERT_TRUE(waitForWindows([&](auto& windows) {
            return windows.size() == 1 && windows[0]["popupCard"].is_null() && windows[0]["rows"].size() == 2
                && windows[0]["url"] == popup;
        })) << "the pop-up is a tab of its own, shown: " << windows().dump();
    }
    {
        SCOPED_TRACE("window.close()");
        auto openerRow = steady([&] { return rowCentre("Opener"); });
        ASSERT_FALSE(openerRow.is_null()) << windows().dump();
        ASSERT_TRUE(clickProgramAt(program.pid, openerRow));
        ASSERT_TRUE(waitForWindows([&](auto& windows) { return windows.size() == 1 && windows[0]["url"] == opener; }))
            << windows().dump();
        ASSERT_NO_FATAL_FAILURE(openCard());
        // The card's middle is the pop-up's page.
        auto card = steady([&] {
            auto shown = windows();
            return hasCard(shown) ? nlohmann::json::array({ shown[0]["popupCard"]["x"], shown[0]["popupCard"]["y"] })
                                  : nullptr;
        });
        ASSERT_TRUE(clickProgramAt(program.pid, card));
        ASSERT_TRUE(waitForWindows([](auto& windows) {
            return windows.size() == 1 && windows[0]["popup"].is_null() && windows[0]["popupCard"].is_null();
        })) << windows().dump();
        EXPECT_EQ(windows()[0]["rows"].size(), 2u);
        EXPECT_TRUE(waitForWindows([](auto& windows) { return windows.size() == 1 && windows[0]["pageFocused"] == true; }))
            << "the opener has the keyboard again: " << windows().dump();
        // A key typed now reaches the opener's page.
        ASSERT_TRUE(xdotool({ "key", "--clearmodifiers", "k" }));
        EXPECT_TRUE(runMainLoopUntil([&] {
            auto keys = server.requestsTo("/key");
            return std::any_of(keys.begin(), keys.end(), [](auto& request) { return request.query == "k"; });
        }, 60s))
            << "the opener's page gets the keys";
    }
}

// Each menu opens after the one before has done its work, on rows that slid
// as rows came and went. The report's "popovers" must show no popover open
// before each right click: one left open would take the press for itself.
TEST_F(AppLaunchInputTest, TheRowMenuCopiesTheLinkDuplicatesPinsAndClosesTheOtherTabs)
{
    if (!initialiseGtkOnce())
        GTEST_SKIP() << "reading the clipboard needs the display";
    seedWindowOfFourTabs();
    auto& program = launch();
    waitForTheFourRows();
    focusProgram(program.pid);

    // Each menu opens after the one before it has done its work.
    chooseFromRowMenu(program.pid, "c.test", "Copy Link");
    std::optional<std::string> copied;
    EXPECT_TRUE(runMainLoopUntil([&] { return (copied = clipboardText()) == "http://c.test/"; }, 60s))
        << (copied ? *copied : "(nothing)");

    chooseFromRowMenu(program.pid, "a.test", "Duplicate");
    EXPECT_TRUE(waitForWindows([](auto& windows) { return windows.size() == 1 && windows[0]["rows"].size() == 5; }))
        << windows().dump();

    chooseFromRowMenu(program.pid, "b.test", "Pin Tab");
    EXPECT_TRUE(waitForWindows([](auto& windows) {
        return windows.size() == 1 && windows[0]["rows"].size() == 4 && windows[0]["tiles"].size() == 1;
    })) << windows().dump();

    chooseFromRowMenu(program.pid, "c.test", "Close Other Tabs");
    EXPECT_TRUE(waitForWindows([&](auto& windows) {
        return windows.size() == 1 && windows[0]["rows"] == nlohmann::json::array({ "c.test" })
            && windows[0]["tiles"].size() == 1;
    })) << "the pinned tab stays: " << windows().dump();
}

TEST_F(AppLaunchInputTest, AMiddleClickOnARowClosesItsTab)
{
    seedWindowOfFourTabs();
    auto& program = launch();
    waitForTheFourRows();
    auto row = steady([&] { return rowCentre("b.test"); });
    ASSERT_TRUE(clickProgramAt(program.pid, row, 2));
    EXPECT_TRUE(waitForWindows([&](auto& windows) {
        if (windows.size() != 1 || windows[0]["rows"].size() != 3)
            return false;
        auto& rows = windows[0]["rows"];
        return std::find(rows.begin(), rows.end(), "b.test") == rows.end();
    })) << windows().dump();
}
