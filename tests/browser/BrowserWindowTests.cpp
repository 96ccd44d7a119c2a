// A browser window's content in a toplevel: the page card's place for each
// sidebar layout, the gutter toggle and the peek strip, the window-wide keys,
// the delete-space confirmation and closing.
#include "UiFixture.h"

#include "engine/PageSession.h"
#include "engine/TavroWebView.h"
#include "favicon/FaviconStore.h"
#include "store/AppearancePreferences.h"
#include "store/Space.h"
#include "store/SpaceTheme.h"
#include "browser/BrowserWindow.h"
#include "browser/BrowserWindowRoot.h"
#include "browser/KeyMonitors.h"
#include "support/TestServer.h"
#include "browser/PagePane.h"
#include "browser/SessionPage.h"
#include "browser/SidebarFrame.h"
#include "browser/TitleBarArea.h"
#include "browser/WebViewHost.h"
#include "browser/WindowChrome.h"
#include "sidebar/KeyedList.h"
#include "sidebar/SpacePage.h"
#include "support/PrivateDisplay.h"

#include <adwaita.h>
#include <gtkmm/label.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/windowcontrols.h>

#include <algorithm>
#include <memory>
#include <utility>

using namespace tavro;
using namespace tavro::testing;

namespace {

// Puts real browser window content into a toplevel and checks what the user would see: bounds,
// mapped widgets, colours and dialogs. Tests change the shared window state or call the view, let
// the main loop settle, then measure the widgets. One fixture uses a sleeping store, one a served
// page, and one whole windows opened through BrowserWindowRoot to follow how they are taken apart.
// A view is attached once it is in its toplevel and detached before the base fixture tears down.
class BrowserWindowTest : public UiFixture {
protected:
    std::shared_ptr<WindowState> window = openWindow();
    BrowserWindow* view = nullptr;
    Gtk::Window* toplevel = nullptr;

    void SetUp() override
    {
        UiFixture::SetUp();
        // A skip in the base SetUp returns only from that function, so each derived SetUp has to
        // stop here itself. The view then stays null, which TearDown allows for.
        if (IsSkipped())
            return;
        // Managed, so the toplevel that show() puts it in owns it and the raw pointer must not be
        // used after the base TearDown.
        view = Gtk::make_managed<BrowserWindow>(window, FaviconStore::inMemory());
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

// A browser window showing a real page, served on 127.0.0.1.
class BrowserWindowPageTest : public UiFixture {
protected:
    TestServer server;
    // Opened in SetUp rather than here, because the store must first be free to wake and the tab
    // must exist.
    std::shared_ptr<WindowState> window;
    BrowserWindow* view = nullptr;

    void SetUp() override
    {
        UiFixture::SetUp();
        if (IsSkipped())
            return;
        // Routed before the tab opens, so that its first load finds the page.
        server.route("/", TestServer::Response { .body = "<title>Page</title><p>A page under the buttons.</p>" });
        // The store wakes with the window and makes the page's web view.
        keepAsleep.disconnect();
        auto entry = store->openNewTab(url(server.url("/").c_str()), space);
        window = openWindow();
        window->select(entry);
        view = Gtk::make_managed<BrowserWindow>(window, FaviconStore::inMemory());
        auto& toplevel = show(*view, 1200, 760);
        view->attach(toplevel.gobj());
        settle();
    }

    void TearDown() override
    {
        if (view)
            view->detach();
        UiFixture::TearDown();
    }

    // Null until the selected tab's page has a host with a web view in it, so callers check before
    // measuring.
    GtkWidget* webView() const
    {
        auto* page = view->pagePane().entryPage();
        return page && page->host() ? page->host()->hosted() : nullptr;
    }

    // Rectangles are x, y, width and height. The comparisons are strict, so edges that only touch
    // do not count: buttons from y 0 with height 40 and a page starting at y 40 do not intersect.
    static bool intersect(const std::array<double, 4>& a, const std::array<double, 4>& b)
    {
        return a[0] < b[0] + b[2] && b[0] < a[0] + a[2] && a[1] < b[1] + b[3] && b[1] < a[1] + a[3];
    }
};

} // namespace

// The rows add up on one window. The glass style stays on after its row, peeking needs the sidebar
// hidden by the row before it, and the right-hand row first ends the peek and shows the sidebar
// again.
TEST_F(BrowserWindowPageTest, TheWindowButtonsNeverCoverThePage)
{
    struct Row {
        const char* name;
        std::function<void()> arrange;
    } rows[] = {
        { "sidebar shown on the left", [] {} },
        { "glass sidebar", [&] { window->appearance()->setWindowStyle(WindowStyle::glassSidebar); } },
        { "sidebar hidden", [&] { window->toggleSidebar(); } },
        { "sidebar peeking", [&] { window->revealSidebar(); } },
        { "sidebar shown on the right", [&] {
             window->endPeek();
             window->toggleSidebar();
             window->appearance()->setSidebarSide(SidebarSide::right);
         } },
        { "full screen", [&] { window->fullScreenDidChange(true, false); } },
    };
    // Looked up once and used for all rows, so the two corners have to remain the same widgets
    // through every layout change.
    auto buttons = withClass(*view, "window-buttons");
    ASSERT_EQ(buttons.size(), 2u);
    int seen = 0;
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.arrange();
        settle();
        auto* page = webView();
        ASSERT_TRUE(page);
        // The page's insets can trail the layout's target, so bounds are measured only once both
        // agree and the web view is on screen.
        ASSERT_TRUE(runMainLoopUntil([&] {
            return gtk_widget_get_mapped(page) && view->shownPageInsets() == view->pageInsets();
        }, std::chrono::seconds(60)));
        auto pageBounds = boundsInWindow(*Glib::wrap(page));
        ASSERT_GT(pageBounds[2], 0);
        for (auto* corner : buttons) {
            // A corner may hold no buttons, or be hidden in this layout, and then has nothing to
            // cover the page with. The count of corners really checked keeps the test from passing
            // when all were skipped.
            if (gtk_window_controls_get_empty(GTK_WINDOW_CONTROLS(corner)) || !gtk_widget_get_mapped(corner))
                continue;
            ++seen;
            auto cornerBounds = boundsInWindow(*Glib::wrap(corner));
            EXPECT_FALSE(intersect(cornerBounds, pageBounds))
                << "buttons at (" << cornerBounds[0] << ", " << cornerBounds[1] << ") " << cornerBounds[2] << " x "
                << cornerBounds[3] << ", page from (" << pageBounds[0] << ", " << pageBounds[1] << ")";
        }
    }
    EXPECT_GT(seen, 0) << "the desktop shows window buttons";
}

// Each row starts from the layout the one before it left. The peek strip is expected only while
// the sidebar is hidden and not peeking, and the gutter toggle also while it peeks, but not in
// full screen.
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
             // Ends the peek of the row before, so that full screen is tried with the sidebar
             // simply hidden.
             window->endPeek();
             window->fullScreenDidChange(true, false);
         },
            false, true },
    };
    auto* endButtons = withClass(*view, "window-buttons").back();
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.arrange();
        settle();
        auto expected = view->pageInsets();
        auto [buttonsX, buttonsY, buttonsWidth, buttonsHeight] = boundsInWindow(*Glib::wrap(endButtons));
        // The target is worked out a second time from the layout and the measured lower edge of
        // the buttons: at y 6 with a height of 34, the bottom passed in would be 40.
        EXPECT_EQ(expected,
            PageInsets::of(view->layout(),
                WindowButtonSides { .left = false, .right = true, .bottom = buttonsY + buttonsHeight }))
            << "GNOME keeps the buttons on the right";
        EXPECT_EQ(view->shownPageInsets(), expected);
        auto [x, y, width, height] = boundsInWindow(view->pagePane());
        EXPECT_EQ(x, expected.left);
        EXPECT_EQ(y, expected.top);
        // 1200 is the width given to show(). Insets of 250 on the left and 10 on the right, say,
        // would leave a card 940 wide.
        EXPECT_EQ(width, 1200 - expected.left - expected.right);
        EXPECT_EQ(view->showsGutterToggle(), row.gutterToggle);
        EXPECT_EQ(view->showsPeekEdge(), row.peekEdge);
    }
}

TEST_F(BrowserWindowTest, TheMainMenuOpensAtOnceBeforeItsPopoverIsMadeAndItIsMadeOnce)
{
    auto& titleBar = view->titleBar();
    int made = 0;
    titleBar.menuMade.connect([&](Gtk::Popover&) { ++made; });
    // g_menu_new() returns a reference of its own, which adopt() takes over without adding
    // another.
    auto model = GRef<GMenu>::adopt(g_menu_new());
    g_menu_append(model.get(), "Reopen Closed Tab", "win.reopen-closed-tab");

    // Opened in the same turn of the main loop as the window got its menu.
    titleBar.setMenuModel(G_MENU_MODEL(model.get()));
    EXPECT_TRUE(titleBar.menuButton().get_visible()) << "the button is there from the first frame";
    EXPECT_FALSE(titleBar.menuButton().get_popover());
    // Opening the menu cannot wait for the idle work, so the popover has to be made within this
    // call; the count shows that it was.
    titleBar.popupMenu();
    auto* popover = dynamic_cast<Gtk::PopoverMenu*>(titleBar.menuButton().get_popover());
    ASSERT_TRUE(popover);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(popover->get_menu_model()->gobj(), G_MENU_MODEL(model.get()));
    EXPECT_TRUE(runMainLoopUntil([&] { return popover->get_mapped(); }));
    // Gives the idle work its turn. If it did not notice the popover already made, the count would
    // reach 2 and the open menu would be replaced.
    settle();
    EXPECT_EQ(titleBar.menuButton().get_popover(), popover) << "the idle making finds it made";
    EXPECT_EQ(made, 1);
    popover->popdown();

    // Left alone, a new model's menu is made once the window is idle.
    auto other = GRef<GMenu>::adopt(g_menu_new());
    g_menu_append(other.get(), "Quit", "app.quit");
    titleBar.setMenuModel(G_MENU_MODEL(other.get()));
    // The new model also drops the old popover at once, so a menu made for the earlier model
    // cannot be opened by mistake.
    EXPECT_FALSE(titleBar.menuButton().get_popover());
    EXPECT_TRUE(runMainLoopUntil([&] { return titleBar.menuButton().get_popover() != nullptr; }));
    EXPECT_EQ(made, 2);
    EXPECT_FALSE(titleBar.menuButton().get_popover()->get_visible());
}

TEST_F(BrowserWindowTest, AHiddenSidebarSlidesOutOfTheWindow)
{
    window->withAnimation(SharedAnimations::quickSpring, [&] { window->toggleSidebar(); });
    // The target is where the slide ends, -304, so it can be checked without waiting for the
    // animation. A frame that cannot be a target takes no clicks, even while still partly in view.
    EXPECT_EQ(view->sidebarFrame().targetOffset(), -(244 + 60));
    EXPECT_FALSE(view->sidebarFrame().get_can_target());
}

TEST_F(BrowserWindowTest, TheWindowWideKeysToggleTheSidebarAndStepThroughTabs)
{
    auto tabs = looseTabs(space, { "a.example", "b.example" });
    window->select(tabs[0]);
    auto& keys = *view->keyMonitors();
    // The arguments are the key's symbol, its hardware code and the modifiers held. Each press is
    // followed by a release of the same code, as from a real keyboard.
    EXPECT_TRUE(keys.handleKeyPress(GDK_KEY_s, 39, GDK_CONTROL_MASK));
    keys.handleKeyRelease(39);
    EXPECT_TRUE(window->isSidebarHidden.get());
    EXPECT_TRUE(keys.handleKeyPress(GDK_KEY_Down, 116, GdkModifierType(GDK_CONTROL_MASK | GDK_ALT_MASK)));
    keys.handleKeyRelease(116);
    EXPECT_EQ(window->selectedEntryID.get(), std::optional(tabs[1]->id()));
}

TEST_F(BrowserWindowTest, EscapeClosesTheLibraryUnlessItsSearchFieldHoldsTheKey)
{
    // The result tells whether Escape was used up; false lets the key go on to the focused widget.
    EXPECT_FALSE(view->handleEscape(EscapeFocus {})) << "nothing to do: the key goes on";
    window->setLibrary(LibrarySection::history);
    settle();
    EXPECT_TRUE(view->showsLibraryScrim());
    // With the focus in the Library's search field the key is left to the field, and the Library
    // stays open.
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
    // The wording is checked first through static functions, without a dialog: no space gives the
    // general title, and one tab gives the singular sentence.
    EXPECT_EQ(BrowserWindow::deleteSpaceTitle(nullptr), "Delete Space?");
    EXPECT_EQ(BrowserWindow::deleteSpaceMessage(1),
        "Its tab closes and its folders are removed. Reopen Closed Tab brings back the most recent ones.");
    EXPECT_EQ(BrowserWindow::deleteSpaceMessage(3),
        "Its 3 tabs close and its folders are removed. Reopen Closed Tab brings back the most recent ones.");

    auto doomed = addSpace("Errands");
    looseTabs(doomed->id(), { "a.example", "b.example", "c.example" });
    window->requestDeleteCurrentSpace(doomed);
    // The dialog has to be there as soon as the request is made; no main loop turn runs in
    // between.
    ASSERT_TRUE(view->deleteSpaceDialog());
    auto* dialog = ADW_MESSAGE_DIALOG(view->deleteSpaceDialog());
    EXPECT_STREQ(adw_message_dialog_get_heading(dialog), "Delete \u201CErrands\u201D?");
    EXPECT_STREQ(adw_message_dialog_get_body(dialog),
        "Its 3 tabs close and its folders are removed. Reopen Closed Tab brings back the most recent ones.");

    // Answers as a click on that button would. Cancelling must also clear the pending space, so
    // that the same request can be made again below.
    adw_message_dialog_response(dialog, "cancel");
    EXPECT_FALSE(window->spacePendingDeletion.get());
    EXPECT_TRUE(store->hasSpace(*doomed));

    window->requestDeleteCurrentSpace(doomed);
    // Asked for again, since the first dialog has been answered and its pointer must not be
    // reused.
    ASSERT_TRUE(view->deleteSpaceDialog());
    adw_message_dialog_response(ADW_MESSAGE_DIALOG(view->deleteSpaceDialog()), "delete");
    EXPECT_FALSE(store->hasSpace(*doomed));
    EXPECT_FALSE(view->deleteSpaceDialog());
}

TEST_F(BrowserWindowTest, AWindowIsBuiltInOneTurnOfTheMainLoopAndShownInTheNext)
{
    auto* application = gtk_application_new("com.tavro.tests.window-root", G_APPLICATION_NON_UNIQUE);
    // Registering runs the application's startup, which has to come before windows are added to
    // it.
    ASSERT_TRUE(g_application_register(G_APPLICATION(application), nullptr, nullptr));
    auto windowsBefore = registry->windows().size();

    auto* root = BrowserWindowRoot::open(application, registry, FaviconStore::inMemory(), {});
    auto* toplevel = GTK_WIDGET(root->toplevel());
    EXPECT_EQ(registry->windows().size(), windowsBefore + 1) << "its state is there at once";
    EXPECT_TRUE(gtk_widget_is_ancestor(GTK_WIDGET(root->view().gobj()), toplevel)) << "built at once";
    // Still hidden, because presenting is left to a later turn of the loop; isPresentPending()
    // reports that gap.
    EXPECT_FALSE(gtk_widget_get_visible(toplevel));
    EXPECT_TRUE(root->isPresentPending());
    EXPECT_TRUE(runMainLoopUntil([&] { return gtk_widget_get_mapped(toplevel); }));
    EXPECT_FALSE(root->isPresentPending());

    // A window closed before its turn came is never shown.
    auto* closed = BrowserWindowRoot::open(application, registry, FaviconStore::inMemory(), {});
    // Destroyed before the loop has run, so the queued presentation must find its window gone and
    // do nothing.
    gtk_window_destroy(closed->toplevel());
    EXPECT_TRUE(runQueuedWork());
    GList* windows = gtk_application_get_windows(application);
    // Only the first window may be left in the application's list.
    EXPECT_EQ(g_list_length(windows), 1u);
    EXPECT_EQ(windows ? windows->data : nullptr, root->toplevel());

    gtk_window_destroy(root->toplevel());
    settle();
    g_object_unref(application);
}

namespace {

// Weak references to a toplevel and every widget under it, to see each go.
class WidgetsWatch {
public:
    explicit WidgetsWatch(GtkWidget* top) { watch(top); }
    // A weak reference has to be cleared before its memory is freed, or the object would later
    // write to it when it goes.
    ~WidgetsWatch()
    {
        for (auto& ref : refs_)
            g_weak_ref_clear(ref.get());
    }
    size_t count() const { return refs_.size(); }
    // The number of watched widgets not yet finalised. Those added after construction are not
    // watched, so the count can only fall.
    size_t alive() const
    {
        size_t alive = 0;
        for (auto& ref : refs_) {
            if (auto* object = g_weak_ref_get(ref.get())) {
                ++alive;
                // g_weak_ref_get() returns a strong reference; keeping it would hold alive the
                // very widget being watched.
                g_object_unref(object);
            }
        }
        return alive;
    }

private:
    void watch(GtkWidget* widget)
    {
        // Allocated one by one because the object remembers the address of its weak reference,
        // which must not move when the vector grows.
        refs_.push_back(std::make_unique<GWeakRef>());
        g_weak_ref_init(refs_.back().get(), widget);
        // Goes through all descendants, including the inner parts of composite widgets, so a leak
        // anywhere below the top shows up.
        for (auto* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
            watch(child);
    }
    std::vector<std::unique_ptr<GWeakRef>> refs_;
};

// A window over a space of a hundred and twenty tabs, more than a list lets
// go of at once, shown beside another.
class ClosingWindowTest : public BrowserWindowTest {
protected:
    GtkApplication* application = nullptr;
    // Neither pointer owns its window. A test that closes one sets the pointer to null, as the
    // root goes with the window.
    BrowserWindowRoot* closing = nullptr;
    BrowserWindowRoot* kept = nullptr;

    void SetUp() override
    {
        BrowserWindowTest::SetUp();
        if (IsSkipped())
            return;
        // Gives each test in this process an application id of its own.
        static int made = 0;
        auto id = "com.tavro.tests.window-closing" + std::to_string(++made);
        application = gtk_application_new(id.c_str(), G_APPLICATION_NON_UNIQUE);
        ASSERT_TRUE(g_application_register(G_APPLICATION(application), nullptr, nullptr));
        // Opened before the windows, so that both build their lists over all 120 tabs.
        for (int i = 0; i < 120; ++i)
            store->openNewTab(url(("https://tab" + std::to_string(i) + ".example/").c_str()), space);
        closing = BrowserWindowRoot::open(application, registry, FaviconStore::inMemory(), {});
        kept = BrowserWindowRoot::open(application, registry, FaviconStore::inMemory(), {});
        ASSERT_TRUE(runMainLoopUntil([&] {
            return gtk_widget_get_mapped(GTK_WIDGET(closing->toplevel())) && gtk_widget_get_mapped(GTK_WIDGET(kept->toplevel()));
        }));
        settle();
    }

    void TearDown() override
    {
        // The order matters: first finish windows half taken apart, then destroy the one left,
        // then free the rows its lists let go, and only then release the application.
        BrowserWindowRoot::finishClosing();
        if (kept)
            gtk_window_destroy(kept->toplevel());
        KeyedList::freeRowsLetGo();
        settle();
        if (application)
            g_object_unref(application);
        BrowserWindowTest::TearDown();
    }

    // Compares by identity: the registry must hold this very state, not one like it.
    bool isListed(const std::shared_ptr<WindowState>& state) const
    {
        auto& windows = registry->windows();
        return std::find(windows.begin(), windows.end(), state) != windows.end();
    }
};

} // namespace

TEST_F(ClosingWindowTest, AClosedWindowLeavesTheScreenAtOnceAndEverythingItHeldGoesInLaterTurns)
{
    auto* toplevel = GTK_WIDGET(closing->toplevel());
    WidgetsWatch widgets(toplevel);
    // More than 360 widgets, that is over three for each of the 120 tabs, shows that the rows
    // really exist and there is something to take apart slowly.
    ASSERT_GT(widgets.count(), 120u * 3) << "its rows are made";
    // Weak, since a strong pointer here would itself keep the state alive and the wait below would
    // never end.
    std::weak_ptr<WindowState> state = closing->window();
    auto keptRows = withClass(kept->view(), "tab-row").size();

    gtk_window_close(closing->toplevel());
    EXPECT_FALSE(gtk_widget_get_visible(toplevel));
    EXPECT_FALSE(gtk_widget_get_mapped(toplevel));
    EXPECT_FALSE(g_list_find(gtk_application_get_windows(application), toplevel)) << "no longer one of the program's windows";
    EXPECT_FALSE(isListed(state.lock()));
    // The window is off the screen and off both lists, yet every widget is still alive: the
    // closing turn stays short however many rows there are.
    EXPECT_EQ(widgets.alive(), widgets.count()) << "nothing is taken apart in the turn that closed it";

    // A window opened while the closed one is taken apart is whole.
    auto* opened = BrowserWindowRoot::open(application, registry, FaviconStore::inMemory(), {});
    auto* openedTop = GTK_WIDGET(opened->toplevel());
    // The root goes while the loop runs below, so the pointer is dropped first.
    closing = nullptr;
    // Waits for the widgets and the state together, as either could be kept alive by something the
    // other does not hold.
    EXPECT_TRUE(runMainLoopUntil([&] { return widgets.alive() == 0 && state.expired(); }))
        << widgets.alive() << " of " << widgets.count() << " widgets left";
    EXPECT_TRUE(runMainLoopUntil([&] { return gtk_widget_get_mapped(openedTop); }));
    for (auto* root : { kept, opened }) {
        EXPECT_TRUE(gtk_widget_get_mapped(GTK_WIDGET(root->toplevel())));
        EXPECT_TRUE(isListed(root->window()));
    }
    // At least as many, not exactly, because the list may make more rows while the loop runs.
    EXPECT_GE(withClass(kept->view(), "tab-row").size(), keptRows) << "the window left keeps its rows";
    EXPECT_FALSE(withClass(opened->view(), "tab-row").empty());
    gtk_window_destroy(opened->toplevel());
}

TEST_F(ClosingWindowTest, QuittingWhileAClosedWindowIsTakenApartFreesAllItHeldAtOnce)
{
    auto* toplevel = GTK_WIDGET(closing->toplevel());
    WidgetsWatch widgets(toplevel);
    std::weak_ptr<WindowState> state = closing->window();
    gtk_window_close(closing->toplevel());
    closing = nullptr;
    // A few pieces run, as many as a quit may find done.
    for (int i = 0; i < 3; ++i)
        g_main_context_iteration(nullptr, false);

    // Held a moment longer by someone else, as a pending task may, it goes
    // when they let go.
    g_object_ref(toplevel);
    BrowserWindowRoot::finishClosing();
    g_object_unref(toplevel);
    // Rows that the lists set aside would otherwise wait for later turns of the loop, and a
    // program that is quitting has none.
    KeyedList::freeRowsLetGo();
    EXPECT_EQ(widgets.alive(), 0u);
    EXPECT_TRUE(state.expired());
    // Finishing the closed window at once must not touch the one still open.
    EXPECT_TRUE(gtk_widget_get_mapped(GTK_WIDGET(kept->toplevel())));
}

TEST_F(BrowserWindowTest, ClosingTheWindowTakesItOffTheRegistry)
{
    ASSERT_EQ(registry->windows().size(), 1u);
    // Closing goes through the window's chrome, and the state is closed and off the registry when
    // the call returns, with no main loop turn needed.
    view->chrome()->closeRequested();
    EXPECT_TRUE(window->isClosed());
    EXPECT_TRUE(registry->windows().empty());
}

namespace {

// The tint classes a widget carries.
std::vector<std::string> tintsOf(GtkWidget* widget)
{
    std::vector<std::string> tints;
    // The array is newly allocated and ends in null; the names are copied out before it is freed.
    char** classes = gtk_widget_get_css_classes(widget);
    for (char** name = classes; *name; ++name)
        if (std::string_view(*name).starts_with("tint-"))
            tints.emplace_back(*name);
    g_strfreev(classes);
    return tints;
}

GdkRGBA colourOf(GtkWidget* widget)
{
    GdkRGBA colour {};
    // Reading the computed colour goes through GTK's deprecated style context, so the warning is
    // silenced for this one call.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_style_context_get_color(gtk_widget_get_style_context(widget), &colour);
    G_GNUC_END_IGNORE_DEPRECATIONS
    return colour;
}

} // namespace

TEST_F(BrowserWindowTest, EachPageWearsItsSpacesTintAndTheWindowsTintStaysOffThePagesAncestors)
{
    auto teal = store->createSpace("Teal", SpaceTheme::fromText("teal"), "book");
    auto rose = store->createSpace("Rose", SpaceTheme::fromText("rose"), "star");
    auto switchTo = [&](const Uuid& id) {
        window->switchToSpace(id, false);
        settle();
    };
    // Visiting each new space gets its page built. With the fixture's own space that makes three,
    // and the window is left on rose.
    switchTo(teal->id());
    switchTo(rose->id());
    auto pages = withClass(*view, "space-page");
    ASSERT_EQ(pages.size(), 3u) << "every space's page is built";

    auto libraryTint = withClass(*view, "library-tint");
    ASSERT_FALSE(libraryTint.empty());
    // Tinted marks in the parts before the pages: the page card under the
    // sidebar and the sidebar's header above the pager.
    auto pageArea = withClass(*view, "page-area"), header = withClass(*view, "sidebar-header");
    ASSERT_EQ(pageArea.size(), 1u);
    ASSERT_EQ(header.size(), 1u);
    // These labels live on the stack, so they have to be taken out of their parents before the
    // test ends.
    Gtk::Label inPageArea, inHeader;
    for (auto* mark : { &inPageArea, &inHeader })
        mark->add_css_class("library-tint");
    gtk_overlay_add_overlay(GTK_OVERLAY(pageArea.front()), GTK_WIDGET(inPageArea.gobj()));
    gtk_box_append(GTK_BOX(header.front()), GTK_WIDGET(inHeader.gobj()));
    // Takes the expected colour from a symbol that wears the space's accent, so no colour values
    // are written down here. If there is none, the failure is recorded and an empty colour
    // returned.
    auto accent = [&](const char* colour) {
        auto symbols = withClass(*view, ("space-accent-" + std::string(colour)).c_str());
        EXPECT_FALSE(symbols.empty()) << colour;
        return symbols.empty() ? GdkRGBA {} : colourOf(symbols.front());
    };
    auto expectTint = [&](const char* colour, const char* step) {
        SCOPED_TRACE(step);
        for (auto* page : pages) {
            auto* spacePage = dynamic_cast<SpacePage*>(Glib::wrap(page));
            ASSERT_TRUE(spacePage);
            // The current page follows the window's theme, which includes a preview; the others
            // follow the colour stored in their space. Previewing rose on teal, the teal page is
            // expected to carry tint-rose although its space is still teal.
            auto own = spacePage->space()->id() == window->currentSpaceID.get()
                ? window->currentTheme()
                : SpaceTheme::fromText(spacePage->space()->colorName());
            // The whole list is compared, so a tint left over from the theme before fails as well
            // as a missing one.
            EXPECT_EQ(tintsOf(page), std::vector<std::string> { "tint-" + std::string(own.colors.front().rawValue()) })
                << spacePage->space()->name();
            // A tint on an ancestor, or on a widget before an ancestor among
            // its siblings, would restyle every row of every page each time
            // the window's tint changes (the other pages' own tints stay).
            for (auto* above = gtk_widget_get_parent(page); above; above = gtk_widget_get_parent(above))
                EXPECT_TRUE(tintsOf(above).empty()) << G_OBJECT_TYPE_NAME(above) << " carries a tint";
            // Starts at the page itself, so the pages before it are passed over too; they may
            // carry their own tints, and no other earlier sibling may carry any.
            for (auto* within = page; within; within = gtk_widget_get_parent(within))
                for (auto* before = gtk_widget_get_prev_sibling(within); before; before = gtk_widget_get_prev_sibling(before))
                    EXPECT_TRUE(tintsOf(before).empty() || gtk_widget_has_css_class(before, "space-page"))
                        << G_OBJECT_TYPE_NAME(before) << " before " << G_OBJECT_TYPE_NAME(within) << " carries a tint";
        }
        // What takes the window's tint outside the pages still does.
        auto wanted = accent(colour);
        // Compared by computed colour rather than by class, since these marks take the tint from
        // elsewhere and carry no tint class themselves.
        for (auto [mark, where] : { std::pair { libraryTint.front(), "the Library button" },
                 { GTK_WIDGET(inPageArea.gobj()), "the page card" }, { GTK_WIDGET(inHeader.gobj()), "the sidebar's header" } }) {
            auto shown = colourOf(mark);
            EXPECT_TRUE(gdk_rgba_equal(&shown, &wanted)) << where << "'s tint";
        }
    };
    expectTint("rose", "on the third space");
    switchTo(teal->id());
    expectTint("teal", "back on the second");

    // A previewed theme tints the window and the current page alone.
    window->setThemePreview(ThemePreview { teal->id(), SpaceTheme::fromText("rose") });
    settle();
    expectTint("rose", "previewing rose on the second");
    // Ending the preview must restore the space's own theme, which the preview never stored.
    window->setThemePreview(std::nullopt);
    settle();
    expectTint("teal", "after the preview");
    gtk_overlay_remove_overlay(GTK_OVERLAY(pageArea.front()), GTK_WIDGET(inPageArea.gobj()));
    gtk_box_remove(GTK_BOX(header.front()), GTK_WIDGET(inHeader.gobj()));
}

TEST_F(BrowserWindowTest, TheActiveWindowIsTheLastKeyWindow)
{
    // On the shared display any other test's window may take the focus.
    TAVRO_ON_PRIVATE_DISPLAY();
    auto other = openWindow();
    auto* otherView = Gtk::make_managed<BrowserWindow>(other, FaviconStore::inMemory());
    auto& otherToplevel = show(*otherView, 800, 600);
    otherView->attach(otherToplevel.gobj());
    // Focus depends on the display, so its absence skips the test instead of failing it.
    if (!runMainLoopUntil([&] { return gtk_window_is_active(otherToplevel.gobj()); }))
        GTEST_SKIP() << "nothing gives the windows the focus on this display";
    // Waited for separately, because the registry may hear of the change later than GTK reports
    // it.
    EXPECT_TRUE(runMainLoopUntil([&] { return registry->lastKeyWindow() == other; }));
    toplevel->present();
    EXPECT_TRUE(runMainLoopUntil([&] { return registry->lastKeyWindow() == window; }));
    // TearDown detaches only the fixture's own view, so this one has to be detached here, while
    // its toplevel still exists.
    otherView->detach();
}
