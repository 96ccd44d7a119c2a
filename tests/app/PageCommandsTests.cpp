// The page in front of a window, the four page commands on it, the answers
// to a held redirect, and the window's request for page focus.
#include "../window/WindowFixture.h"
#include "engine/PageSessionTesting.h"

#include "app/HeldMoveCommands.h"
#include "app/PageCommandGate.h"
#include "app/WindowActions.h"
#include "engine/PageSession.h"
#include "window/FrontSession.h"

using namespace tavro;
using namespace tavro::testing;

namespace {

// These tests act on the page in front of one window with one selected tab. They write page state
// straight into the session through PageSessionTesting instead of loading anything, change what
// covers the page, and then read back the session chosen, the commands enabled or the count of
// focus requests. The store sleeps throughout except while a pop-up is being attached. Table rows
// build on the state left by the rows before them, so their order matters.
class PageCommandsTest : public WindowFixture {
protected:
    // Both members are initialised in this order after the base fixture, whose store and space
    // they need; selecting the tab waits for SetUp.
    std::shared_ptr<WindowState> window = openWindow();
    std::shared_ptr<SidebarEntry> entry = looseTabs(space, { "tab.example" })[0];

    void SetUp() override { window->select(entry); }

    std::shared_ptr<PageSession> tabSession() { return pages->session(*entry); }

    // Pop-ups attach only to a tab shown in an awake store; the store goes
    // back to sleep afterwards, keeping the pop-up.
    std::shared_ptr<PageSession> attachPopup()
    {
        // The connection is what keeps the store asleep, so it has to go before the store can be
        // woken, and it is made again only once the store sleeps.
        keepAsleep.disconnect();
        store->setIsHibernating(false);
        auto popup = PageSessionTesting::makePopup(*tabSession());
        // An EXPECT, since a fatal assertion cannot be used in a function that returns a value.
        EXPECT_TRUE(pages->attachPopup(*tabSession(), popup, std::nullopt));
        store->setIsHibernating(true);
        keepAsleep = keepStoreAsleep();
        return popup;
    }

    // Replaces the whole of the session's notes, so an earlier choice to stay is cleared too. It
    // works on a tab's session or a pop-up's.
    static void holdAMove(PageSession& session, const char* address = "https://elsewhere.example/")
    {
        PageSessionTesting::set(session.pageNotes, PageNotes { .heldMove = HeldMove { Uuid::random(), url(address) } });
    }
};

} // namespace

TEST_F(PageCommandsTest, TheFrontSessionIsTheAttachedPopupElseTheTabAndNothingBehindTheLibrary)
{
    EXPECT_EQ(frontSession(*window, false), tabSession());
    auto popup = attachPopup();
    EXPECT_EQ(frontSession(*window, false), popup);
    // With no Library open, the flag makes no difference; it counts only in the second half of
    // this test.
    EXPECT_EQ(frontSession(*window, true), popup);

    window->setLibrary(LibrarySection::history);
    EXPECT_EQ(frontSession(*window, false), nullptr) << "the menu's page commands are off under the Library";
    EXPECT_EQ(frontSession(*window, true), popup) << "the sidebar's buttons and Escape look past it";
}

TEST_F(PageCommandsTest, ATabWithoutALiveSessionHasNoFrontSessionAndNoneIsMade)
{
    auto other = looseTabs(space, { "other.example" })[0];
    window->select(other);
    // Ended after the selection, so that the tab is selected and yet has no session. The
    // existingSession() check then shows that asking for the front session did not create one.
    pages->endSession(other->tabID());
    EXPECT_EQ(frontSession(*window, true), nullptr);
    EXPECT_EQ(pages->existingSession(*other), nullptr);
}

// The rows share one session and their changes add up: "loading" sets no address, yet reload is
// enabled because the row before it set one. Both fraud rows leave loading on, so it is the
// untrusted load that switches stop off.
TEST_F(PageCommandsTest, EachPageCommandIsEnabledByItsOwnStateOfTheSession)
{
    using PageCommandGate::Command;
    auto session = tabSession();
    struct Row {
        const char* name;
        std::function<void(PageSession&)> state;
        std::set<Command> enabled;
    } rows[] = {
        { "a blank page", [](PageSession& page) { PageSessionTesting::set(page.url, std::nullopt); }, {} },
        { "a page with an address", [](PageSession& page) { PageSessionTesting::set(page.url, url("https://a.example/")); },
            { Command::reload } },
        { "loading", [](PageSession& page) { PageSessionTesting::set(page.loadingAsRead, true); }, { Command::reload, Command::stop } },
        { "loading under the fraud warning",
            [](PageSession& page) { PageSessionTesting::set(page.fraudWarning, FraudWarning { .isUp = true, .loadingIsTrusted = false }); },
            { Command::reload } },
        { "loading, not yet trusted",
            [](PageSession& page) { PageSessionTesting::set(page.fraudWarning, FraudWarning { .isUp = false, .loadingIsTrusted = false }); },
            { Command::reload } },
        { "with history both ways",
            [](PageSession& page) {
                // Undoes the warning and the loading left by earlier rows; the address stays,
                // which is why reload is still expected.
                PageSessionTesting::set(page.fraudWarning, FraudWarning {});
                PageSessionTesting::set(page.loadingAsRead, false);
                PageSessionTesting::set(page.canGoBack, true);
                PageSessionTesting::set(page.canGoForward, true);
            },
            { Command::reload, Command::back, Command::forward } },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.state(*session);
        // Goes through every command, so a command that is wrongly enabled fails the row just as a
        // missing one does.
        for (auto command : PageCommandGate::allCases)
            EXPECT_EQ(PageCommandGate::isEnabled(command, *session), row.enabled.contains(command))
                << PageCommandGate::title(command);
    }
}

TEST_F(PageCommandsTest, TheWindowsKeyActionsFollowThePageInFrontAndCtrlTOpensTheBarForANewTab)
{
    auto session = tabSession();
    GSimpleActionGroup* group = g_simple_action_group_new();
    {
        // The inner scope destroys the actions before the group they were given is released. No
        // close callback is passed, as this test never closes the window.
        WindowActions actions(G_ACTION_MAP(group), window, nullptr);
        auto enabled = [&](const char* name) { return g_action_group_get_action_enabled(G_ACTION_GROUP(group), name); };
        PageSessionTesting::set(session->url, url("https://a.example/"));
        PageSessionTesting::set(session->canGoBack, true);
        EXPECT_TRUE(enabled("reload"));
        EXPECT_TRUE(enabled("back"));
        EXPECT_FALSE(enabled("forward"));
        EXPECT_FALSE(enabled("stop"));

        // Nothing asks the actions to refresh: they have to follow the window's and the session's
        // changes by themselves.
        window->setLibrary(LibrarySection::history);
        EXPECT_FALSE(enabled("reload")) << "the Library covers the page";
        EXPECT_FALSE(enabled("back"));
        window->setLibrary(std::nullopt);
        EXPECT_TRUE(enabled("back"));

        auto popup = attachPopup();
        EXPECT_FALSE(enabled("back")) << "the pop-up in front has no history";
        // The tab still has history back and none forward, so forward on and back off can only
        // come from the pop-up.
        PageSessionTesting::set(popup->canGoForward, true);
        EXPECT_TRUE(enabled("forward"));

        // Cleared first, so that the mode read below was set by the action.
        window->setCommandBar(std::nullopt);
        g_action_group_activate_action(G_ACTION_GROUP(group), WindowActions::newTab, nullptr);
        EXPECT_EQ(window->commandBar.get(), CommandBarMode::newTab);
    }
    g_object_unref(group);
}

// A pop-up without a held move yields nothing rather than falling back to the tab, whose held move
// is still there. The pop-up's own is then offered in its place.
TEST_F(PageCommandsTest, AHeldMoveIsOfferedForThePopupAloneWhileOneIsAttached)
{
    holdAMove(*tabSession());
    EXPECT_EQ(heldMoveSession(*window), tabSession());
    EXPECT_TRUE(HeldMoveCommands::arePresent(*window));

    PageSessionTesting::set(tabSession()->insecureWarning, InsecureLoadWarning { url("http://plain.example/"), "plain.example" });
    EXPECT_EQ(heldMoveSession(*window), nullptr) << "a warning covers the held move";
    PageSessionTesting::set(tabSession()->insecureWarning, std::nullopt);

    auto popup = attachPopup();
    EXPECT_EQ(heldMoveSession(*window), nullptr) << "the tab's own held move is not offered under a pop-up";
    holdAMove(*popup);
    EXPECT_EQ(heldMoveSession(*window), popup);
}

TEST_F(PageCommandsTest, StayDropsTheHeldMoveAndGivesThePageTheFocusBack)
{
    holdAMove(*tabSession());
    // The request is a counter that goes up by one each time, so the test compares it with its
    // earlier value and not with a fixed number.
    int focusBefore = window->pageFocusRequest.get();
    HeldMoveCommands::stay(*window);
    EXPECT_FALSE(tabSession()->pageNotes.get().heldMove);
    EXPECT_TRUE(tabSession()->pageNotes.get().choseStay);
    EXPECT_EQ(window->pageFocusRequest.get(), focusBefore + 1);
    HeldMoveCommands::stay(*window); // gone: nothing happens
    EXPECT_EQ(window->pageFocusRequest.get(), focusBefore + 1);
}

TEST_F(PageCommandsTest, FollowDoesNothingWhileTheStoreHibernates)
{
    holdAMove(*tabSession());
    // Asserted first, because with the store awake the checks below would say nothing about
    // hibernation.
    ASSERT_TRUE(store->isHibernating());
    int focusBefore = window->pageFocusRequest.get();
    HeldMoveCommands::follow(*window);
    EXPECT_TRUE(tabSession()->pageNotes.get().heldMove);
    EXPECT_EQ(window->pageFocusRequest.get(), focusBefore);
}

TEST_F(PageCommandsTest, PageFocusIsNotRequestedUnderTheCommandBarOrTheLibraryOrOnAClosedWindow)
{
    struct Row {
        const char* name;
        std::function<void()> arrange;
        bool raises;
    } rows[] = {
        { "nothing over the page", [] {}, true },
        { "the command bar", [&] { window->openCommandBar(CommandBarMode::newTab); }, false },
        { "the Library", [&] {
             // Each arrangement takes away the cover of the row before it, so that one obstacle at
             // a time explains the result.
             window->setCommandBar(std::nullopt);
             window->setLibrary(LibrarySection::bookmarks);
         },
            false },
        { "a closed window", [&] {
             window->setLibrary(std::nullopt);
             registry->windowClosed(*window);
         },
            false },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.arrange();
        // Read after arranging, so that any request made by opening or closing a cover is not
        // counted. A row that raises must then end exactly one higher, and the others unchanged.
        int before = window->pageFocusRequest.get();
        requestPageFocus(*window);
        EXPECT_EQ(window->pageFocusRequest.get(), before + (row.raises ? 1 : 0));
    }
}
