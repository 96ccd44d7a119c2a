// The keyboard in a whole browser window under real keys (xdotool): Tab
// leaves the page's last link for the sidebar, the address pill first, goes
// on through the sidebar and comes back into the page; Shift+Tab goes the
// other way; a hidden sidebar is passed over. Every stop is a widget the
// person can see, with its focus ring drawn. The Linux keys for back,
// forward and reload work as the window's own keys do, also while the page
// holds the focus.
#include "../browser/UiFixture.h"

#include "engine/PageSession.h"
#include "engine/TavroWebView.h"
#include "favicon/FaviconStore.h"
#include "support/RealInput.h"
#include "support/TestServer.h"
#include "app/WindowActions.h"
#include "browser/BrowserWindow.h"
#include "browser/SidebarFrame.h"

#include <gdk/x11/gdkx.h>
#include <glibmm/main.h>
#include <webkit/webkit.h>

using namespace tavro;
using namespace tavro::testing;
using namespace std::chrono_literals;

namespace {

class WindowKeyboardTest : public UiFixture {
protected:
    TestServer server;
    std::shared_ptr<WindowState> window;
    std::shared_ptr<SidebarEntry> entry;
    BrowserWindow* view = nullptr;
    Gtk::Window* toplevel = nullptr;

    void SetUp() override
    {
        UiFixture::SetUp();
        if (IsSkipped())
            return;
        if (!realInputAvailable() || !GDK_IS_X11_DISPLAY(gdk_display_get_default()))
            GTEST_SKIP() << "needs an X display and xdotool";
        const char* links = "<!doctype html><title>Links</title>"
                            "<p><a id=one href='#one'>One</a> <a id=two href='#two'>Two</a>";
        server.route("/", TestServer::Response { .body = links });
        server.route("/next", TestServer::Response { .body = "<!doctype html><title>Next</title><p>Next" });
        // This fixture's store wakes with its window and makes web views.
        keepAsleep.disconnect();
        looseTabs(space, { "a.example", "b.example" });
        entry = store->openNewTab(url(server.url("/").c_str()), space);
        window = openWindow();
        window->select(entry);
        view = Gtk::make_managed<BrowserWindow>(window, FaviconStore::inMemory());
        toplevel = &show(*view, 1200, 760);
        view->attach(toplevel->gobj());
        ASSERT_TRUE(runMainLoopUntil([&] {
            auto session = pages->session(*entry);
            return session->webView() && session->committedPage.get() && !session->webView()->isLoading();
        }, 60s));
        auto xid = gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(toplevel->gobj())));
        runWhileLooping("xdotool windowfocus --sync " + std::to_string(xid));
        settle();
        window->requestPageFocus();
        ASSERT_TRUE(runMainLoopUntil([&] { return focusInPage(); }, 60s));
    }

    void TearDown() override
    {
        if (view)
            view->detach();
        UiFixture::TearDown();
    }

    GtkWidget* webView() { return pages->session(*entry)->webView()->widget(); }
    GtkWidget* focus() { return gtk_window_get_focus(toplevel->gobj()); }
    bool focusInPage()
    {
        auto* focused = focus();
        return focused && (focused == webView() || gtk_widget_is_ancestor(focused, webView()));
    }
    bool focusIn(Gtk::Widget& widget)
    {
        auto* focused = focus();
        return focused && (focused == widget.gobj() || gtk_widget_is_ancestor(focused, widget.gobj()));
    }

    // The id of the page's focused element ("" for none).
    std::string activeElement()
    {
        struct Outcome {
            bool done = false;
            std::string id;
        } outcome;
        webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(webView()),
            "document.activeElement && document.activeElement.id || ''", -1, nullptr, nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* outcome = static_cast<Outcome*>(data);
                auto* view = WEBKIT_WEB_VIEW(source);
                if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(view, result, nullptr)) {
                    char* text = jsc_value_to_string(value);
                    outcome->id = text ? text : "";
                    g_free(text);
                    g_object_unref(value);
                }
                outcome->done = true;
            },
            &outcome);
        EXPECT_TRUE(runMainLoopUntil([&] { return outcome.done; }, 60s));
        return outcome.id;
    }

    // One press of a key that moves the focus to another widget; the page
    // hands the focus on through its engine a turn or two later, so the
    // wait is for the focus to move.
    void press(const char* key)
    {
        GtkWidget* before = focus();
        pressWithinPage(key);
        EXPECT_TRUE(runMainLoopUntil([&] { return focus() != before; }, 60s)) << key << " moves the focus";
        settle();
    }

    // One press of a key that moves the focus inside the page only: the
    // caller waits for the page's own answer.
    void pressWithinPage(const char* key)
    {
        runWhileLooping(std::string("xdotool key --clearmodifiers ") + key);
        settle();
    }

    // A round trip through the X server, then the main loop until idle.
    void settle()
    {
        gdk_display_sync(gdk_display_get_default());
        bool turned = false;
        Glib::signal_idle().connect_once([&] { turned = true; }, Glib::PRIORITY_LOW);
        ASSERT_TRUE(runMainLoopUntil([&] { return turned; }, 60s));
    }

    // Tab (or Shift+Tab) out of the page, past its two links.
    void leaveThePage(bool forward)
    {
        const char* key = forward ? "Tab" : "shift+Tab";
        pressWithinPage(key);
        ASSERT_TRUE(runMainLoopUntil([&] { return activeElement() == (forward ? "one" : "two"); }, 60s));
        pressWithinPage(key);
        ASSERT_TRUE(runMainLoopUntil([&] { return activeElement() == (forward ? "two" : "one"); }, 60s));
        press(key);
        ASSERT_TRUE(runMainLoopUntil([&] { return !focusInPage(); }, 60s)) << "the page hands the focus on";
    }

    // What keeps the person from seeing the focused widget and its ring, if
    // anything ("" when it is seen).
    std::string unseen(GtkWidget* widget)
    {
        if (!widget)
            return "the focus is on nothing";
        if (!gtk_widget_get_mapped(widget) || !gtk_widget_is_visible(widget))
            return "not shown";
        if (gtk_widget_get_width(widget) < 4 || gtk_widget_get_height(widget) < 4)
            return "too small to see";
        double opacity = 1;
        for (auto* current = widget; current; current = gtk_widget_get_parent(current))
            opacity *= gtk_widget_get_opacity(current);
        if (opacity < 0.5)
            return "faded to " + std::to_string(opacity);
        graphene_rect_t bounds;
        if (!gtk_widget_compute_bounds(widget, GTK_WIDGET(toplevel->gobj()), &bounds))
            return "not laid out";
        graphene_rect_t shown = GRAPHENE_RECT_INIT(0, 0, float(toplevel->get_width()), float(toplevel->get_height()));
        graphene_rect_t inside;
        if (!graphene_rect_intersection(&bounds, &shown, &inside) || inside.size.width < 4 || inside.size.height < 4)
            return "outside the window";
        if (!gtk_window_get_focus_visible(toplevel->gobj()))
            return "the window shows no focus ring";
        // The ring itself: the widget's surroundings drawn with and without
        // the keyboard's focus ring differ.
        graphene_rect_t around;
        graphene_rect_inset_r(&bounds, -3, -3, &around);
        auto ringed = pixels(around);
        gtk_window_set_focus_visible(toplevel->gobj(), FALSE);
        auto plain = pixels(around);
        gtk_window_set_focus_visible(toplevel->gobj(), TRUE);
        if (ringed == plain)
            return "no focus ring drawn";
        return "";
    }

    // The window's pixels in a rectangle, once a few frames have drawn any
    // change of style.
    std::vector<guchar> pixels(const graphene_rect_t& area)
    {
        auto* widget = GTK_WIDGET(toplevel->gobj());
        int frames = 0;
        auto count = +[](GtkWidget*, GdkFrameClock*, gpointer frames) -> gboolean {
            ++*static_cast<int*>(frames);
            return G_SOURCE_CONTINUE;
        };
        guint tick = gtk_widget_add_tick_callback(widget, count, &frames, nullptr);
        gtk_widget_queue_draw(widget);
        EXPECT_TRUE(runMainLoopUntil([&] { return frames >= 3; }, 60s));
        gtk_widget_remove_tick_callback(widget, tick);

        GdkPaintable* paintable = gtk_widget_paintable_new(widget);
        GtkSnapshot* snapshot = gtk_snapshot_new();
        gdk_paintable_snapshot(paintable, snapshot, gtk_widget_get_width(widget), gtk_widget_get_height(widget));
        GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
        GdkTexture* texture = gsk_renderer_render_texture(gtk_native_get_renderer(GTK_NATIVE(widget)), node, &area);
        std::vector<guchar> bytes(std::size_t(gdk_texture_get_width(texture)) * gdk_texture_get_height(texture) * 4);
        gdk_texture_download(texture, bytes.data(), std::size_t(gdk_texture_get_width(texture)) * 4);
        g_object_unref(texture);
        gsk_render_node_unref(node);
        g_object_unref(paintable);
        return bytes;
    }

    static bool hasAncestorWithClass(GtkWidget* widget, const char* cssClass)
    {
        for (auto* current = widget; current; current = gtk_widget_get_parent(current)) {
            if (gtk_widget_has_css_class(current, cssClass))
                return true;
        }
        return false;
    }

    static std::string describe(GtkWidget* widget)
    {
        if (!widget)
            return "nothing";
        std::string text = G_OBJECT_TYPE_NAME(widget);
        if (const char* tooltip = gtk_widget_get_tooltip_text(widget))
            text += std::string(" \"") + tooltip + "\"";
        return text;
    }
};

} // namespace

TEST_F(WindowKeyboardTest, TabGoesFromThePageToTheAddressPillThroughTheSidebarAndBackIntoThePage)
{
    leaveThePage(true);
    auto& sidebar = view->sidebarFrame();
    std::vector<GtkWidget*> stops;
    while (!focusInPage() && stops.size() < 40) {
        stops.push_back(focus());
        SCOPED_TRACE("stop " + std::to_string(stops.size()) + ": " + describe(stops.back()));
        EXPECT_EQ(unseen(stops.back()), "");
        EXPECT_TRUE(focusIn(sidebar)) << "the sidebar's stops, then the page";
        press("Tab");
    }
    ASSERT_TRUE(focusInPage()) << "Tab comes back into the page";
    ASSERT_GE(stops.size(), 4u);
    // The page has a site: its site button, at the pill's leading end,
    // comes before the pill.
    EXPECT_TRUE(gtk_widget_has_css_class(stops[0], "site-button")) << "the site button first";
    EXPECT_TRUE(gtk_widget_has_css_class(stops[1], "address-pill")) << "then the address pill";
    EXPECT_EQ(std::set<GtkWidget*>(stops.begin(), stops.end()).size(), stops.size()) << "each stop once";
    EXPECT_TRUE(hasAncestorWithClass(stops.back(), "sidebar-controls")) << "the controls above the pill come last";

    // Back in the page, Tab starts again at its first link.
    pressWithinPage("Tab");
    EXPECT_TRUE(runMainLoopUntil([&] { return activeElement() == "one"; }, 60s));
    EXPECT_TRUE(focusInPage());
}

TEST_F(WindowKeyboardTest, ShiftTabLeavesThePageForTheSidebarAndAHiddenSidebarIsPassedOver)
{
    leaveThePage(false);
    EXPECT_TRUE(focusIn(view->sidebarFrame())) << describe(focus());
    EXPECT_EQ(unseen(focus()), "");
    press("shift+Tab");
    EXPECT_TRUE(focusIn(view->sidebarFrame())) << "one stop back, still in the sidebar";
    EXPECT_EQ(unseen(focus()), "");

    // Hidden, the sidebar takes the focus with it out of the window: the
    // page has it back, and Tab goes from the page to the Show Sidebar
    // button and back.
    window->toggleSidebar();
    EXPECT_TRUE(runMainLoopUntil([&] { return focusInPage(); }, 60s));
    leaveThePage(true);
    EXPECT_TRUE(gtk_widget_has_css_class(focus(), "gutter-sidebar-toggle")) << describe(focus());
    EXPECT_EQ(unseen(focus()), "");
    press("Tab");
    EXPECT_TRUE(focusInPage()) << describe(focus());
}

TEST_F(WindowKeyboardTest, AltLeftAltRightAndF5GoBackForwardAndReloadAsTheCtrlKeysDo)
{
    // The window's keys, as the program gives them to its windows.
    GtkApplication* application = gtk_application_new("com.tavro.tests.keys", G_APPLICATION_NON_UNIQUE);
    ASSERT_TRUE(g_application_register(G_APPLICATION(application), nullptr, nullptr));
    WindowActions::setAccelerators(application);
    gtk_window_set_application(toplevel->gobj(), application);
    GSimpleActionGroup* group = g_simple_action_group_new();
    gtk_widget_insert_action_group(GTK_WIDGET(toplevel->gobj()), "win", G_ACTION_GROUP(group));
    WindowActions actions(G_ACTION_MAP(group), window, [] {});

    auto session = pages->session(*entry);
    auto first = url(server.url("/").c_str()), next = url(server.url("/next").c_str());
    pages->loadInTab(next, *entry, DownloadAsker::person());
    ASSERT_TRUE(runMainLoopUntil([&] {
        return session->committedPage.get() == next && !session->webView()->isLoading();
    }, 60s));
    window->requestPageFocus();
    ASSERT_TRUE(runMainLoopUntil([&] { return focusInPage() && session->canGoBack.get(); }, 60s));

    struct Row {
        const char* keys;
        Url arrivesAt;
        bool reloads; // the second page is asked for again
    };
    const Row rows[] = {
        { "alt+Left", first, false },
        { "alt+Right", next, false },
        { "F5", next, true },
        { "ctrl+bracketleft", first, false },
        { "ctrl+bracketright", next, false },
        { "ctrl+r", next, true },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.keys);
        size_t loads = server.requestsTo("/next").size();
        runWhileLooping(std::string("xdotool key --clearmodifiers ") + row.keys);
        EXPECT_TRUE(runMainLoopUntil([&] {
            return session->committedPage.get() == row.arrivesAt && !session->webView()->isLoading()
                && (!row.reloads || server.requestsTo("/next").size() > loads);
        }, 60s)) << (session->committedPage.get() ? session->committedPage.get()->string() : "nothing");
        EXPECT_TRUE(focusInPage()) << "the page keeps the focus";
    }

    gtk_widget_insert_action_group(GTK_WIDGET(toplevel->gobj()), "win", nullptr);
    g_object_unref(group);
    gtk_window_set_application(toplevel->gobj(), nullptr);
    g_object_unref(application);
}
