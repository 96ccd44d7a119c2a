// The layers of a page in the page pane: which are present for each mix of
// a load failure, a held redirect, an insecure-site warning and a pop-up,
// in which order, and what the load line draws.
#include "UiFixture.h"
#include "engine/PageSessionTesting.h"

#include "engine/PageSession.h"
#include "browser/HeldMoveNotice.h"
#include "browser/InsecureWarningView.h"
#include "browser/LoadFailureView.h"
#include "browser/LoadLine.h"
#include "browser/PagePane.h"
#include "design/TavroMark.h"
#include "browser/SessionPage.h"
#include "browser/WebViewHost.h"

using namespace tavro;
using namespace tavro::testing;
using Layer = SessionPageLayers::Layer;

namespace {

// Checks which layers a page shows by setting the session's state directly and then reading both
// the page's own list and its actual child widgets. The fixture opens a window on one loose tab
// and selects it; the tests then build either a whole PagePane, which follows the window's
// selection, or a single SessionPage. Load failures, held moves and warnings are put in through
// PageSessionTesting, so no server has to produce them. The static rules for layers and for the
// load line, and the texts of the notices, are tested without the fixture's window.
class PagePaneTest : public UiFixture {
protected:
    // The window and the entry below are made while the fixture is constructed, before SetUp runs,
    // so they can rely only on what UiFixture has ready by then.
    std::shared_ptr<WindowState> window = openWindow();
    // Nothing listens on port 1: a page that is ever loaded fails at once.
    std::shared_ptr<SidebarEntry> entry = looseTabs(space, { "127.0.0.1:1" })[0];

    void SetUp() override
    {
        UiFixture::SetUp();
        window->select(entry);
    }

    // Looks the session up on each call, so a test works with the one that pages holds for the
    // entry at that moment.
    std::shared_ptr<PageSession> session() { return pages->session(*entry); }

    // Attaches a new pop-up to the tab's session with the store awake only for that long. The
    // keepAsleep connection is dropped before the store wakes and made again after it is back to
    // sleep, so it is not in force in between.
    std::shared_ptr<PageSession> attachPopup()
    {
        keepAsleep.disconnect();
        store->setIsHibernating(false);
        auto popup = PageSessionTesting::makePopup(*session());
        EXPECT_TRUE(pages->attachPopup(*session(), popup, std::nullopt));
        store->setIsHibernating(true);
        keepAsleep = keepStoreAsleep();
        return popup;
    }

    static TabLoadFailure failure() { return { "The server can't be found.", url("https://gone.example/x") }; }
    static InsecureLoadWarning warning() { return { url("http://plain.example/"), "plain.example" }; }
    // Each call makes a new random id, so two held moves are never equal even though their address
    // is the same.
    static PageNotes heldMove() { return PageNotes { .heldMove = HeldMove { Uuid::random(), url("https://moved.example/") } }; }

    // The page's layers as drawn, back to front.
    static std::vector<Layer> drawnLayers(SessionPage& page)
    {
        std::vector<Layer> layers;
        // Siblings are drawn in order, the first child at the back, so walking them forward gives
        // the layers from back to front.
        for (auto* child = gtk_widget_get_first_child(GTK_WIDGET(page.gobj())); child;
             child = gtk_widget_get_next_sibling(child)) {
            // Each part is checked for null first, since a notice's view may not exist. A child
            // that is none of these parts adds no layer.
            if (page.host() && child == GTK_WIDGET(page.host()->gobj()))
                layers.push_back(Layer::page);
            else if (page.failureView() && child == GTK_WIDGET(page.failureView()->gobj()))
                layers.push_back(Layer::failure);
            else if (page.heldMoveNotice() && child == GTK_WIDGET(page.heldMoveNotice()->gobj()))
                layers.push_back(Layer::heldMove);
            else if (page.warningView() && child == GTK_WIDGET(page.warningView()->gobj()))
                layers.push_back(Layer::warning);
            else if (page.loadLine() && child == GTK_WIDGET(page.loadLine()->gobj()))
                layers.push_back(Layer::loadLine);
        }
        return layers;
    }
};

} // namespace

// The page is at the back and the load line in front in each row; the notices in between keep the
// order failure, held move, warning, and one that is absent leaves no gap.
TEST(SessionPageLayers, ListTheNoticesPresentBetweenThePageAndTheLoadLine)
{
    struct Row {
        bool failure, heldMove, warning;
        std::vector<Layer> expected;
    } rows[] = {
        { false, false, false, { Layer::page, Layer::loadLine } },
        { true, false, false, { Layer::page, Layer::failure, Layer::loadLine } },
        { false, true, false, { Layer::page, Layer::heldMove, Layer::loadLine } },
        { false, false, true, { Layer::page, Layer::warning, Layer::loadLine } },
        { true, true, true, { Layer::page, Layer::failure, Layer::heldMove, Layer::warning, Layer::loadLine } },
        { true, false, true, { Layer::page, Layer::failure, Layer::warning, Layer::loadLine } },
    };
    for (auto& row : rows)
        EXPECT_EQ(SessionPageLayers::layers(row.failure, row.heldMove, row.warning), row.expected);
}

// The fraction is held between 0.04 and 1: a progress of 0.01 is drawn as 0.04, so that a load
// that has just begun can be seen, and 1.3 as 1.
TEST(LoadLine, DrawsAtLeastFourPercentAndOnlyWhileTheLoadingCanBeTrusted)
{
    struct Row {
        double progress, fraction;
    } fractions[] = { { 0, 0.04 }, { 0.01, 0.04 }, { 0.5, 0.5 }, { 0.99, 0.99 }, { 1, 1 }, { 1.3, 1 } };
    for (auto& row : fractions)
        EXPECT_DOUBLE_EQ(LoadLine::fraction(row.progress), row.fraction) << row.progress;

    // A default FraudWarning has to mean that no warning is up and the loading is trusted, or this
    // line would fail. The two fields are then tried one at a time, and either is enough to hide
    // the line.
    EXPECT_TRUE(LoadLine::isShown(FraudWarning {}, true));
    EXPECT_FALSE(LoadLine::isShown(FraudWarning {}, false));
    EXPECT_FALSE(LoadLine::isShown(FraudWarning { .isUp = true, .loadingIsTrusted = true }, true));
    EXPECT_FALSE(LoadLine::isShown(FraudWarning { .isUp = false, .loadingIsTrusted = false }, true));
}

// One page goes through all eight mixes without being rebuilt, so the test also covers notices
// that come and go together: from mix 3 to mix 4 the failure and the held move leave while the
// warning arrives.
TEST_F(PagePaneTest, EachMixOfNoticesIsLayeredInItsOrderAndAWarningCoversTheRest)
{
    auto* pane = Gtk::make_managed<PagePane>(window);
    show(*pane);
    ASSERT_TRUE(pane->entryPage());
    auto& page = *pane->entryPage();
    for (int mix = 0; mix < 8; ++mix) {
        // One bit for each notice: mix 5 is 4 + 1, a warning over a failure with no held move.
        bool hasFailure = mix & 1, hasHeldMove = mix & 2, hasWarning = mix & 4;
        SCOPED_TRACE(::testing::Message() << "failure " << hasFailure << ", held move " << hasHeldMove << ", warning "
                                          << hasWarning);
        // Absent notices are set as well, to clear what the previous mix left behind.
        PageSessionTesting::set(session()->failure, hasFailure ? std::optional(failure()) : std::nullopt);
        PageSessionTesting::set(session()->pageNotes, hasHeldMove ? heldMove() : PageNotes());
        PageSessionTesting::set(session()->insecureWarning, hasWarning ? std::optional(warning()) : std::nullopt);

        // The static rule gives the expectation for both checks: the layers the page reports, and
        // those found among its child widgets.
        auto expected = SessionPageLayers::layers(hasFailure, hasHeldMove, hasWarning);
        EXPECT_EQ(page.layers(), expected);
        EXPECT_EQ(drawnLayers(page), expected);
        // The held move's view is asked only while there is one. It stays in place beneath a
        // warning, but can't be reached there.
        if (hasHeldMove) {
            EXPECT_EQ(page.heldMoveNotice()->isReachable(), !hasWarning);
        }
        // The web view beneath a warning gives up the keyboard.
        EXPECT_EQ(page.host()->isCovered(), hasWarning);
    }
}

// Covering has to reach the web view's host and not just the pane. The pop-up covers it from the
// session's side and the library from the window's, and in between the pop-up has to leave it
// uncovered again.
TEST_F(PagePaneTest, APopupCoversTheTabsPageAsTheCommandBarAndTheLibraryDo)
{
    auto* pane = Gtk::make_managed<PagePane>(window);
    show(*pane);
    EXPECT_FALSE(pane->isCovered());
    attachPopup();
    EXPECT_TRUE(pane->isCovered());
    EXPECT_TRUE(pane->entryPage()->host()->isCovered());
    pages->detachPopup(entry->tabID());
    EXPECT_FALSE(pane->entryPage()->host()->isCovered());
    window->setLibrary(LibrarySection::history);
    EXPECT_TRUE(pane->entryPage()->host()->isCovered());
}

// Follows the selection from one entry to another, then to none and back.
TEST_F(PagePaneTest, ShowsTheSelectedEntryAndNothingWithoutOne)
{
    auto* pane = Gtk::make_managed<PagePane>(window);
    show(*pane);
    EXPECT_EQ(pane->shownEntryID(), std::optional(entry->id()));
    auto other = looseTabs(space, { "127.0.0.2:1" })[0];
    window->select(other);
    EXPECT_EQ(pane->shownEntryID(), std::optional(other->id()));
    EXPECT_EQ(pane->entryPage()->session(), pages->session(*other)) << "another entry gets a page of its own";
    EXPECT_FALSE(pane->showsEmptyMark());
    // The page goes at once, while the mark is waited for over turns of the main loop.
    window->setSelectedEntryID(std::nullopt);
    EXPECT_EQ(pane->entryPage(), nullptr);

    // Nothing selected: the faint product mark, 96 pixels, centred.
    ASSERT_TRUE(runMainLoopUntil([&] { return pane->showsEmptyMark(); }));
    auto& mark = pane->emptyMark();
    EXPECT_EQ(std::pair(mark.get_width(), mark.get_height()), std::pair(96, 96));
    EXPECT_NEAR(mark.get_opacity(), 0.12, 0.005);
    // The bounds are left, top, width and height. Half of the 96-pixel mark is 48, so left + 48 is
    // its middle. One pixel of slack allows for odd sizes: in a pane 801 wide the middle is 400.5,
    // which a mark on whole pixels can't hit.
    auto bounds = boundsInWindow(mark);
    auto paneBounds = boundsInWindow(*pane);
    EXPECT_NEAR(bounds[0] + 48, paneBounds[0] + paneBounds[2] / 2, 1);
    EXPECT_NEAR(bounds[1] + 48, paneBounds[1] + paneBounds[3] / 2, 1);

    window->select(entry);
    EXPECT_TRUE(runMainLoopUntil([&] { return !pane->showsEmptyMark(); }));
}

// Works on a SessionPage without a pane and emits the buttons' clicked signal directly, so each
// click can be judged by what it changes in the session.
TEST_F(PagePaneTest, TheNoticesButtonsActOnTheSession)
{
    auto* page = Gtk::make_managed<SessionPage>(session(), window, PageHostTarget::tab, false);
    show(*page);

    PageSessionTesting::set(session()->pageNotes, heldMove());
    // The request is a counter, so the test looks for one more than before instead of a fixed
    // number.
    int focus = window->pageFocusRequest.get();
    auto buttons = withClass(*page->heldMoveNotice(), "notice-button"); // Stay, in both forms
    ASSERT_FALSE(buttons.empty());
    g_signal_emit_by_name(buttons.front(), "clicked");
    EXPECT_FALSE(session()->pageNotes.get().heldMove) << "Stay drops the held move";
    EXPECT_EQ(window->pageFocusRequest.get(), focus + 1);

    // Go and Continue Anyway do nothing while no window is awake.
    PageSessionTesting::set(session()->pageNotes, heldMove());
    g_signal_emit_by_name(withClass(*page->heldMoveNotice(), "pill-button").front(), "clicked");
    EXPECT_TRUE(session()->pageNotes.get().heldMove);
    PageSessionTesting::set(session()->insecureWarning, warning());
    auto warningButtons = withClass(*page->warningView(), "notice-button");
    // The count and the label pin down which button index 0 is before it is clicked.
    ASSERT_EQ(warningButtons.size(), 2u);
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(warningButtons[0])), "Continue Anyway");
    g_signal_emit_by_name(warningButtons[0], "clicked");
    EXPECT_TRUE(session()->insecureWarning.get());

    // Return presses the topmost notice's default: Go Back under a warning...
    PageSessionTesting::set(session()->failure, failure());
    // The warning and the failure are both up here. The first call has to act on the warning alone
    // and leave the failure for the second.
    EXPECT_TRUE(page->activateDefaultNotice());
    EXPECT_FALSE(session()->insecureWarning.get()) << "Go Back clears the warning";
    EXPECT_TRUE(session()->failure.get());
    // ...and Try Again under a failure, which loads the page again.
    EXPECT_TRUE(page->activateDefaultNotice());
    EXPECT_FALSE(session()->failure.get());
    EXPECT_FALSE(page->activateDefaultNotice()) << "no notice, no default";
}

// Builds the notice views alone, with counting callbacks in place of a session, so a count shows
// which action a default button carries.
TEST_F(PagePaneTest, TheNoticesCarryTheirFixedTextsAndDefaultButtons)
{
    int retries = 0, backs = 0, continues = 0;
    LoadFailureView failed(failure(), [&] { ++retries; });
    EXPECT_EQ(failed.titleLabel().get_text(), "Can't open this page");
    EXPECT_EQ(failed.messageLabel().get_text(), "The server can't be found.");
    ASSERT_TRUE(failed.defaultButton());
    EXPECT_EQ(failed.defaultButton()->get_label(), "Try Again");
    EXPECT_TRUE(failed.activateDefault());
    EXPECT_EQ(retries, 1);

    struct Row {
        const char* name;
        // Without a value the failure has no address at all, which has to give no host line, just
        // as an address without a host does.
        std::optional<const char*> address;
        std::optional<std::string> hostLine;
    } hosts[] = {
        { "no address", std::nullopt, std::nullopt },
        { "an address without a host", "data:text/plain,hello", std::nullopt },
        { "a host, as encoded", "https://xn--bcher-kva.example/a", "xn--bcher-kva.example" },
    };
    for (auto& row : hosts) {
        SCOPED_TRACE(row.name);
        TabLoadFailure withAddress { "x", row.address ? Url::parse(*row.address) : std::nullopt };
        EXPECT_EQ(LoadFailureView::hostLine(withAddress), row.hostLine);
    }

    // The callbacks are passed as go back first, continue second. The two counts at the end would
    // show them swapped.
    InsecureWarningView warned(warning(), [&] { ++backs; }, [&] { ++continues; });
    EXPECT_EQ(warned.titleLabel().get_text(), "This connection is not encrypted");
    EXPECT_EQ(warned.messageLabel().get_text(),
        "The connection to plain.example is not encrypted. Anything you read or type on this site can be read or "
        "changed by others on your network.");
    EXPECT_EQ(warned.defaultButton()->get_label(), "Go Back");
    EXPECT_TRUE(warned.activateDefault());
    EXPECT_EQ(backs, 1);
    // The default must lead away from the unencrypted site, so pressing Return can't carry on to
    // it by accident.
    EXPECT_EQ(continues, 0);
}
