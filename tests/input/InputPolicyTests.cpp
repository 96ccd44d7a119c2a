// The navigation policy against real input: clicks sent through the X server,
// so that pages see trusted events, as a person's would be.
#include "engine/PolicyFixture.h"
#include "engine/PageSessionTesting.h"
#include "support/RealInput.h"
#include "site/SitePermissionStore.h"

using namespace tavro;
using namespace tavro::testing;
using namespace std::chrono_literals;

namespace {

// A page whose whole window is one element, so a click anywhere hits it.
std::string padPage(const std::string& title, const std::string& pad, const std::string& rest = "")
{
    // The arguments go into the markup as they stand, without escaping, so a caller has to pass
    // finished HTML. The zero body margin lets the pad reach the window's edges.
    return "<!doctype html><html><head><title>" + title + "</title></head><body style='margin:0'>" + pad + rest
        + "</body></html>";
}

// A whole attribute in single quotes, to be put inside a tag. The fixed box covers the view from
// its top left corner, so the point 200, 200 used by the tests lies on the element.
constexpr const char* fill = "style='display:block;position:fixed;left:0;top:0;width:100%;height:100%;margin:0'";

// Adds real pointer input to the policy fixture. A test serves a page filled by one element, opens
// it, clicks, and then checks the session's notes, the store's tabs and the requests the server
// received.
class InputPolicyTest : public PolicyTest {
protected:
    void SetUp() override
    {
        PolicyTest::SetUp();
        // A skip in the base SetUp only returns from that function. Without this check the code
        // below would go on with a fixture that was never prepared.
        if (IsSkipped())
            return;
        if (!realInputAvailable())
            GTEST_SKIP() << "Real input needs xdotool and a display";
        nameWindowForInput(window);
    }

    // A real click in the middle of the page, once the web view has seen the
    // pointer arrive and passed that on to the page.
    void click(const PageSession& session, const std::vector<std::string>& keys = {})
    {
        settle(session);
        // A fresh controller for each click, so an earlier motion cannot count as this one's
        // arrival.
        GtkEventController* motion = gtk_event_controller_motion_new();
        bool arrived = false;
        // The lambda captures nothing, so the plus can turn it into the plain function pointer
        // that G_CALLBACK needs; the flag travels as the signal's user data instead.
        g_signal_connect(motion, "motion", G_CALLBACK(+[](GtkEventControllerMotion*, double, double, gpointer arrived) {
            *static_cast<bool*>(arrived) = true;
        }), &arrived);
        GtkWidget* view = session.webView()->widget();
        // The view takes ownership of the controller here, so removing it below also lets it go
        // and motion must not be used after that.
        gtk_widget_add_controller(view, motion);
        ASSERT_TRUE(movePointer(window, 200, 200));
        // The result is kept and asserted only after the controller is gone. An ASSERT returns
        // from the function at once, and a controller left behind would write to a local that no
        // longer exists.
        bool seen = waitFor([&] { return arrived; });
        gtk_widget_remove_controller(view, motion);
        ASSERT_TRUE(seen);
        // The script does nothing itself. It is run for the trip to the page, between the
        // pointer's arrival and the button press.
        runScript(session, "0");
        // Clicks where the pointer was left, with the given keys held. A failed ASSERT ends only
        // this helper, not the test that called it, so callers still wait for the click's effect
        // themselves.
        ASSERT_TRUE(clickWhereThePointerIs(keys));
    }
};

} // namespace

// The page moves itself to another site from its own click handler, so the click is the only thing
// that lets the move through once the load is long past.
TEST_F(InputPolicyTest, AMoveRightAfterARealClickGoesThrough)
{
    server.route("/page", TestServer::Response { .body = padPage("Page",
        "<div " + std::string(fill) + " onclick=\"location.href = '" + elsewhere("/away") + "'\"></div>") });
    server.route("/away", TestServer::Response { .body = page("Away") });
    auto session = openPage(server.url("/page"));
    // Long after the page loaded: without the click the move would be held.
    advance(6s);
    click(*session);
    ASSERT_TRUE(waitForPage(*session, *Url::parse(elsewhere("/away"))));
    // Comparing with default notes covers a held move and blocked windows at once.
    EXPECT_EQ(session->pageNotes.get(), PageNotes());
}

// The frame fills the page and its own pad fills the frame, so the click lands in the other site's
// document, which then tries to move the top page.
TEST_F(InputPolicyTest, AFrameOfAnotherSiteMovingTheTopIsHeldEvenRightAfterInput)
{
    server.route("/page", TestServer::Response { .body = padPage("Page",
        "<iframe src='" + elsewhere("/frame") + "' " + fill + "></iframe>") });
    server.route("/frame", TestServer::Response { .body = padPage("Frame",
        "<div " + std::string(fill) + " onclick=\"top.location.href = '" + elsewhere("/away") + "'\"></div>") });
    server.route("/away", TestServer::Response { .body = page("Away") });
    auto session = openPage(server.url("/page"));
    // The click waits until the frame has been asked for; sent sooner, it could land before there
    // is a frame document to take it.
    ASSERT_TRUE(waitFor([&] { return !server.requestsTo("/frame").empty(); }));
    click(*session);
    ASSERT_TRUE(waitFor([&] { return session->pageNotes.get().heldMove.has_value(); }));
    EXPECT_EQ(session->pageNotes.get().heldMove->url, *Url::parse(elsewhere("/away")));
    // A missing request proves little if checked at once. Settling first gives a move that was
    // wrongly let through time to reach the server.
    settle(*session);
    EXPECT_TRUE(server.requestsTo("/away").empty());
}

// One click pays for one window. Both open calls run in the same handler, so the first uses up the
// click and the second is counted as blocked.
TEST_F(InputPolicyTest, AClickThatOpensTwoWindowsGetsOnePopupAndOneBlockedWindow)
{
    server.route("/page", TestServer::Response { .body = padPage("Page",
        "<div " + std::string(fill) + " onclick=\"window.open('/one', 'one'); window.open('/two', 'two');\"></div>") });
    server.route("/one", TestServer::Response { .body = page("One") });
    server.route("/two", TestServer::Response { .body = page("Two") });
    auto session = openPage(server.url("/page"));
    click(*session);
    // Both outcomes are awaited together, so the test does not depend on which is reported first.
    ASSERT_TRUE(waitFor([&] { return pages->attachedPopup(*entry).has_value() && session->pageNotes.get().blockedCount == 1; }));
    ASSERT_TRUE(waitFor([&] { return !server.requestsTo("/one").empty(); }));
    // Fatal on failure, because the lines below index the first element.
    ASSERT_EQ(session->pageNotes.get().blocked.size(), 1u);
    EXPECT_EQ(session->pageNotes.get().blocked[0].kind, BlockedItem::Kind::window);
    EXPECT_EQ(session->pageNotes.get().blocked[0].url, address("/two"));
    settle(*session);
    EXPECT_TRUE(server.requestsTo("/two").empty());
}

TEST_F(InputPolicyTest, AWindowOpenedASecondAndAHalfAfterTheClickIsBlocked)
{
    // The title tells when the whole click (press, release, click) has
    // reached the page, and so the session.
    server.route("/page", TestServer::Response { .body = padPage("Page",
        "<div " + std::string(fill) + " onclick=\"document.title = 'Clicked'\"></div>") });
    server.route("/late", TestServer::Response { .body = page("Late") });
    auto session = openPage(server.url("/page"));
    click(*session);
    ASSERT_TRUE(waitFor([&] { return session->title.get() == "Clicked"; }));
    // Makes sure the click was recorded as input. Otherwise the block below could mean that no
    // input was seen, rather than that the input had become too old.
    ASSERT_TRUE(PageSessionTesting::activity(*session).lastInput);
    advance(1500ms);
    runScript(*session, "window.open('/late');");
    ASSERT_TRUE(waitFor([&] { return session->pageNotes.get().blockedCount == 1; }));
    EXPECT_EQ(session->pageNotes.get().blocked[0].kind, BlockedItem::Kind::window);
    EXPECT_FALSE(pages->attachedPopup(*entry));
    EXPECT_TRUE(server.requestsTo("/late").empty());
}

// The same link is clicked twice, plain and with Ctrl. Both clicks add a tab to the space, but
// only the first adds to foregroundTabs.
TEST_F(InputPolicyTest, ALinkToANewWindowOpensATabInFrontOrWithCtrlBehind)
{
    server.route("/page", TestServer::Response { .body = padPage("Page",
        "<a href='/opened' target=_blank " + std::string(fill) + ">open</a>") });
    server.route("/opened", TestServer::Response { .body = page("Opened") });
    auto session = openPage(server.url("/page"));

    // Counted before the first click, so the expected numbers are relative: one more after the
    // plain click, two more after the Ctrl click.
    size_t entries = entriesInSpace();
    click(*session);
    ASSERT_TRUE(waitFor([&] { return foregroundTabs.size() == 1 && server.requestsTo("/opened").size() == 1; }));
    EXPECT_EQ(entriesInSpace(), entries + 1);
    EXPECT_EQ(store->tab(*foregroundTabs[0])->url(), address("/opened"));

    click(*session, { "ctrl" });
    // Both tabs load the same address, so the second load shows as a second request to it.
    ASSERT_TRUE(waitFor([&] { return entriesInSpace() == entries + 2 && server.requestsTo("/opened").size() == 2; }));
    EXPECT_EQ(foregroundTabs.size(), 1u) << "the second tab stays behind";
    EXPECT_EQ(session->committedPage.get(), address("/page"));
    EXPECT_FALSE(pages->attachedPopup(*entry));
}

TEST_F(InputPolicyTest, AMailLinkThePersonClicksGoesToTheDesktopsHandler)
{
    server.route("/page", TestServer::Response { .body = padPage("Page",
        "<a href='mailto:someone@example.com' " + std::string(fill) + ">mail</a>") });
    auto session = openPage(server.url("/page"));
    click(*session);
    ASSERT_TRUE(waitFor([&] { return openedElsewhere.size() == 1; }));
    EXPECT_EQ(openedElsewhere[0], *Url::parse("mailto:someone@example.com"));
    EXPECT_TRUE(openQuestions.empty()) << "a mail address the person clicks opens without a question";
    // Gives a stray navigation time to commit before checking that the page stayed where it was.
    settle(*session);
    EXPECT_EQ(session->committedPage.get(), address("/page"));
}

namespace {

// What a context menu showed once the web view had changed it.
struct ShownMenu {
    // Set by recordMenu from the main loop and polled by the tests, which read the other fields
    // only after it turns true.
    bool shown = false;
    std::vector<std::string> identifiers;
    // Stays null when the menu has no such item, so it has to be checked before it is activated.
    GAction* linkDownload = nullptr; // ours, owned by the menu
    GAction* openLink = nullptr; // the engine's, owned by the menu
};

// Handlers of a signal run in the order they were connected. The tests connect this one after the
// page is open, so it sees the menu as earlier handlers left it.
gboolean recordMenu(WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult*, gpointer data)
{
    auto* shown = static_cast<ShownMenu*>(data);
    shown->shown = true;
    // Starts the list afresh, so a second menu does not add to the counts of the first.
    shown->identifiers.clear();
    // The reference keeps the enum class loaded while its values are looked up; it is given back
    // after the loop.
    GEnumClass* actions = G_ENUM_CLASS(g_type_class_ref(WEBKIT_TYPE_CONTEXT_MENU_ACTION));
    for (GList* listed = webkit_context_menu_get_items(menu); listed; listed = listed->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(listed->data);
        GAction* action = webkit_context_menu_item_get_gaction(item);
        // Stock actions are recorded by their enum nicknames, which lets the tests compare
        // readable strings. A value unknown to the enum is passed over.
        if (GEnumValue* value = g_enum_get_value(actions, int(webkit_context_menu_item_get_stock_action(item)))) {
            shown->identifiers.push_back(value->value_nick);
            if (g_str_equal(value->value_nick, "open-link-in-new-window"))
                shown->openLink = action;
        }
        // Our item is known by its action's name, since it has no stock action of its own. Items
        // such as separators carry no action, hence the null check first.
        if (action && g_str_equal(g_action_get_name(action), "tavro-menu-download-linkedFile"))
            shown->linkDownload = action;
    }
    g_type_class_unref(actions);
    // FALSE lets the menu appear as usual; TRUE would suppress it.
    return FALSE;
}

} // namespace

TEST_F(InputPolicyTest, ALinkedFileDownloadedFromTheContextMenuIsDownloadedWithoutAWindow)
{
    server.route("/page", TestServer::Response { .body = padPage("Page",
        "<a href='/file.bin' " + std::string(fill) + ">A file</a>") });
    server.route("/file.bin", TestServer::Response { .contentType = "application/octet-stream", .body = "bytes" });
    // The menu's download answers to the site's setting: here it allows.
    pages->sitePermissions().setDecision(true, SitePermissions::Kind::downloads, "127.0.0.1");
    auto session = openPage(server.url("/page"));
    settle(*session);
    WebKitWebView* view = session->webView()->engineView();
    ShownMenu shown;
    g_signal_connect(view, "context-menu", G_CALLBACK(recordMenu), &shown);
    // The live pages here have no download store: they cancel the download
    // themselves, and a second cancel would take the engine down.
    std::vector<std::string> downloads;
    auto* network = webkit_web_view_get_network_session(view);
    // The handler's id is kept so that it can be disconnected at the end, before the vector it
    // writes to goes away.
    gulong watch = g_signal_connect(network, "download-started",
        G_CALLBACK(+[](WebKitNetworkSession*, WebKitDownload* download, gpointer seen) {
            static_cast<std::vector<std::string>*>(seen)->push_back(
                webkit_uri_request_get_uri(webkit_download_get_request(download)));
        }),
        &downloads);

    ASSERT_TRUE(movePointer(window, 200, 200));
    // Button 3 is the right button. The click helper is not used because it has no way to choose a
    // button.
    ASSERT_TRUE(clickWhereThePointerIs({}, 3));
    ASSERT_TRUE(waitFor([&] { return shown.shown; }));
    // The engine's own download item is replaced by ours; the open item stays.
    EXPECT_EQ(std::count(shown.identifiers.begin(), shown.identifiers.end(), "download-link-to-disk"), 0);
    EXPECT_EQ(std::count(shown.identifiers.begin(), shown.identifiers.end(), "open-link-in-new-window"), 1);
    ASSERT_TRUE(shown.linkDownload);

    g_action_activate(shown.linkDownload, nullptr);
    EXPECT_TRUE(waitFor([&] { return !downloads.empty(); }));
    // Comparing the whole list checks the address and also that the choice started no second
    // download.
    EXPECT_EQ(downloads, std::vector<std::string> { server.url("/file.bin") });
    // The one entry is the page's own, so no tab was opened for the file.
    EXPECT_EQ(entriesInSpace(), 1u);
    EXPECT_FALSE(pages->attachedPopup(*entry));
    g_signal_handler_disconnect(network, watch);
}

TEST_F(InputPolicyTest, OpenLinkInNewWindowFromTheContextMenuOpensATabNextToThePage)
{
    server.route("/page", TestServer::Response { .body = padPage("Page",
        "<a href='/opened' " + std::string(fill) + ">A link</a>") });
    server.route("/opened", TestServer::Response { .body = page("Opened") });
    server.route("/late", TestServer::Response { .body = page("Late") });
    auto session = openPage(server.url("/page"));
    settle(*session);
    WebKitWebView* view = session->webView()->engineView();
    ShownMenu shown;
    g_signal_connect(view, "context-menu", G_CALLBACK(recordMenu), &shown);

    ASSERT_TRUE(movePointer(window, 200, 200));
    ASSERT_TRUE(clickWhereThePointerIs({}, 3));
    ASSERT_TRUE(waitFor([&] { return shown.shown; }));
    // Fatal when the item is missing, since activating a null action below would make no sense.
    ASSERT_TRUE(shown.openLink);
    // Long after the right click: the choice itself is the person's input.
    advance(5s);
    g_action_activate(shown.openLink, nullptr);
    ASSERT_TRUE(waitFor([&] { return foregroundTabs.size() == 1 && server.requestsTo("/opened").size() == 1; }));
    EXPECT_EQ(store->tab(*foregroundTabs[0])->url(), address("/opened"));
    auto entries = store->visibleEntries(space);
    auto opener = std::find(entries.begin(), entries.end(), entry);
    ASSERT_NE(opener, entries.end());
    // Makes sure something follows the opener before the next line reads it.
    ASSERT_NE(opener + 1, entries.end());
    EXPECT_EQ(*(opener + 1), foregroundTabs[0]) << "the tab opens next to the page's";
    EXPECT_EQ(session->pageNotes.get().blockedCount, 0);
    EXPECT_FALSE(pages->attachedPopup(*entry));
    EXPECT_EQ(session->committedPage.get(), address("/page"));

    // A script's window right after is judged as before.
    runScript(*session, "window.open('/late');");
    // The menu choice covers only the tab it opened. The script's window finds no input to use, so
    // the count goes from 0 to 1.
    ASSERT_TRUE(waitFor([&] { return session->pageNotes.get().blockedCount == 1; }));
    EXPECT_EQ(foregroundTabs.size(), 1u);
    EXPECT_TRUE(server.requestsTo("/late").empty());
    // Matches handlers by their data pointer, so recordMenu cannot write to shown after the test
    // has returned.
    g_signal_handlers_disconnect_by_data(view, &shown);
}
