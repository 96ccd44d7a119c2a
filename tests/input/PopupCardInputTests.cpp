// The pop-up card in a whole browser window under real input (xdotool): a
// click that opens a pop-up shows it as a card over its tab, the dimmed page
// beneath takes no clicks, Ctrl+W closes the card and not the tab, the
// window's page keys act on the pop-up, the card's move button turns it into
// a tab, and a pop-up that closes itself gives its opener the focus back.
#include "../browser/UiFixture.h"

#include "app/WindowActions.h"
#include "browser/BrowserWindow.h"
#include "browser/PagePane.h"
#include "browser/PopupHeader.h"
#include "browser/PopupPanel.h"
#include "browser/PopupScrim.h"
#include "browser/SessionPage.h"
#include "browser/WebViewHost.h"
#include "design/IconButton.h"
#include "engine/PageSession.h"
#include "engine/TavroWebView.h"
#include "favicon/FaviconStore.h"
#include "support/RealInput.h"
#include "support/TestServer.h"

#include <cmath>

#include <gdk/x11/gdkx.h>
#include <glibmm/main.h>
#include <webkit/webkit.h>

using namespace tavro;
using namespace tavro::testing;
using namespace std::chrono_literals;

namespace {

// The opener is one element filling its window: a click anywhere opens the
// pop-up, and every click is counted.
constexpr const char* openerPage
    = "<!doctype html><title>Opener</title><body style='margin:0'>"
      "<div id=pad style='position:fixed;inset:0' onclick=\"clicks++; "
      "if (clicks == 1) window.open('/popup', 'popup', 'width=520,height=380')\"></div>"
      "<script>var clicks = 0;</script>";

class PopupCardInputTest : public UiFixture {
protected:
    TestServer server;
    std::shared_ptr<WindowState> window;
    std::shared_ptr<SidebarEntry> entry;
    BrowserWindow* view = nullptr;
    Gtk::Window* toplevel = nullptr;
    GtkApplication* application = nullptr; // not owned: shared by every test
    GSimpleActionGroup* group = nullptr;
    std::unique_ptr<WindowActions> actions;

    void SetUp() override
    {
        UiFixture::SetUp();
        if (IsSkipped())
            return;
        if (!realInputAvailable() || !GDK_IS_X11_DISPLAY(gdk_display_get_default()))
            GTEST_SKIP() << "needs an X display and xdotool";
        server.route("/", TestServer::Response { .body = openerPage });
        server.route("/popup", TestServer::Response { .body = "<!doctype html><title>Pop-up</title><p>One" });
        server.route("/popup2", TestServer::Response { .body = "<!doctype html><title>Pop-up 2</title><p>Two" });
        // This fixture's store wakes with its window and makes web views.
        keepAsleep.disconnect();
        entry = store->openNewTab(url(server.url("/").c_str()), space);
        window = openWindow();
        window->select(entry);
        view = Gtk::make_managed<BrowserWindow>(window, FaviconStore::inMemory());
        toplevel = &show(*view, 1200, 800);
        view->attach(toplevel->gobj());
        nameWindowForInput(toplevel->gobj());

        // The window's keys, as the program gives them to its windows.
        // One application for the whole program: its actions stay exported
        // on the bus under its name as long as the program runs.
        static GtkApplication* shared = [] {
            auto* made = gtk_application_new("com.tavro.tests.popups", G_APPLICATION_NON_UNIQUE);
            EXPECT_TRUE(g_application_register(G_APPLICATION(made), nullptr, nullptr));
            WindowActions::setAccelerators(made);
            return made;
        }();
        application = shared;
        gtk_window_set_application(toplevel->gobj(), application);
        group = g_simple_action_group_new();
        gtk_widget_insert_action_group(GTK_WIDGET(toplevel->gobj()), "win", G_ACTION_GROUP(group));
        actions = std::make_unique<WindowActions>(G_ACTION_MAP(group), window, [] {});

        ASSERT_TRUE(runMainLoopUntil([&] {
            auto session = opener();
            return session->webView() && session->committedPage.get() && !session->webView()->isLoading();
        }, 60s));
        auto xid = gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(toplevel->gobj())));
        runWhileLooping("xdotool windowfocus --sync " + std::to_string(xid));
        settle();
        window->requestPageFocus();
        ASSERT_TRUE(runMainLoopUntil([&] { return focusIn(opener()->webView()->widget()); }, 60s));
    }

    void TearDown() override
    {
        actions.reset();
        if (group) {
            gtk_widget_insert_action_group(GTK_WIDGET(toplevel->gobj()), "win", nullptr);
            g_object_unref(group);
        }
        if (application)
            gtk_window_set_application(toplevel->gobj(), nullptr);
        if (view)
            view->detach();
        UiFixture::TearDown();
    }

    std::shared_ptr<PageSession> opener() { return pages->session(*entry); }
    PagePane& pane() { return view->pagePane(); }
    std::shared_ptr<PageSession> popup()
    {
        auto attached = pages->attachedPopup(*entry);
        return attached ? attached->session : nullptr;
    }

    bool focusIn(GtkWidget* widget)
    {
        auto* focused = gtk_window_get_focus(toplevel->gobj());
        return widget && focused && (focused == widget || gtk_widget_is_ancestor(focused, widget));
    }

    // The centre of a widget in the window's coordinates.
    std::pair<int, int> centreOf(GtkWidget* widget)
    {
        graphene_rect_t bounds;
        EXPECT_TRUE(gtk_widget_compute_bounds(widget, GTK_WIDGET(toplevel->gobj()), &bounds));
        return { int(bounds.origin.x + bounds.size.width / 2), int(bounds.origin.y + bounds.size.height / 2) };
    }

    // A real click at (x, y) in the window, once the widget under it has
    // seen the pointer arrive.
    void clickAt(GtkWidget* widget, std::pair<int, int> point)
    {
        GtkEventController* motion = gtk_event_controller_motion_new();
        bool arrived = false;
        g_signal_connect(motion, "enter", G_CALLBACK(+[](GtkEventControllerMotion*, double, double, gpointer arrived) {
            *static_cast<bool*>(arrived) = true;
        }), &arrived);
        g_signal_connect(motion, "motion", G_CALLBACK(+[](GtkEventControllerMotion*, double, double, gpointer arrived) {
            *static_cast<bool*>(arrived) = true;
        }), &arrived);
        gtk_widget_add_controller(widget, motion);
        ASSERT_TRUE(movePointer(toplevel->gobj(), point.first, point.second));
        bool seen = runMainLoopUntil([&] { return arrived; }, 60s);
        gtk_widget_remove_controller(widget, motion);
        ASSERT_TRUE(seen);
        ASSERT_TRUE(clickWhereThePointerIs());
        settle();
    }

    void press(const char* keys)
    {
        runWhileLooping(std::string("xdotool key --clearmodifiers ") + keys);
        settle();
    }

    // Runs a script in the page and gives back its value as text; the
    // answer comes after every input event sent to the page before it.
    std::string evaluate(PageSession& session, const char* script)
    {
        struct Outcome {
            bool done = false;
            std::string text;
        } outcome;
        webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(session.webView()->widget()), script, -1, nullptr,
            nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* outcome = static_cast<Outcome*>(data);
                if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr)) {
                    char* text = jsc_value_to_string(value);
                    outcome->text = text ? text : "";
                    g_free(text);
                    g_object_unref(value);
                }
                outcome->done = true;
            },
            &outcome);
        EXPECT_TRUE(runMainLoopUntil([&] { return outcome.done; }, 60s));
        return outcome.text;
    }

    // A round trip through the X server, then the main loop until idle.
    void settle()
    {
        gdk_display_sync(gdk_display_get_default());
        bool turned = false;
        Glib::signal_idle().connect_once([&] { turned = true; }, Glib::PRIORITY_LOW);
        ASSERT_TRUE(runMainLoopUntil([&] { return turned; }, 60s));
    }

    bool isLoaded(PageSession& session, const char* path)
    {
        return session.committedPage.get() == url(server.url(path).c_str()) && session.webView()
            && !session.webView()->isLoading();
    }

    // Clicks the opener and waits for the pop-up's card, its page loaded
    // in it and holding the keyboard focus.
    void openPopupByClick()
    {
        clickAt(opener()->webView()->widget(), centreOf(GTK_WIDGET(pane().gobj())));
        ASSERT_TRUE(runMainLoopUntil([&] {
            auto shown = popup();
            return shown && pane().popupPanel() && isLoaded(*shown, "/popup")
                && pane().popupPanel()->page().host()->hosted() == shown->webView()->widget()
                && gtk_widget_get_mapped(shown->webView()->widget());
        }, 60s));
        EXPECT_TRUE(runMainLoopUntil([&] { return focusIn(popup()->webView()->widget()); }, 60s))
            << "the pop-up takes the keyboard";
    }
};

} // namespace

TEST_F(PopupCardInputTest, AClickShowsThePopupAsACardOverItsTabAndCtrlWClosesOnlyTheCard)
{
    openPopupByClick();
    auto shown = popup();
    auto& card = *pane().popupPanel();
    // The card takes the size the page asked for, once grown in and laid out.
    graphene_rect_t cardBounds, paneBounds;
    auto* page = GTK_WIDGET(pane().entryPage()->gobj());
    ASSERT_TRUE(gtk_widget_compute_bounds(page, GTK_WIDGET(toplevel->gobj()), &paneBounds));
    // Round trips through both pages: whatever the engine reports of the
    // pop-up's window once it exists has arrived by then.
    evaluate(*shown, "0");
    evaluate(*opener(), "0");
    settle();
    EXPECT_TRUE(runMainLoopUntil([&] {
        return card.get_opacity() > 0.999
            && gtk_widget_compute_bounds(GTK_WIDGET(card.gobj()), GTK_WIDGET(toplevel->gobj()), &cardBounds)
            && std::abs(cardBounds.size.width - 520) < 1 && std::abs(cardBounds.size.height - 380) < 1;
    }, 60s)) << cardBounds.size.width << " x " << cardBounds.size.height;
    EXPECT_NEAR(cardBounds.origin.x + cardBounds.size.width / 2, paneBounds.origin.x + paneBounds.size.width / 2, 1);
    EXPECT_NEAR(cardBounds.origin.y + cardBounds.size.height / 2, paneBounds.origin.y + paneBounds.size.height / 2, 1);
    EXPECT_TRUE(pane().entryPage()->host()->isCovered());

    // The dimmed page beneath takes no click.
    clickAt(GTK_WIDGET(pane().popupScrim()->gobj()), { int(paneBounds.origin.x) + 30, int(paneBounds.origin.y) + 30 });
    EXPECT_EQ(evaluate(*opener(), "clicks"), "1");
    EXPECT_EQ(popup(), shown);

    size_t entries = store->looseEntries(space).size();
    press("ctrl+w");
    EXPECT_TRUE(runMainLoopUntil([&] { return !popup() && !pane().popupPanel(); }, 60s)) << "Ctrl+W closes the card";
    EXPECT_EQ(store->looseEntries(space).size(), entries) << "and not the tab";
    EXPECT_EQ(window->selectedEntryID.get(), std::optional(entry->id()));
    EXPECT_TRUE(runMainLoopUntil([&] { return focusIn(opener()->webView()->widget()); }, 60s))
        << "the opener has the keyboard again";

    press("ctrl+w");
    EXPECT_TRUE(runMainLoopUntil([&] { return !store->hasEntry(*entry); }, 60s)) << "with no card, Ctrl+W closes the tab";
}

TEST_F(PopupCardInputTest, TheWindowsPageKeysActOnThePopupWhileItsCardShows)
{
    openPopupByClick();
    auto shown = popup();
    evaluate(*shown, "location.href = '/popup2'");
    ASSERT_TRUE(runMainLoopUntil([&] { return isLoaded(*shown, "/popup2") && shown->canGoBack.get(); }, 60s));
    ASSERT_TRUE(runMainLoopUntil([&] { return focusIn(shown->webView()->widget()); }, 60s));
    size_t openerLoads = server.requestsTo("/").size();

    struct Row {
        const char* keys;
        const char* arrivesAt;
        bool reloads;
    } rows[] = {
        { "alt+Left", "/popup", false },
        { "alt+Right", "/popup2", false },
        { "F5", "/popup2", true },
        { "ctrl+bracketleft", "/popup", false },
        { "ctrl+r", "/popup", true },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.keys);
        size_t loads = server.requestsTo(row.arrivesAt).size();
        press(row.keys);
        EXPECT_TRUE(runMainLoopUntil([&] {
            return isLoaded(*shown, row.arrivesAt) && (!row.reloads || server.requestsTo(row.arrivesAt).size() > loads);
        }, 60s));
        EXPECT_EQ(popup(), shown) << "the card stays";
    }
    EXPECT_EQ(server.requestsTo("/").size(), openerLoads) << "the opener is never reloaded";
    EXPECT_TRUE(isLoaded(*opener(), "/"));
}

TEST_F(PopupCardInputTest, ThePopupsMoveButtonTurnsItIntoATabOfItsOwn)
{
    openPopupByClick();
    auto shown = popup();
    auto& move = pane().popupPanel()->header().moveButton();
    ASSERT_TRUE(runMainLoopUntil([&] { return pane().popupPanel()->get_opacity() > 0.999; }, 60s));
    size_t entries = store->looseEntries(space).size();
    clickAt(GTK_WIDGET(move.gobj()), centreOf(GTK_WIDGET(move.gobj())));

    ASSERT_TRUE(runMainLoopUntil([&] { return !popup() && !pane().popupPanel(); }, 60s));
    auto moved = window->selectedEntry();
    ASSERT_TRUE(moved);
    EXPECT_NE(moved->id(), entry->id());
    EXPECT_EQ(store->looseEntries(space).size(), entries + 1);
    EXPECT_EQ(store->looseEntries(space)[1]->id(), moved->id()) << "the new tab's row sits right after its opener's";
    EXPECT_EQ(pages->existingSession(*moved), shown) << "the same page, not a copy";
    EXPECT_TRUE(runMainLoopUntil([&] {
        return pane().entryPage()->host()->hosted() == shown->webView()->widget()
            && gtk_widget_get_mapped(shown->webView()->widget());
    }, 60s)) << "its web view now shows as the tab's page";
    EXPECT_TRUE(isLoaded(*shown, "/popup"));
}

TEST_F(PopupCardInputTest, APopupThatClosesItselfLeavesItsOpenerFocused)
{
    openPopupByClick();
    auto shown = popup();
    evaluate(*shown, "setTimeout(() => window.close(), 0); 0");
    EXPECT_TRUE(runMainLoopUntil([&] { return !popup() && !pane().popupPanel(); }, 60s));
    EXPECT_TRUE(runMainLoopUntil([&] { return focusIn(opener()->webView()->widget()); }, 60s))
        << "the opener has the keyboard again";
    EXPECT_TRUE(store->hasEntry(*entry));

    // The opener's page really has it: a key typed now reaches it.
    evaluate(*opener(), "document.onkeydown = (event) => document.title = 'Key ' + event.key; 0");
    press("k");
    EXPECT_TRUE(runMainLoopUntil([&] { return opener()->title.get() == "Key k"; }, 60s));
}
