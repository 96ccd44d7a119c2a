// A page's web view in the page pane, against the real engine and a page
// served on 127.0.0.1: hosted while a window is awake, let go when none is,
// focused on the window's requests and not while covered.
#include "UiFixture.h"

#include "engine/PageSession.h"
#include "engine/TavroWebView.h"
#include "support/TestServer.h"
#include "window/PagePane.h"
#include "window/SessionPage.h"
#include "window/WebViewHost.h"

using namespace tavro;
using namespace tavro::testing;
using namespace std::chrono_literals;

namespace {

class WebViewHostTest : public UiFixture {
protected:
    TestServer server;
    std::shared_ptr<WindowState> window;
    std::shared_ptr<SidebarEntry> entry;

    void SetUp() override
    {
        UiFixture::SetUp();
        if (IsSkipped())
            return;
        server.route("/", TestServer::Response { .body = "<title>Hosted</title><p>A page to host.</p>" });
        // This fixture's store wakes with its window and makes web views.
        keepAsleep.disconnect();
        entry = store->openNewTab(url(server.url("/").c_str()), space);
        window = openWindow();
        window->select(entry);
    }

    std::shared_ptr<PageSession> session() { return store->session(*entry); }

    static bool hasFocusInside(GtkWidget* widget)
    {
        auto* root = gtk_widget_get_root(widget);
        auto* focus = root ? gtk_root_get_focus(root) : nullptr;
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
    EXPECT_TRUE(runMainLoopUntil([&] { return session()->committedPage.get().has_value(); }, 10s));

    registry->windowClosed(*window);
    ASSERT_TRUE(store->isHibernating());
    EXPECT_EQ(host->hosted(), nullptr);
    EXPECT_FALSE(host->isFilled()) << "an empty container paints nothing";
}

TEST_F(WebViewHostTest, ThePageTakesTheFocusOnRequestAndGivesItUpWhenCovered)
{
    auto* pane = Gtk::make_managed<PagePane>(window);
    show(*pane);
    auto* webView = session()->webView()->widget();
    window->requestPageFocus();
    ASSERT_TRUE(runMainLoopUntil([&] { return hasFocusInside(webView); }, 5s));

    window->openCommandBar(CommandBarMode::newTab);
    EXPECT_FALSE(hasFocusInside(webView)) << "the command bar lies over the page";
    window->setCommandBar(std::nullopt);
    settle();
    EXPECT_FALSE(hasFocusInside(webView)) << "the focus comes back only on a new request";
    window->requestPageFocus(); // as dismissing the command bar does
    EXPECT_TRUE(runMainLoopUntil([&] { return hasFocusInside(webView); }, 5s));
}

TEST_F(WebViewHostTest, AHostOfAnOlderGenerationChangesNothing)
{
    auto* host = Gtk::make_managed<WebViewHost>(session(), store, PageHostTarget::tab, 0, false);
    show(*host);
    host->update();
    ASSERT_EQ(host->hosted(), session()->webView()->widget());
    session()->webViewGeneration.set(session()->webViewGeneration.get() + 1);
    store->setIsHibernating(true);
    host->update();
    EXPECT_EQ(host->hosted(), session()->webView()->widget()) << "a newer page layer takes over, not this host";
}
