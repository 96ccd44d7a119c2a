// The web view made ahead for a new tab: a new tab opened at an address
// starts in it once its web process has started, with nothing of the empty
// document that started it in its history; every other web view is made
// when it is needed.
#include "engine/PageSessionFixture.h"

#include "engine/SpareWebView.h"

#include <webkit/webkit.h>

using namespace tavro;
using namespace tavro::testing;

namespace {

class NewTabWebViewTest : public PageSessionTest {
protected:
    NewTabWebViewTest() { makesWebViewsAhead = true; }

    // Prepares the view ahead and waits until a tab may take it.
    std::shared_ptr<TavroWebView> readyViewAhead()
    {
        pages->prepareNewTabWebView();
        auto* ahead = pages->newTabWebView();
        if (!ahead || !waitFor([&] { return ahead->isReady(); }))
            return nullptr;
        return ahead->view();
    }

    std::shared_ptr<SidebarEntry> openTab(const Url& url, bool isPrivate = false)
    {
        auto now = std::chrono::system_clock::now();
        auto tab = std::make_shared<Tab>(Uuid::random(), url, "", std::nullopt, now, now, false, isPrivate);
        return store->addTab(tab, space);
    }
};

TEST_F(NewTabWebViewTest, ANewTabStartsInTheViewMadeAheadWithOnlyItsOwnPageInItsHistory)
{
    server.route("/one", TestServer::Response { .body = page("Page One") });
    auto ahead = readyViewAhead();
    ASSERT_TRUE(ahead);

    auto entry = pages->openNewTab(address("/one"), space, nullptr, DownloadAsker::person());
    auto session = show(entry);
    EXPECT_EQ(session->webView(), ahead) << "the tab's load is issued in the view made ahead";
    EXPECT_FALSE(pages->newTabWebView()->view()) << "which the live pages no longer hold";
    ASSERT_TRUE(waitForPage(*session, address("/one")));

    EXPECT_FALSE(session->canGoBack.get());
    auto* list = webkit_web_view_get_back_forward_list(ahead->engineView());
    EXPECT_EQ(webkit_back_forward_list_get_length(list), 1u);
    std::vector<std::string> visits;
    for (auto& visit : store->latestVisits(10))
        visits.push_back(visit->url().string());
    EXPECT_EQ(visits, std::vector<std::string> { server.url("/one") });

    // The next new tab has none until another is prepared.
    auto next = pages->openNewTab(address("/one"), space, nullptr, DownloadAsker::person());
    auto nextSession = show(next);
    ASSERT_TRUE(nextSession->webView());
    EXPECT_NE(nextSession->webView(), ahead);
}

TEST_F(NewTabWebViewTest, OtherWebViewsAreMadeWhenNeeded)
{
    server.route("/page", TestServer::Response { .body = page("Page") });
    // The history of a tab whose web view was let go.
    Bytes history;
    {
        auto entry = openTab(address("/page"));
        auto session = show(entry);
        ASSERT_TRUE(waitForPage(*session, address("/page")));
        auto state = session->webView()->interactionState();
        ASSERT_TRUE(state);
        history = *state;
    }

    struct Case {
        const char* name;
        bool isPrivate;
        bool restoresHistory;
    } cases[] = {
        { "a private tab keeps its website data apart", true, false },
        { "a tab with a history restores it into a view of its own", false, true },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto ahead = readyViewAhead();
        ASSERT_TRUE(ahead);
        auto entry = openTab(address("/page"), row.isPrivate);
        if (row.restoresHistory)
            store->tab(*entry)->setInteractionState(history);
        auto session = show(entry);
        ASSERT_TRUE(session->webView());
        EXPECT_NE(session->webView(), ahead);
        EXPECT_EQ(pages->newTabWebView()->view(), ahead) << "the view made ahead waits for a new tab";
        ASSERT_TRUE(waitForPage(*session, address("/page")));
    }

    // A new tab that opens while the process of the view made ahead is still
    // starting does not wait for it.
    show(pages->openNewTab(address("/page"), space, nullptr, DownloadAsker::person())); // takes the ready one
    pages->prepareNewTabWebView();
    auto starting = pages->newTabWebView()->view();
    ASSERT_TRUE(starting);
    ASSERT_FALSE(pages->newTabWebView()->isReady());
    auto session = show(pages->openNewTab(address("/page"), space, nullptr, DownloadAsker::person()));
    ASSERT_TRUE(session->webView());
    EXPECT_NE(session->webView(), starting);
    EXPECT_EQ(pages->newTabWebView()->view(), starting);
}

TEST_F(PageSessionTest, LivePagesMakeNoWebViewAheadUnlessTheyAreToldTo)
{
    pages->prepareNewTabWebView();
    EXPECT_FALSE(pages->newTabWebView());
}

} // namespace
