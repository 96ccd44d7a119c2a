// The pop-up shown as a card over its opener's tab: the card's size in the
// space it is given, how its header shows an address, the layers the page
// pane puts over the tab, and what the card's buttons and a pop-up that goes
// do to the window.
#include "UiFixture.h"
#include "engine/PageSessionTesting.h"

#include "browser/PagePane.h"
#include "browser/PopupHeader.h"
#include "browser/PopupPanel.h"
#include "browser/PopupPlacement.h"
#include "browser/PopupScrim.h"
#include "browser/SessionPage.h"
#include "browser/WebViewHost.h"
#include "design/IconButton.h"
#include "engine/PageSession.h"
#include "window/AddressDisplayParts.h"

#include <cmath>
#include <limits>

using namespace tavro;
using namespace tavro::testing;
using Size = PopupPlacement::Size;

namespace {

class PopupCardTest : public UiFixture {
protected:
    std::shared_ptr<WindowState> window = openWindow();
    // Nothing listens on port 1: a page that is ever loaded fails at once.
    std::shared_ptr<SidebarEntry> entry = looseTabs(space, { "127.0.0.1:1" })[0];

    void SetUp() override
    {
        UiFixture::SetUp();
        window->select(entry);
    }

    std::shared_ptr<PageSession> session() { return pages->session(*entry); }

    // Attaches a pop-up to the selected tab, as a click's window.open does.
    std::shared_ptr<PageSession> attachPopup(std::optional<std::pair<int, int>> size = std::nullopt)
    {
        keepAsleep.disconnect();
        store->setIsHibernating(false);
        auto popup = PageSessionTesting::makePopup(*session());
        EXPECT_TRUE(pages->attachPopup(*session(), popup, size));
        store->setIsHibernating(true);
        keepAsleep = keepStoreAsleep();
        return popup;
    }

    PagePane& showPane()
    {
        auto* pane = Gtk::make_managed<PagePane>(window);
        show(*pane, 1000, 800);
        return *pane;
    }

    // Lets a leaving card finish its fade and be taken away.
    void waitForLeavingLayers(PagePane& pane, int layers)
    {
        EXPECT_TRUE(runMainLoopUntil([&] {
            int count = 0;
            for (auto* child = gtk_widget_get_first_child(GTK_WIDGET(pane.gobj())); child;
                 child = gtk_widget_get_next_sibling(child))
                ++count;
            return count == layers;
        }, std::chrono::seconds(60)));
    }
};

} // namespace

TEST(PopupPlacement, FitsTheRequestedSizeBetweenTheMinimumAndTheSpaceLeft)
{
    constexpr double infinity = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        const char* name;
        std::optional<Size> requested;
        Size available;
        Size fitted;
    } rows[] = {
        { "a small request is raised to the minimum", Size { 200, 100 }, { 1000, 800 }, { 320, 240 } },
        { "a large request is held 48 inside the space", Size { 1200, 900 }, { 1000, 800 }, { 952, 752 } },
        { "a request that fits is kept", Size { 500, 400 }, { 1000, 800 }, { 500, 400 } },
        { "no request takes the default", std::nullopt, { 1000, 800 }, { 480, 640 } },
        { "the space wins over the minimum", std::nullopt, { 300, 200 }, { 252, 152 } },
        { "a zero width is no request", Size { 0, 500 }, { 1000, 800 }, { 480, 640 } },
        { "a negative height is no request", Size { 600, -1 }, { 1000, 800 }, { 480, 640 } },
        { "an infinite width is no request", Size { infinity, 300 }, { 1000, 800 }, { 480, 640 } },
        { "a NaN height is no request", Size { 400, nan }, { 1000, 800 }, { 480, 640 } },
        { "a space smaller than the margin leaves nothing", Size { 500, 500 }, { 40, 10 }, { 0, 0 } },
        { "a space that is not a number leaves nothing", Size { 500, 500 }, { nan, 800 }, { 0, 500 } },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(PopupPlacement::fittedSize(row.requested, row.available), row.fitted);
    }
}

TEST(PopupPlacement, TheCardGrowsAsItFadesInUnlessMotionIsReducedAndOnlyFadesOut)
{
    auto moving = PopupPlacement::popupCardTransition(false);
    EXPECT_DOUBLE_EQ(moving.insertion.scaleFrom, 0.96);
    EXPECT_DOUBLE_EQ(moving.insertion.spring.response, SharedAnimations::quickSpring.response);
    auto reduced = PopupPlacement::popupCardTransition(true);
    EXPECT_DOUBLE_EQ(reduced.insertion.scaleFrom, 1);
    EXPECT_DOUBLE_EQ(reduced.insertion.spring.response, SharedAnimations::settleSpring.response);
    for (auto& transition : { moving, reduced }) {
        EXPECT_DOUBLE_EQ(transition.removal.scaleFrom, 1);
        EXPECT_DOUBLE_EQ(transition.removal.spring.response, SharedAnimations::settleSpring.response);
    }
}

TEST(AddressDisplayParts, ShowTheHostAndWhatFollowsItButNeverTheSchemeOrUserInformation)
{
    struct Row {
        const char* name;
        std::optional<const char*> address;
        AddressDisplayParts parts;
    } rows[] = {
        { "no address", std::nullopt, { "", "" } },
        { "user information, port, path, query and fragment",
            "https://someone:secret@login.example:8443/a/b?c=d#e", { "login.example", ":8443/a/b?c=d#e" } },
        { "a bare host", "https://site.example", { "site.example", "" } },
        { "a query right after the host", "http://site.example?x=1", { "site.example", "?x=1" } },
        { "an IPv6 host and port", "http://[::1]:8080/p", { "::1", ":8080/p" } },
        { "no host", "about:blank", { "", "about:blank" } },
        { "a data address", "data:text/plain,hi", { "", "data:text/plain,hi" } },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto address = row.address ? Url::parse(*row.address) : std::nullopt;
        ASSERT_EQ(address.has_value(), row.address.has_value());
        EXPECT_EQ(addressDisplayParts(address), row.parts);
    }
}

TEST(PopupHeader, ShowsEncryptionOnlyForWebAddressesAndCutsALongHost)
{
    struct Row {
        const char* name;
        std::optional<const char*> address;
        std::optional<std::string> symbol;
        std::string symbolHelp;
        std::string accessibleLabel;
    } rows[] = {
        { "https", "https://secure.example/", "smallcircle.filled.circle", "", "Pop-up from secure.example" },
        { "http", "http://plain.example/", "lock.open", "Not Encrypted", "Pop-up from plain.example" },
        { "upper-case scheme", "HTTPS://secure.example/", "smallcircle.filled.circle", "", "Pop-up from secure.example" },
        { "about:blank", "about:blank", std::nullopt, "", "Pop-up" },
        { "no address", std::nullopt, std::nullopt, "", "Pop-up" },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto address = row.address ? Url::parse(*row.address) : std::nullopt;
        auto look = PopupHeader::look(address);
        EXPECT_EQ(look.symbol, row.symbol);
        EXPECT_EQ(look.symbolHelp, row.symbolHelp);
        EXPECT_EQ(look.accessibleLabel, row.accessibleLabel);
        EXPECT_EQ(look.help, address ? address->string() : "");
    }

    std::string sixty(56, 'a'), seventy(66, 'b');
    auto exact = PopupHeader::look(Url::parse("https://" + sixty + ".com/"));
    EXPECT_EQ(exact.host, sixty + ".com") << "60 characters are shown whole";
    auto cut = PopupHeader::look(Url::parse("https://" + seventy + ".com/x"));
    EXPECT_EQ(cut.host, seventy.substr(0, 59) + "…");
    EXPECT_EQ(cut.rest, "/x");
    EXPECT_EQ(cut.accessibleLabel, "Pop-up from " + seventy + ".com") << "assistive technologies hear it whole";
}

TEST_F(PopupCardTest, APopupLaysAScrimAndItsCardOfTheFittedSizeCentredOverTheTab)
{
    auto& pane = showPane();
    EXPECT_FALSE(pane.popupPanel());
    auto popup = attachPopup(std::pair(200, 100));
    ASSERT_TRUE(pane.popupPanel());
    settle();
    EXPECT_EQ(pane.popupPanel()->session(), popup);
    EXPECT_EQ(pane.popupPanel()->page().session(), popup);
    EXPECT_TRUE(pane.entryPage()->isCovered());

    // Back to front: the tab's page, the scrim, the card.
    std::vector<GtkWidget*> order;
    for (auto* child = gtk_widget_get_first_child(GTK_WIDGET(pane.gobj())); child; child = gtk_widget_get_next_sibling(child))
        order.push_back(child);
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(order[order.size() - 3], GTK_WIDGET(pane.entryPage()->gobj()));
    EXPECT_EQ(order[order.size() - 2], GTK_WIDGET(pane.popupScrim()->gobj()));
    EXPECT_EQ(order[order.size() - 1], GTK_WIDGET(pane.popupPlacement()->gobj()));

    ASSERT_TRUE(runMainLoopUntil([&] { return pane.popupPanel()->get_opacity() > 0.999; }, std::chrono::seconds(60)));
    auto scrim = boundsInWindow(*pane.popupScrim());
    EXPECT_EQ(scrim, boundsInWindow(*pane.entryPage())) << "the scrim covers the whole page";
    auto card = boundsInWindow(*pane.popupPanel());
    EXPECT_NEAR(card[2], 320, 1);
    EXPECT_NEAR(card[3], 240, 1);
    EXPECT_NEAR(card[0] + card[2] / 2, 500, 1);
    EXPECT_NEAR(card[1] + card[3] / 2, 400, 1);

    // The engine's later report of the window's frame (the size plus the
    // opener's window around its page) does not replace the page's own size.
    pages->popupAskedForSize(*popup, { 854, 150 });
    settle();
    card = boundsInWindow(*pane.popupPanel());
    EXPECT_NEAR(card[2], 320, 1);
    EXPECT_NEAR(card[3], 240, 1);
}

TEST_F(PopupCardTest, APopupOpenedWithoutASizeTakesTheDefaultUntilTheEngineReportsOne)
{
    auto& pane = showPane();
    auto popup = attachPopup();
    ASSERT_TRUE(pane.popupPanel());
    ASSERT_TRUE(runMainLoopUntil([&] { return pane.popupPanel()->get_opacity() > 0.999; }, std::chrono::seconds(60)));
    auto card = boundsInWindow(*pane.popupPanel());
    EXPECT_NEAR(card[2], 480, 1);
    EXPECT_NEAR(card[3], 640, 1);
    pages->popupAskedForSize(*popup, { 600, 500 });
    settle();
    card = boundsInWindow(*pane.popupPanel());
    EXPECT_NEAR(card[2], 600, 1);
    EXPECT_NEAR(card[3], 500, 1);
}

TEST_F(PopupCardTest, TheHeaderFadesInThePopupsNewAddressAndTheCommandBarCoversItsPage)
{
    auto& pane = showPane();
    auto popup = attachPopup();
    ASSERT_TRUE(pane.popupPanel());
    auto& header = pane.popupPanel()->header();
    EXPECT_EQ(header.shown(), PopupHeader::look(std::nullopt));
    PageSessionTesting::set(popup->url, url("http://user@plain.example:8080/form?step=2"));
    EXPECT_EQ(header.shown().host, "plain.example");
    EXPECT_EQ(header.shown().rest, ":8080/form?step=2");
    EXPECT_EQ(header.shown().symbol, std::optional<std::string>("lock.open"));
    // The new host and rest come in from transparent and settle opaque.
    EXPECT_LT(header.hostOpacity(), 1);
    EXPECT_LT(header.restOpacity(), 1);
    EXPECT_TRUE(runMainLoopUntil([&] { return header.hostOpacity() == 1 && header.restOpacity() == 1; }));
    // Only the part that changed fades.
    PageSessionTesting::set(popup->url, url("http://user@plain.example:8080/done"));
    EXPECT_EQ(header.hostOpacity(), 1);
    EXPECT_LT(header.restOpacity(), 1);
    EXPECT_TRUE(runMainLoopUntil([&] { return header.restOpacity() == 1; }));

    // The command bar over the window covers the pop-up's page too.
    EXPECT_FALSE(pane.popupPanel()->page().isCovered());
    window->openCommandBar(CommandBarMode::newTab);
    EXPECT_TRUE(pane.popupPanel()->page().isCovered());
    window->dismissCommandBar();
    EXPECT_FALSE(pane.popupPanel()->page().isCovered());
}

TEST_F(PopupCardTest, CloseAndMoveActOnlyWhileTheSelectedTabHasTheCardsPopup)
{
    auto& pane = showPane();
    attachPopup();
    ASSERT_TRUE(pane.popupPanel());
    auto* closeButton = &pane.popupPanel()->header().closeButton();
    auto* moveButton = &pane.popupPanel()->header().moveButton();
    EXPECT_EQ(gtk_widget_get_tooltip_text(GTK_WIDGET(closeButton->gobj())), std::string("Close Pop-up"));
    EXPECT_EQ(gtk_widget_get_tooltip_text(GTK_WIDGET(moveButton->gobj())), std::string("Move Pop-up to New Tab"));

    // Pressed after the selection moved to a tab without a pop-up: nothing.
    g_object_ref(closeButton->gobj());
    auto other = looseTabs(space, { "127.0.0.2:1" })[0];
    window->select(other);
    EXPECT_FALSE(pane.popupPanel()) << "another tab shows no card";
    g_signal_emit_by_name(closeButton->gobj(), "clicked");
    EXPECT_TRUE(pages->attachedPopup(*entry)) << "the pop-up of the tab no longer shown stays";
    g_object_unref(closeButton->gobj());

    window->select(entry);
    ASSERT_TRUE(pane.popupPanel()) << "back on the tab, its card is back";
    int focus = window->pageFocusRequest.get();
    g_signal_emit_by_name(pane.popupPanel()->header().closeButton().gobj(), "clicked");
    EXPECT_FALSE(pages->attachedPopup(*entry));
    EXPECT_FALSE(pane.popupPanel());
    EXPECT_FALSE(pane.entryPage()->isCovered());
    EXPECT_EQ(window->pageFocusRequest.get(), focus + 1) << "the tab's page takes the focus back";
    EXPECT_EQ(store->looseEntries(space).size(), 2u) << "the tab stays";
    waitForLeavingLayers(pane, 2);
}

TEST_F(PopupCardTest, MovingThePopupMakesItATabRightAfterItsOpenerAndShowsIt)
{
    auto& pane = showPane();
    auto popup = attachPopup();
    ASSERT_TRUE(pane.popupPanel());
    g_signal_emit_by_name(pane.popupPanel()->header().moveButton().gobj(), "clicked");

    EXPECT_FALSE(pages->attachedPopup(*entry));
    auto moved = window->selectedEntry();
    ASSERT_TRUE(moved);
    EXPECT_NE(moved->id(), entry->id());
    EXPECT_EQ(pages->existingSession(*moved), popup) << "the same page lives on as the tab";
    EXPECT_EQ(store->looseEntries(space)[1]->id(), moved->id());
    EXPECT_EQ(pane.entryPage()->session(), popup);
    EXPECT_FALSE(pane.popupPanel());
    ASSERT_TRUE(window->cameFrom);
    EXPECT_EQ(window->cameFrom->previous, entry->id()) << "closing the new tab returns to the opener";
}

TEST_F(PopupCardTest, APopupThatClosesItselfGivesTheOpenerTheFocusUnlessSomethingCoversIt)
{
    auto& pane = showPane();
    struct Row {
        const char* name;
        std::function<void()> arrange;
        bool focuses;
    } rows[] = {
        { "nothing over the page", [] {}, true },
        { "the command bar open", [&] { window->openCommandBar(CommandBarMode::newTab); }, false },
        { "the Library open", [&] { window->setLibrary(LibrarySection::history); }, false },
        { "the window closed", [&] { window->markClosed(); }, false },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto popup = attachPopup();
        ASSERT_TRUE(pane.popupPanel());
        row.arrange();
        int focus = window->pageFocusRequest.get();
        pages->pageClosedWindow(*popup);
        EXPECT_FALSE(pages->attachedPopup(*entry));
        EXPECT_EQ(window->pageFocusRequest.get(), focus + (row.focuses ? 1 : 0));
        window->dismissCommandBar();
        window->setLibrary(std::nullopt);
    }
}
