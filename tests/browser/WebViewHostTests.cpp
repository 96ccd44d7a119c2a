// A page's web view in the page pane, against the real engine and a page
// served on 127.0.0.1: hosted while a window is awake, let go when none is,
// focused on the window's requests and not while covered, and drawn on the
// canvas the page asks for under either desktop style.
#include "UiFixture.h"
#include "engine/PageSessionTesting.h"

#include "design/GlassFloor.h"
#include "engine/PageSession.h"
#include "engine/TavroWebView.h"
#include "support/TestServer.h"
#include "browser/PagePane.h"
#include "browser/SessionPage.h"
#include "browser/SystemAppearance.h"
#include "browser/WebViewHost.h"
#include "store/SharedAnimations.h"

#include <adwaita.h>
#include <webkit/webkit.h>

using namespace tavro;
using namespace tavro::testing;
using namespace std::chrono_literals;

namespace {

// Runs the page pane and its web view host against a live WebKit view. SetUp serves a small page,
// opens it in a tab and selects that tab in a window; each test then shows a widget, changes the
// selection, focus, generation or desktop style, and turns the main loop until the engine catches
// up. Checks made without turning the loop pin down what must happen within the call itself. The
// static helpers switch the desktop style, read the drawn page back as pixels and look for the
// focus.
class WebViewHostTest : public UiFixture {
protected:
    TestServer server;
    std::shared_ptr<WindowState> window;
    std::shared_ptr<SidebarEntry> entry;

    void SetUp() override
    {
        UiFixture::SetUp();
        // A skip in the base SetUp returns only from that function, so without this check the rest
        // would go on with no display.
        if (IsSkipped())
            return;
        // The route must exist before the tab opens, as the page may be asked for as soon as its
        // web view is made.
        server.route("/", TestServer::Response { .body = "<title>Hosted</title><p>A page to host.</p>" });
        // This fixture's store wakes with its window and makes web views.
        keepAsleep.disconnect();
        entry = store->openNewTab(url(server.url("/").c_str()), space);
        window = openWindow();
        window->select(entry);
    }

    // Looked up by the first tab's entry, so it stays that tab's session even while another tab is
    // selected.
    std::shared_ptr<PageSession> session() { return pages->session(*entry); }

    // Stands in for the desktop's preference: libadwaita hands it to the
    // toolkit's settings, where the engine reads it, and the shared
    // appearance reads it back.
    static void setDesktopPrefersDark(bool dark)
    {
        adw_init();
        adw_style_manager_set_color_scheme(adw_style_manager_get_default(),
            dark ? ADW_COLOR_SCHEME_FORCE_DARK : ADW_COLOR_SCHEME_DEFAULT);
        auto wanted = dark ? PageAppearance::Style::dark : PageAppearance::Style::light;
        // The style arrives through the main loop, so the helper waits until the shared appearance
        // reports it; a page opened earlier could still see the old one.
        ASSERT_TRUE(runMainLoopUntil([&] { return SystemAppearance::shared().style() == wanted; }, 60s));
    }

    // The page as the engine draws it, in sRGB components.
    struct PagePicture {
        int width = 0;
        int height = 0;
        std::vector<guchar> pixels; // premultiplied B, G, R, A; the page is opaque

        GlassFloor::RGB at(int x, int y) const
        {
            // Rows are packed without padding, so pixel (2, 1) of an 800 wide picture starts at
            // byte (800 + 2) * 4 = 3208. Blue comes first, hence red from index 2. Nothing checks
            // the range: callers keep x and y inside the picture.
            const guchar* pixel = &pixels[(std::size_t(y) * width + x) * 4];
            return { pixel[2] / 255.0, pixel[1] / 255.0, pixel[0] / 255.0 };
        }
    };

    // Turns the engine's asynchronous snapshot into a plain call by running the main loop until
    // the callback reports. A timeout and a failed snapshot both give nullopt.
    static std::optional<PagePicture> picture(WebKitWebView* view)
    {
        struct Outcome {
            // Kept apart from the texture because a failed snapshot also finishes, with a null
            // texture, and should end the wait at once.
            bool done = false;
            GdkTexture* texture = nullptr;
        } outcome;
        webkit_web_view_get_snapshot(view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* outcome = static_cast<Outcome*>(data);
                outcome->texture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
                outcome->done = true;
            },
            &outcome);
        if (!runMainLoopUntil([&] { return outcome.done; }, 60s) || !outcome.texture)
            return std::nullopt;
        PagePicture shot;
        shot.width = gdk_texture_get_width(outcome.texture);
        shot.height = gdk_texture_get_height(outcome.texture);
        shot.pixels.resize(std::size_t(shot.width) * shot.height * 4);
        gdk_texture_download(outcome.texture, shot.pixels.data(), std::size_t(shot.width) * 4);
        // The finish call handed over a reference, which is dropped once the pixels are copied.
        g_object_unref(outcome.texture);
        return shot;
    }

    static bool hasFocusInside(GtkWidget* widget)
    {
        auto* root = gtk_widget_get_root(widget);
        auto* focus = root ? gtk_root_get_focus(root) : nullptr;
        // GTK does not count a widget as its own ancestor, so the view itself is compared
        // separately from the children inside it. A widget outside any toplevel has no root and
        // gives false.
        return focus && (focus == widget || gtk_widget_is_ancestor(focus, widget));
    }
};

} // namespace

TEST_F(WebViewHostTest, TheSelectedPageIsHostedAndLetGoWhenNoWindowIsLeft)
{
    auto* pane = Gtk::make_managed<PagePane>(window);
    show(*pane);
    auto* host = pane->entryPage()->host();
    ASSERT_TRUE(session()->webView());
    EXPECT_EQ(host->hosted(), session()->webView()->widget());
    EXPECT_TRUE(host->isFilled());
    EXPECT_TRUE(runMainLoopUntil([&] { return session()->committedPage.get().has_value(); }, 60s));

    // Closing the only window puts the store into hibernation, and the host must be empty by the
    // time this returns, as no loop turn follows.
    registry->windowClosed(*window);
    ASSERT_TRUE(store->isHibernating());
    EXPECT_EQ(host->hosted(), nullptr);
    EXPECT_FALSE(host->isFilled()) << "an empty container paints nothing";
}

TEST_F(WebViewHostTest, ATabSwitchedToOnScreenIsDrawnBeforeItsWebViewIsMadeAgain)
{
    auto* pane = Gtk::make_managed<PagePane>(window);
    show(*pane);
    ASSERT_TRUE(runMainLoopUntil([&] { return session()->committedPage.get().has_value(); }, 60s));
    auto other = store->openNewTab(url(server.url("/").c_str()), space);
    window->select(other);
    ASSERT_TRUE(runMainLoopUntil([&] { return pages->session(*other)->webView() != nullptr; }, 60s));

    // Back to the first tab, whose web view was let go meanwhile.
    session()->unloadWebView(true);
    ASSERT_FALSE(session()->webView());
    window->select(entry);
    auto* host = pane->entryPage()->host();
    EXPECT_FALSE(session()->webView()) << "the switch's own turn makes no web view";
    EXPECT_TRUE(host->paintsCanvas()) << "its blank canvas stands in for it";
    // State for the C callback below, which can capture nothing and gets this struct as its
    // argument.
    struct Seen {
        WebViewHost* host;
        std::shared_ptr<PageSession> session;
        int frames = 0;
        bool madeBeforeFirstFrame = false;
    } seen { host, session() };
    auto* clock = gtk_widget_get_frame_clock(GTK_WIDGET(pane->gobj()));
    ASSERT_TRUE(clock);
    auto painted = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](Seen* seen) {
        // Only the first frame after the switch decides: the counter is 0 just once, and a web
        // view present by then was made too early.
        if (seen->frames++ == 0)
            seen->madeBeforeFirstFrame = seen->session->webView() != nullptr;
    }), &seen);
    EXPECT_TRUE(runMainLoopUntil([&] { return session()->webView() && host->hosted() == session()->webView()->widget(); }, 60s));
    // The handler points at a local struct, so it must be gone before the test ends.
    g_signal_handler_disconnect(clock, painted);
    EXPECT_GE(seen.frames, 1);
    EXPECT_FALSE(seen.madeBeforeFirstFrame) << "made after the frame that shows the switch";
    EXPECT_FALSE(host->awaitsFirstFrame());
    EXPECT_FALSE(host->paintsCanvas());
    EXPECT_TRUE(runMainLoopUntil([&] { return session()->committedPage.get().has_value(); }, 60s)) << "and the page loads";

    // A tab passed through before its frame never makes one.
    auto third = store->openNewTab(url(server.url("/").c_str()), space);
    window->select(third);
    ASSERT_TRUE(runMainLoopUntil([&] { return pages->session(*third)->webView() != nullptr; }, 60s));
    // Moves the window to a tab that keeps its web view, so that the first and third can both be
    // unloaded off screen and start without one.
    window->select(other);
    ASSERT_TRUE(runMainLoopUntil([&] { return pages->session(*other)->webView() != nullptr; }, 60s));
    session()->unloadWebView(true);
    pages->session(*third)->unloadWebView(true);
    // Both selections happen with no loop turn between them, so no frame can be drawn for the
    // first tab.
    window->select(entry);
    window->select(third);
    EXPECT_TRUE(runMainLoopUntil([&] { return pages->session(*third)->webView() != nullptr; }, 60s));
    EXPECT_FALSE(session()->webView()) << "the tab passed through kept none";
    EXPECT_FALSE(session()->webViewAwaitsFrame());

    // A switch that slides makes it at once: the slide's frames would wait
    // for it otherwise.
    gboolean animations = FALSE;
    // The setting is shared by the whole process, so its old value is kept and put back below.
    // Forcing it on makes the result independent of the display's own choice.
    g_object_get(gtk_settings_get_default(), "gtk-enable-animations", &animations, nullptr);
    g_object_set(gtk_settings_get_default(), "gtk-enable-animations", TRUE, nullptr);
    // The first tab still has no web view here, and no loop turn follows, so the one found next
    // was made inside this selection.
    window->withAnimation(SharedAnimations::quickSpring, [&] { window->select(entry); });
    EXPECT_TRUE(session()->webView());
    EXPECT_FALSE(pane->entryPage()->host()->paintsCanvas());
    g_object_set(gtk_settings_get_default(), "gtk-enable-animations", animations, nullptr);
}

TEST_F(WebViewHostTest, ThePageTakesTheFocusOnRequestAndGivesItUpWhenCovered)
{
    auto* pane = Gtk::make_managed<PagePane>(window);
    show(*pane);
    auto* webView = session()->webView()->widget();
    window->requestPageFocus();
    ASSERT_TRUE(runMainLoopUntil([&] { return hasFocusInside(webView); }, 60s));

    window->openCommandBar(CommandBarMode::newTab);
    EXPECT_FALSE(hasFocusInside(webView)) << "the command bar lies over the page";
    window->setCommandBar(std::nullopt);
    // Gives any late focus change the chance to run; otherwise the next check could pass merely
    // because it came too soon.
    settle();
    EXPECT_FALSE(hasFocusInside(webView)) << "the focus comes back only on a new request";
    window->requestPageFocus(); // as dismissing the command bar does
    EXPECT_TRUE(runMainLoopUntil([&] { return hasFocusInside(webView); }, 60s));
}

TEST_F(WebViewHostTest, AHostOfAnOlderGenerationChangesNothing)
{
    auto* host = Gtk::make_managed<WebViewHost>(session(), pages, PageHostTarget::tab, 0, false);
    show(*host);
    host->update();
    // Shows that the host works while its generation is current, so that doing nothing later is
    // due to its age.
    ASSERT_EQ(host->hosted(), session()->webView()->widget());
    // Leaves the host one generation behind. Hibernation would normally empty it, so the web view
    // still being there after the update shows that the update was ignored.
    PageSessionTesting::set(session()->webViewGeneration, session()->webViewGeneration.get() + 1);
    store->setIsHibernating(true);
    host->update();
    EXPECT_EQ(host->hosted(), session()->webView()->widget()) << "a newer page layer takes over, not this host";
}

TEST_F(WebViewHostTest, APageIsDrawnOnTheCanvasItAsksForUnderEitherDesktopStyle)
{
    const std::string text = "<p style=\"font: bold 40px sans-serif; margin: 8px\">Readable words</p>";
    server.route("/no-colours", TestServer::Response { .body = text });
    server.route("/dark-scheme", TestServer::Response { .body = "<style>:root { color-scheme: dark }</style>" + text });
    server.route("/either-scheme",
        TestServer::Response { .body = "<meta name=\"color-scheme\" content=\"light dark\">" + text });
    server.route("/prefers-dark", TestServer::Response {
        .body = "<style>@media (prefers-color-scheme: dark) { body { background: #202020; color: #eeeeee } }</style>"
            + text });
    struct Case {
        const char* path;
        bool desktopPrefersDark;
        bool darkCanvas;
        const char* reason;
    };
    // Desktop styles alternate from row to row, so after the first each row waits for a real
    // change of style.
    static const Case cases[] = {
        { "/no-colours", true, false, "a page without colours is white on any desktop" },
        { "/no-colours", false, false, "" },
        { "/dark-scheme", true, true, "the page asks for dark only" },
        { "/dark-scheme", false, true, "the page asks for dark only" },
        { "/either-scheme", true, true, "the page takes the desktop's scheme" },
        { "/either-scheme", false, false, "the page takes the desktop's scheme" },
        { "/prefers-dark", true, true, "the page's own dark style answers the desktop" },
        { "/prefers-dark", false, false, "the page's own dark style stays unused" },
    };
    auto* pane = Gtk::make_managed<PagePane>(window);
    show(*pane, 800, 500);
    for (const Case& row : cases) {
        SCOPED_TRACE(std::string(row.path) + (row.desktopPrefersDark ? " on a dark desktop: " : " on a light desktop: ")
            + row.reason);
        setDesktopPrefersDark(row.desktopPrefersDark);
        auto address = url(server.url(row.path).c_str());
        auto tab = store->openNewTab(address, space);
        window->select(tab);
        auto shown = pages->session(*tab);
        // A committed page may not be drawn yet, and a picture taken then could show a blank
        // canvas, so the first paint is awaited too.
        ASSERT_TRUE(runMainLoopUntil([&] {
            return shown->committedPage.get() == address && !shown->isAwaitingFirstPaint.get();
        }, 60s));
        auto page = picture(shown->webView()->engineView());
        // The sizes keep the samples apart: with a height over 100 the canvas point lies at 97 or
        // lower, clear of the text band, which ends at row 63.
        ASSERT_TRUE(page && page->width > 40 && page->height > 100);

        // Below the words lies bare canvas; the words sit in the top band.
        GlassFloor::RGB canvas = page->at(page->width - 4, page->height - 4);
        double canvasLuminance = GlassFloor::luminance(canvas);
        EXPECT_EQ(canvasLuminance < 0.1, row.darkCanvas) << "canvas luminance " << canvasLuminance;
        // Rules out a middling grey: a luminance of 0.5 would pass the check above as not dark,
        // but fails here.
        EXPECT_TRUE(canvasLuminance < 0.1 || canvasLuminance > 0.9) << "canvas luminance " << canvasLuminance;
        // Starts at 1, the contrast of two equal luminances. The maximum is taken because gaps
        // between letters and their smoothed edges contrast less than the strokes do.
        double strongest = 1;
        for (int y = 8; y < 64; ++y) {
            // The smaller bound keeps the reads inside a picture narrower than 300.
            for (int x = 8; x < std::min(page->width, 300); ++x)
                strongest = std::max(strongest, GlassFloor::contrast(GlassFloor::luminance(page->at(x, y)), canvasLuminance));
        }
        EXPECT_GE(strongest, 7.0) << "the words stand out from their canvas";
    }
    // The colour scheme belongs to the whole process, so it is set back for the tests that follow.
    setDesktopPrefersDark(false);
}
