// The space editor opened from the main menu of a whole browser window, under
// real input through the X server (xdotool): New Space… shows the editor and
// the space it creates becomes the window's current space; Edit Space… shows
// it over the title of the page on screen (not over a page beside it, out of
// the window), also when the hidden sidebar peeks in for it; and Escape closes
// it, after which the peeking sidebar hides again.
#include "MainMenuInputFixture.h"

#include "browser/SidebarFrame.h"
#include "sidebar/SpaceDraft.h"
#include "sidebar/SpaceEditor.h"
#include "sidebar/SpaceEditorPresenter.h"
#include "sidebar/SpacePage.h"
#include "sidebar/SpacePager.h"
#include "sidebar/SpaceTitleRow.h"

#include <functional>

using namespace tavro;
using namespace tavro::testing;
using namespace std::chrono_literals;

namespace {

class MainMenuSpaceEditorTest : public MainMenuInputFixture {
protected:
    SpaceEditor* editor() { return view->spaceEditor().editor(); }

    // The editor once it shows; none when it does not.
    SpaceEditor* openedEditor()
    {
        if (!runMainLoopUntil([&] { return editor() && editor()->get_mapped(); }, 60s))
            return nullptr;
        settleInput();
        return editor();
    }

    // A widget's box in the toplevel's coordinates.
    graphene_rect_t inWindow(Gtk::Widget& widget)
    {
        graphene_rect_t out = GRAPHENE_RECT_INIT(0, 0, 0, 0);
        EXPECT_TRUE(gtk_widget_compute_bounds(widget.gobj(), GTK_WIDGET(toplevel->gobj()), &out));
        return out;
    }

    // The editor's panel lies inside the window (its shadow may reach out),
    // and the popover points at the anchor.
    void expectInsideTheWindowPointingAt(SpaceEditor& shown, Gtk::Widget& anchor)
    {
        auto* surface = gtk_native_get_surface(GTK_NATIVE(shown.gobj()));
        ASSERT_TRUE(surface);
        double shadowX = 0, shadowY = 0;
        gtk_native_get_surface_transform(GTK_NATIVE(shown.gobj()), &shadowX, &shadowY);
        graphene_rect_t panel;
        ASSERT_TRUE(shown.get_child());
        ASSERT_TRUE(gtk_widget_compute_bounds(shown.get_child()->gobj(), GTK_WIDGET(shown.gobj()), &panel));
        double left = gdk_popup_get_position_x(GDK_POPUP(surface)) + shadowX + panel.origin.x;
        double top = gdk_popup_get_position_y(GDK_POPUP(surface)) + shadowY + panel.origin.y;
        EXPECT_GE(left, 0);
        EXPECT_GE(top, 0);
        EXPECT_LE(left + panel.size.width, toplevel->get_width());
        EXPECT_LE(top + panel.size.height, toplevel->get_height());

        Gdk::Rectangle pointing;
        ASSERT_TRUE(shown.get_pointing_to(pointing));
        ASSERT_TRUE(shown.get_parent());
        auto parent = inWindow(*shown.get_parent());
        auto target = inWindow(anchor);
        EXPECT_NEAR(parent.origin.x + pointing.get_x(), target.origin.x, 1);
        EXPECT_NEAR(parent.origin.y + pointing.get_y(), target.origin.y, 1);
        EXPECT_NEAR(pointing.get_width(), target.size.width, 2);
        EXPECT_NEAR(pointing.get_height(), target.size.height, 2);
    }

    SpacePager& pager()
    {
        SpacePager* found = nullptr;
        std::function<void(GtkWidget*)> walk = [&](GtkWidget* widget) {
            if (!found)
                found = dynamic_cast<SpacePager*>(Glib::wrap(widget));
            for (auto* child = gtk_widget_get_first_child(widget); child && !found; child = gtk_widget_get_next_sibling(child))
                walk(child);
        };
        walk(GTK_WIDGET(view->gobj()));
        EXPECT_TRUE(found);
        return *found;
    }

    Gtk::Widget& shownTitle()
    {
        auto* page = pager().builtPage(window->currentSpaceID.get());
        EXPECT_TRUE(page && page->titleRow());
        return *page->titleRow();
    }
};

} // namespace

TEST_F(MainMenuSpaceEditorTest, NewSpaceShowsTheEditorAndTheSpaceItCreatesBecomesCurrent)
{
    TAVRO_ON_PRIVATE_DISPLAY();
    openBrowserWindow();
    pressWindowKey("F10");
    ASSERT_TRUE(runMainLoopUntil([&] { return popover().get_mapped(); }, 60s));
    choose({ "File", "New Space…" });
    auto* shown = openedEditor();
    ASSERT_TRUE(shown) << "the editor shows";
    EXPECT_FALSE(shown->draft()->space()) << "an editor of a new space";

    runWhileLooping("xdotool type --delay 20 'Trips'");
    settleInput();
    ASSERT_TRUE(shown->confirmButton().get_sensitive());
    pressKey("Return");
    ASSERT_TRUE(runMainLoopUntil([&] { return !editor(); }, 60s)) << "Create closes the editor";
    ASSERT_EQ(store->spaces().size(), 2u);
    auto created = store->spaces().back();
    EXPECT_EQ(created->name(), "Trips");
    EXPECT_EQ(window->currentSpaceID.get(), created->id()) << "the window shows the new space";
    EXPECT_FALSE(window->isCreatingSpace.get());
    EXPECT_TRUE(runMainLoopUntil([&] {
        auto* page = pager().builtPage(created->id());
        return page && page->isOnScreen() && !pager().isSliding();
    }, 60s)) << "its page comes on screen";
}

// The window shows its second space: the first space's page stands beside it,
// out of the window, its title row laid out all the same. The space menu's
// Edit Space… and the main menu's both show the editor over the title on
// screen.
TEST_F(MainMenuSpaceEditorTest, EditSpaceShowsTheEditorInsideTheWindowOverTheTitleOnScreen)
{
    TAVRO_ON_PRIVATE_DISPLAY();
    addSpace("Second");
    addSpace("Third");
    openBrowserWindow();
    window->switchToSpace(store->spaces()[1]->id(), true);
    ASSERT_TRUE(runMainLoopUntil([&] { return !pager().isSliding() && pager().position() == 1; }, 60s));
    ASSERT_TRUE(pager().builtPage(store->spaces()[0]->id()));
    settleInput();

    for (const char* from : { "the space menu", "the main menu" }) {
        SCOPED_TRACE(from);
        if (from == std::string("the space menu")) {
            window->requestEditSpace(store->spaces()[1]->id());
        } else {
            pressWindowKey("F10");
            ASSERT_TRUE(runMainLoopUntil([&] { return popover().get_mapped(); }, 60s));
            choose({ "File", "Edit Space…" });
        }
        auto* shown = openedEditor();
        ASSERT_TRUE(shown) << "the editor shows";
        EXPECT_EQ(shown->draft()->space(), store->spaces()[1]);
        EXPECT_NO_FATAL_FAILURE(expectInsideTheWindowPointingAt(*shown, shownTitle()));

        pressKey("Escape");
        EXPECT_TRUE(runMainLoopUntil([&] { return !editor(); }, 60s)) << "Escape closes the editor";
        EXPECT_FALSE(window->spaceInEditor.get());
    }
    EXPECT_EQ(store->spaces()[1]->name(), "Second");
}

TEST_F(MainMenuSpaceEditorTest, EscapeClosesTheEditorAndTheSidebarThatPeekedForItHidesAgain)
{
    TAVRO_ON_PRIVATE_DISPLAY();
    openBrowserWindow();
    window->toggleSidebar();
    ASSERT_TRUE(window->isSidebarHidden.get());
    ASSERT_TRUE(runMainLoopUntil([&] { return view->sidebarFrame().offset() == view->sidebarFrame().targetOffset(); }, 60s));
    settleInput();

    pressWindowKey("F10");
    ASSERT_TRUE(runMainLoopUntil([&] { return popover().get_mapped(); }, 60s));
    choose({ "File", "Edit Space…" });
    EXPECT_TRUE(window->isSidebarPeeking.get()) << "the sidebar peeks in for the editor";
    auto* shown = openedEditor();
    ASSERT_TRUE(shown) << "the editor shows";
    EXPECT_NO_FATAL_FAILURE(expectInsideTheWindowPointingAt(*shown, shownTitle()));
    // The peek stays while the editor is open, wherever the pointer is.
    scheduler.fireAll();
    EXPECT_TRUE(window->isSidebarPeeking.get());

    pressKey("Escape");
    ASSERT_TRUE(runMainLoopUntil([&] { return !editor(); }, 60s)) << "Escape closes the editor";
    EXPECT_FALSE(window->spaceInEditor.get());
    EXPECT_FALSE(window->isPeekHeld());
    // The pointer rests on the menu's item, away from the sidebar.
    scheduler.fireAll();
    EXPECT_FALSE(window->isSidebarPeeking.get()) << "the peek ends";
}
