// The top of the sidebar and the column around it: the address pill and the
// controls row follow the selected page, and the column shows one page per
// space, the current one in front.
#include "SidebarFixture.h"
#include "engine/PageSessionTesting.h"

#include "design/IconButton.h"
#include "engine/PageSession.h"
#include "favicon/FaviconStore.h"
#include "sidebar/AddressPill.h"
#include "sidebar/SidebarControls.h"
#include "sidebar/SidebarView.h"
#include "sidebar/SpacePage.h"
#include "store/AppearancePreferences.h"

#include <gtkmm/image.h>

namespace tavro::testing {
namespace {

class SidebarColumnTest : public SidebarFixture {
protected:
    // Initialised while the fixture is being constructed, before SetUp runs, so what looseTabs
    // needs must be ready once the base class is constructed.
    std::vector<std::shared_ptr<SidebarEntry>> tabs = looseTabs(space, { "a.example", "b.example" });

    // Selects a tab whose page is live, as a shown tab's is.
    std::shared_ptr<PageSession> selectLive(const std::shared_ptr<SidebarEntry>& entry)
    {
        // The session is requested before the tab is selected, so the page is already live when
        // the window's selection changes. Selecting alone does not make one, as the pill's test
        // checks.
        auto session = pages->session(*entry);
        window->select(entry);
        turnMainLoop();
        return session;
    }
};

// Goes from no selection, to a selected tab without a page, to a live page whose values change one
// by one. The pill is read straight after each value is set, without turning the main loop, so it
// has to follow the session at once.
TEST_F(SidebarColumnTest, ThePillShowsTheSelectedPagesHostAndOpensTheCommandBar)
{
    AddressPill pill(window);
    EXPECT_EQ(pill.hostLabel().get_text(), "Search or Enter URL");
    pill.activate();
    EXPECT_EQ(window->commandBar.get(), CommandBarMode::newTab);
    // Closes the bar so that the next activate is judged by the mode it sets itself.
    window->dismissCommandBar();

    // A selected tab without a live page shows nothing, and gets none.
    window->select(tabs[0]);
    turnMainLoop();
    EXPECT_EQ(pill.hostLabel().get_text(), "Search or Enter URL");
    EXPECT_FALSE(pages->existingSession(*tabs[0]));
    pill.activate();
    // The mode depends on whether a tab is selected, not on whether its page is live: the label is
    // still the placeholder here, yet the bar opens to edit.
    EXPECT_EQ(window->commandBar.get(), CommandBarMode::editCurrent);
    window->dismissCommandBar();

    auto session = selectLive(tabs[1]);
    // The host is shown in lower case and without its leading www, and the plain http address
    // brings up the notice.
    PageSessionTesting::set(session->url, url("http://www.News.example/today"));
    EXPECT_EQ(pill.hostLabel().get_text(), "news.example");
    EXPECT_TRUE(pill.noticeLabel().get_visible());
    EXPECT_TRUE(pill.content().isNotEncrypted);

    // The address is still http, but while the page itself shows the warning the pill drops its
    // notice.
    PageSessionTesting::set(session->insecureWarning, InsecureLoadWarning { url("http://www.News.example/today"), "news.example" });
    EXPECT_FALSE(pill.noticeLabel().get_visible());
    PageSessionTesting::set(session->insecureWarning, std::nullopt);
    PageSessionTesting::set(session->url, url("https://shop.example/"));
    PageSessionTesting::set(session->committedPage, url("https://shop.example/"));
    EXPECT_FALSE(pill.noticeLabel().get_visible());
    EXPECT_TRUE(pill.siteButtonSlot().get_visible());
}

TEST_F(SidebarColumnTest, TheControlsFollowTheFrontPageAndToggleTheSidebar)
{
    SidebarControls controls(window, 38);
    EXPECT_FALSE(controls.backButton().isEnabled());
    EXPECT_FALSE(controls.reloadButton().isEnabled());
    EXPECT_FALSE(controls.showsStop());

    auto session = selectLive(tabs[0]);
    PageSessionTesting::set(session->canGoBack, true);
    // Reload depends on there being an address, while back and forward each have their own state;
    // forward stays off because nothing has set it.
    PageSessionTesting::set(session->url, url("https://a.example/"));
    EXPECT_TRUE(controls.backButton().isEnabled());
    EXPECT_FALSE(controls.forwardButton().isEnabled());
    EXPECT_TRUE(controls.reloadButton().isEnabled());

    PageSessionTesting::set(session->loadingAsRead, true);
    EXPECT_TRUE(controls.showsStop());
    // The page still counts as loading, but a fraud warning takes precedence and the stop button
    // goes away.
    PageSessionTesting::set(session->fraudWarning, FraudWarning { true, false });
    EXPECT_FALSE(controls.showsStop());

    // Opening the Library does not take the page from the buttons.
    window->presentLibrary(LibrarySection::history, false, false);
    EXPECT_TRUE(controls.backButton().isEnabled());

    click(controls.sidebarButton());
    EXPECT_TRUE(window->isSidebarHidden.get());
    EXPECT_EQ(controls.sidebarButton().get_tooltip_text(), "Show Sidebar");
    click(controls.sidebarButton());
    EXPECT_FALSE(window->isSidebarHidden.get());

    window->appearance()->setSidebarSide(SidebarSide::right);
    // On the right the symbol changes sides and the row no longer reserves a minimum at its
    // leading edge.
    EXPECT_EQ(controls.state().sidebarSymbol, "sidebar.right");
    EXPECT_EQ(controls.state().leadingMinimum, 0);
}

TEST_F(SidebarColumnTest, TheColumnShowsAPagePerSpaceWithTheCurrentOneInFront)
{
    auto other = addSpace("Other");
    SidebarView view(window, FaviconStore::inMemory());
    // Both pages must exist before they are compared, since two null pointers would also be equal.
    ASSERT_TRUE(view.page(space));
    ASSERT_TRUE(view.page(other->id()));
    EXPECT_EQ(view.currentPage(), view.page(space));

    // A page keeps its place (and its state) while another space shows.
    auto* first = view.page(space);
    window->switchToSpace(other->id(), true);
    EXPECT_EQ(view.currentPage(), view.page(other->id()));
    window->switchToSpace(space, true);
    // Comparing pointers shows that the page was kept through the switch and not built again.
    EXPECT_EQ(view.page(space), first);

    store->deleteSpace(other);
    EXPECT_FALSE(view.page(other->id()));

    // Pinned tiles go four to a row, rounded up: 4 fill one row and a fifth opens a second.
    EXPECT_EQ(SidebarView::pinnedRows(0), 0);
    EXPECT_EQ(SidebarView::pinnedRows(4), 1);
    EXPECT_EQ(SidebarView::pinnedRows(5), 2);
}

} // namespace
} // namespace tavro::testing
