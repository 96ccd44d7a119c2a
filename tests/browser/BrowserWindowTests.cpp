// A browser window's content in a toplevel: the page card's place for each
// sidebar layout, the gutter toggle and the peek strip, the window-wide keys,
// the delete-space confirmation and closing.
#include "UiFixture.h"

#include "store/AppearancePreferences.h"
#include "store/Space.h"
#include "browser/BrowserWindow.h"
#include "browser/KeyMonitors.h"
#include "browser/PagePane.h"
#include "browser/SidebarFrame.h"
#include "browser/WindowChrome.h"

#include <adwaita.h>
#include <gtkmm/windowcontrols.h>

using namespace tavro;
using namespace tavro::testing;

namespace {

class BrowserWindowTest : public UiFixture {
protected:
    std::shared_ptr<WindowState> window = openWindow();
    BrowserWindow* view = nullptr;
    Gtk::Window* toplevel = nullptr;

    void SetUp() override
    {
        UiFixture::SetUp();
        if (IsSkipped())
            return;
        view = Gtk::make_managed<BrowserWindow>(window);
        toplevel = &show(*view, 1200, 760);
        view->attach(toplevel->gobj());
        settle();
    }

    void TearDown() override
    {
        if (view)
            view->detach();
        UiFixture::TearDown();
    }
};

} // namespace

TEST_F(BrowserWindowTest, ThePageCardFollowsTheSidebarLayout)
{
    struct Row {
        const char* name;
        std::function<void()> arrange;
        bool gutterToggle;
        bool peekEdge;
    } rows[] = {
        { "shown on the left", [] {}, false, false },
        { "shown on the right", [&] { window->appearance()->setSidebarSide(SidebarSide::right); }, false, false },
        { "glass sidebar", [&] { window->appearance()->setWindowStyle(WindowStyle::glassSidebar); }, false, false },
        { "hidden", [&] { window->toggleSidebar(); }, true, true },
        { "peeking", [&] { window->revealSidebar(); }, true, false },
        { "hidden in full screen", [&] {
             window->endPeek();
             window->fullScreenDidChange(true, false);
         },
            false, true },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.arrange();
        settle();
        auto expected = view->pageInsets();
        EXPECT_EQ(expected, PageInsets::of(view->layout(), WindowButtonSides { .left = false, .right = true }))
            << "GNOME keeps the buttons on the right";
        EXPECT_EQ(view->shownPageInsets(), expected);
        auto [x, y, width, height] = boundsInWindow(view->pagePane());
        EXPECT_EQ(x, expected.left);
        EXPECT_EQ(y, expected.top);
        EXPECT_EQ(width, 1200 - expected.left - expected.right);
        EXPECT_EQ(view->showsGutterToggle(), row.gutterToggle);
        EXPECT_EQ(view->showsPeekEdge(), row.peekEdge);
    }
}

TEST_F(BrowserWindowTest, AHiddenSidebarSlidesOutOfTheWindow)
{
    window->withAnimation(SharedAnimations::quickSpring, [&] { window->toggleSidebar(); });
    EXPECT_EQ(view->sidebarFrame().targetOffset(), -(244 + 60));
    EXPECT_FALSE(view->sidebarFrame().get_can_target());
}

TEST_F(BrowserWindowTest, TheWindowWideKeysToggleTheSidebarAndStepThroughTabs)
{
    auto tabs = looseTabs(space, { "a.example", "b.example" });
    window->select(tabs[0]);
    auto& keys = *view->keyMonitors();
    EXPECT_TRUE(keys.handleKeyPress(GDK_KEY_s, 39, GDK_CONTROL_MASK));
    keys.handleKeyRelease(39);
    EXPECT_TRUE(window->isSidebarHidden.get());
    EXPECT_TRUE(keys.handleKeyPress(GDK_KEY_Down, 116, GdkModifierType(GDK_CONTROL_MASK | GDK_ALT_MASK)));
    keys.handleKeyRelease(116);
    EXPECT_EQ(window->selectedEntryID.get(), std::optional(tabs[1]->id()));
}

TEST_F(BrowserWindowTest, EscapeClosesTheLibraryUnlessItsSearchFieldHoldsTheKey)
{
    EXPECT_FALSE(view->handleEscape(EscapeFocus {})) << "nothing to do: the key goes on";
    window->setLibrary(LibrarySection::history);
    settle();
    EXPECT_TRUE(view->showsLibraryScrim());
    EXPECT_FALSE(view->handleEscape(EscapeFocus { .librarySearch = true }));
    EXPECT_TRUE(window->library.get());
    EXPECT_TRUE(view->handleEscape(EscapeFocus {}));
    EXPECT_FALSE(window->library.get());

    // A click on the scrim closes the Library, or else the command bar.
    window->setLibrary(LibrarySection::bookmarks);
    view->cancelOverlay();
    EXPECT_FALSE(window->library.get());
    window->openCommandBar(CommandBarMode::newTab);
    view->cancelOverlay();
    EXPECT_FALSE(window->commandBar.get());
}

TEST_F(BrowserWindowTest, DeletingASpaceWithTabsAsksFirst)
{
    EXPECT_EQ(BrowserWindow::deleteSpaceTitle(nullptr), "Delete Space?");
    EXPECT_EQ(BrowserWindow::deleteSpaceMessage(1),
        "Its tab closes and its folders are removed. Reopen Closed Tab brings back the most recent ones.");
    EXPECT_EQ(BrowserWindow::deleteSpaceMessage(3),
        "Its 3 tabs close and its folders are removed. Reopen Closed Tab brings back the most recent ones.");

    auto doomed = addSpace("Errands");
    looseTabs(doomed->id(), { "a.example", "b.example", "c.example" });
    window->requestDeleteCurrentSpace(doomed);
    ASSERT_TRUE(view->deleteSpaceDialog());
    auto* dialog = ADW_MESSAGE_DIALOG(view->deleteSpaceDialog());
    EXPECT_STREQ(adw_message_dialog_get_heading(dialog), "Delete \u201CErrands\u201D?");
    EXPECT_STREQ(adw_message_dialog_get_body(dialog),
        "Its 3 tabs close and its folders are removed. Reopen Closed Tab brings back the most recent ones.");

    adw_message_dialog_response(dialog, "cancel");
    EXPECT_FALSE(window->spacePendingDeletion.get());
    EXPECT_TRUE(store->hasSpace(*doomed));

    window->requestDeleteCurrentSpace(doomed);
    ASSERT_TRUE(view->deleteSpaceDialog());
    adw_message_dialog_response(ADW_MESSAGE_DIALOG(view->deleteSpaceDialog()), "delete");
    EXPECT_FALSE(store->hasSpace(*doomed));
    EXPECT_FALSE(view->deleteSpaceDialog());
}

TEST_F(BrowserWindowTest, ClosingTheWindowTakesItOffTheRegistry)
{
    ASSERT_EQ(registry->windows().size(), 1u);
    view->chrome()->closeRequested();
    EXPECT_TRUE(window->isClosed());
    EXPECT_TRUE(registry->windows().empty());
}

TEST_F(BrowserWindowTest, TheActiveWindowIsTheLastKeyWindow)
{
    auto other = openWindow();
    auto* otherView = Gtk::make_managed<BrowserWindow>(other);
    auto& otherToplevel = show(*otherView, 800, 600);
    otherView->attach(otherToplevel.gobj());
    runMainLoopUntil([&] { return gtk_window_is_active(otherToplevel.gobj()); }, std::chrono::seconds(2));
    if (!gtk_window_is_active(otherToplevel.gobj()))
        GTEST_SKIP() << "nothing gives the windows the focus on this display";
    EXPECT_TRUE(runMainLoopUntil([&] { return registry->lastKeyWindow() == other; }, std::chrono::seconds(2)));
    toplevel->present();
    EXPECT_TRUE(runMainLoopUntil([&] { return registry->lastKeyWindow() == window; }, std::chrono::seconds(2)));
    otherView->detach();
}
