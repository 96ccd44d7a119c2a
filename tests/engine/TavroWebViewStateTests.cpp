// The web view's history and saved interaction state, and how it behaves
// beneath the shown web view.
#include "engine/WebViewFixture.h"
#include <gtk/gtk.h>

using namespace tavro;
using namespace tavro::testing;

namespace {

// Walks web views through short runs of pages and checks the history they report, then carries
// that history into a second web view through its saved state, and last checks keyboard focus
// while a web view lies beneath another. The helper turns history items into paths, so whole lists
// can be compared at once, order included. History steps return a navigation, which the tests
// match against the delegate's last finished one to know the step is complete.
std::vector<std::string> paths(const std::vector<BackForwardItem>& items)
{
    std::vector<std::string> result;
    for (const auto& item : items)
        result.push_back(item.url() ? item.url()->path() : "(none)");
    return result;
}

} // namespace

TEST_F(WebViewTest, BackAndForwardListsRunFromTheCurrentItemOutwards)
{
    for (const char* path : { "/a", "/b", "/c", "/d" })
        server.route(path, TestServer::Response { .body = page(path) });
    auto webView = makeWebView();
    for (const char* path : { "/a", "/b", "/c", "/d" })
        ASSERT_TRUE(loadAndWait(*webView, path));

    auto back = webView->goBack();
    ASSERT_TRUE(back);
    // Comparing the navigation itself matters, since the four earlier loads have already left
    // finished steps behind.
    ASSERT_TRUE(waitFor([&] { return delegate.last("finished")->navigation == back; }));
    EXPECT_EQ(webView->currentItem()->url()->path(), "/c");
    // With /c current, the nearest page comes first on either side: /b then /a behind it, /d
    // ahead.
    EXPECT_EQ(paths(webView->backList()), (std::vector<std::string> { "/b", "/a" }));
    EXPECT_EQ(paths(webView->forwardList()), (std::vector<std::string> { "/d" }));

    // A history step is an issued navigation of its own.
    auto farthest = webView->goToBackForwardItem(webView->backList().back());
    // The last entry of the back list is the oldest page, /a, so this jumps two steps at once.
    ASSERT_TRUE(farthest);
    ASSERT_TRUE(waitFor([&] { return delegate.last("finished")->navigation == farthest; }));
    EXPECT_EQ(farthest->origin(), Navigation::Origin::issued);
    EXPECT_EQ(paths(webView->backList()), std::vector<std::string> {});
    EXPECT_EQ(paths(webView->forwardList()), (std::vector<std::string> { "/b", "/c", "/d" }));
    // At the oldest page there is nowhere to go back to, and the call gives no navigation to wait
    // for.
    EXPECT_FALSE(webView->goBack());
}

TEST_F(WebViewTest, RestoredInteractionStateBringsBackHistoryWithoutLoading)
{
    for (const char* path : { "/a", "/b", "/c" })
        server.route(path, TestServer::Response { .body = page(path) });
    auto first = makeWebView();
    ASSERT_TRUE(loadAndWait(*first, "/a"));
    ASSERT_TRUE(loadAndWait(*first, "/b"));
    auto state = first->interactionState();
    ASSERT_TRUE(state);
    ASSERT_FALSE(state->empty());

    auto restored = makeWebView();
    // Bytes that are not a saved state are refused, and the same web view can still take a real
    // one afterwards.
    EXPECT_FALSE(restored->restoreInteractionState(Bytes { 'n', 'o', 't', ' ', 's', 't', 'a', 't', 'e' }));
    size_t requestsBefore = server.requests().size();
    delegate.steps.clear();
    ASSERT_TRUE(restored->restoreInteractionState(*state));
    settle(*restored);

    EXPECT_EQ(server.requests().size(), requestsBefore);
    EXPECT_EQ(delegate.summary(), "");
    // History and loaded page are separate: the current item is already /b while the web view has
    // no address of its own.
    EXPECT_FALSE(restored->url());
    EXPECT_EQ(restored->currentItem()->url()->path(), "/b");
    EXPECT_EQ(paths(restored->backList()), (std::vector<std::string> { "/a" }));
    // Nothing is loaded, so there is nothing to reload yet.
    EXPECT_FALSE(restored->reload());

    // A later load builds on the restored history, and going back works.
    ASSERT_TRUE(loadAndWait(*restored, "/c"));
    EXPECT_EQ(paths(restored->backList()), (std::vector<std::string> { "/b", "/a" }));
    auto back = restored->goBack();
    ASSERT_TRUE(back);
    ASSERT_TRUE(waitFor([&] { return delegate.last("finished")->navigation == back; }));
    // The step back from /c really loads /b, a page this web view had until now known only from
    // the saved state.
    EXPECT_EQ(restored->url()->path(), "/b");
}

TEST_F(WebViewTest, AWebViewBeneathTakesNoFocusUntilRevealed)
{
    auto webView = makeWebView();
    webView->setIsBeneath(true);
    EXPECT_TRUE(webView->isBeneath());
    EXPECT_FALSE(gtk_widget_get_focusable(webView->widget()));
    // Asking for focus outright must fail too, so a hidden page cannot take keystrokes from the
    // shown one.
    EXPECT_FALSE(gtk_widget_grab_focus(webView->widget()));

    webView->setIsBeneath(false);
    EXPECT_TRUE(gtk_widget_get_focusable(webView->widget()));
    EXPECT_TRUE(gtk_widget_grab_focus(webView->widget()));
}
