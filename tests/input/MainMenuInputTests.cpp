// The main menu of a whole browser window under real input through the X
// server (xdotool): F10 opens it and a click on New Tab opens the command bar
// for a new tab, as Ctrl+T does; a click on the title strip's menu button
// opens it too, and Reopen Closed Tab brings the closed tab back; Show History
// opens the Library; Back is disabled on a fresh tab, and the answers to a
// held move are there only while one is held.
#include "../browser/UiFixture.h"

#include "app/MainMenu.h"
#include "app/WindowActions.h"
#include "browser/BrowserWindow.h"
#include "browser/TitleBarArea.h"
#include "engine/PageSession.h"
#include "engine/PageSessionTesting.h"
#include "favicon/FaviconStore.h"
#include "store/SidebarEntry.h"
#include "support/PrivateDisplay.h"
#include "support/RealInput.h"

#include <gdk/x11/gdkx.h>
#include <glibmm/main.h>

using namespace tavro;
using namespace tavro::testing;
using namespace std::chrono_literals;

namespace {

class MainMenuInputTest : public UiFixture {
protected:
    std::shared_ptr<WindowState> window;
    BrowserWindow* view = nullptr;
    Gtk::Window* toplevel = nullptr;
    GtkApplication* application = nullptr;
    GSimpleActionGroup* group = nullptr;
    std::unique_ptr<WindowActions> actions;
    std::unique_ptr<MainMenu> menu;

    void SetUp() override
    {
        UiFixture::SetUp();
        if (IsSkipped())
            return;
        if (!realInputAvailable() || !GDK_IS_X11_DISPLAY(gdk_display_get_default()))
            GTEST_SKIP() << "needs an X display and xdotool";
    }

    // The window as the program makes it: its keys from the application,
    // its actions and its main menu.
    void openBrowserWindow()
    {
        runWhileLooping("xdotool mousemove 5 5");
        window = openWindow();
        view = Gtk::make_managed<BrowserWindow>(window, FaviconStore::inMemory());
        toplevel = &show(*view, 1200, 760);
        view->attach(toplevel->gobj());
        application = gtk_application_new("com.tavro.tests.main-menu", G_APPLICATION_NON_UNIQUE);
        ASSERT_TRUE(g_application_register(G_APPLICATION(application), nullptr, nullptr));
        WindowActions::setAccelerators(application);
        gtk_window_set_application(toplevel->gobj(), application);
        group = g_simple_action_group_new();
        gtk_widget_insert_action_group(GTK_WIDGET(toplevel->gobj()), "win", G_ACTION_GROUP(group));
        actions = std::make_unique<WindowActions>(G_ACTION_MAP(group), window, [] {});
        menu = std::make_unique<MainMenu>(window, *actions);
        menu->attach(view->titleBar(), *actions);
        runWhileLooping("xdotool windowfocus --sync " + std::to_string(xid()));
        settle();
    }

    void TearDown() override
    {
        if (view) {
            popover().set_visible(false);
            gtk_widget_insert_action_group(GTK_WIDGET(toplevel->gobj()), "win", nullptr);
            gtk_window_set_application(toplevel->gobj(), nullptr);
            view->detach();
        }
        menu.reset();
        actions.reset();
        if (group)
            g_object_unref(group);
        if (application)
            g_object_unref(application);
        UiFixture::TearDown();
    }

    unsigned long xid() const
    {
        return gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(toplevel->gobj())));
    }

    Gtk::Popover& popover() { return *view->titleBar().menuButton().get_popover(); }

    // The centre of a widget of the window or of a popover of it, in the
    // coordinates of the window's X surface.
    std::pair<int, int> centreOf(Gtk::Widget& widget)
    {
        return surfaceCentre(widget.gobj());
    }

    void clickAt(std::pair<int, int> point)
    {
        for (int dx : { -4, 0 }) {
            runWhileLooping("xdotool mousemove --window " + std::to_string(xid()) + " " + std::to_string(point.first + dx)
                + " " + std::to_string(point.second));
            settle();
        }
        runWhileLooping("xdotool click 1");
        settle();
    }

    void pressKey(const std::string& key)
    {
        runWhileLooping("xdotool key --clearmodifiers " + key);
        settle();
    }

    void settle()
    {
        gdk_display_sync(gdk_display_get_default());
        bool turned = false;
        Glib::signal_idle().connect_once([&] { turned = true; }, Glib::PRIORITY_LOW);
        ASSERT_TRUE(runMainLoopUntil([&] { return turned; }, 60s));
    }

    // The menu's item with the label, once the menu shows it and lets it be
    // chosen.
    static Gtk::Widget* itemLabelled(Gtk::Widget& root, const std::string& label, bool enabledOnly = true)
    {
        for (auto* child = root.get_first_child(); child; child = child->get_next_sibling()) {
            // The menu's item buttons carry their label as "text".
            if (g_object_class_find_property(G_OBJECT_GET_CLASS(child->gobj()), "text")) {
                char* text = nullptr;
                g_object_get(child->gobj(), "text", &text, nullptr);
                bool matches = text && label == text;
                g_free(text);
                if (matches && child->get_mapped() && (!enabledOnly || child->is_sensitive()))
                    return child;
            }
            if (auto* found = itemLabelled(*child, label, enabledOnly))
                return found;
        }
        return nullptr;
    }

    void choose(const std::string& label)
    {
        Gtk::Widget* item = nullptr;
        ASSERT_TRUE(runMainLoopUntil([&] { return (item = itemLabelled(popover(), label)) != nullptr; }, 60s))
            << label << " is shown and enabled";
        clickAt(centreOf(*item));
    }
};

} // namespace

TEST_F(MainMenuInputTest, F10AndTheMenuButtonOpenTheMenuAndItsItemsDoWhatTheirKeysDo)
{
    TAVRO_ON_PRIVATE_DISPLAY();
    auto tabs = looseTabs(space, { "a.example", "b.example" });
    openBrowserWindow();
    window->select(tabs[1]);
    settle();

    pressKey("F10");
    ASSERT_TRUE(runMainLoopUntil([&] { return popover().get_mapped(); }, 60s)) << "F10 opens the menu";
    choose("New Tab");
    EXPECT_TRUE(runMainLoopUntil([&] { return window->commandBar.get() == CommandBarMode::newTab; }, 60s));
    EXPECT_TRUE(runMainLoopUntil([&] { return !popover().get_visible(); }, 60s)) << "choosing closes the menu";
    window->dismissCommandBar();

    window->closeSelectedEntry(true);
    ASSERT_FALSE(store->hasEntry(*tabs[1]));
    settle();
    clickAt(centreOf(view->titleBar().menuButton()));
    ASSERT_TRUE(runMainLoopUntil([&] { return popover().get_mapped(); }, 60s)) << "the button opens the menu";
    choose("Reopen Closed Tab");
    EXPECT_TRUE(runMainLoopUntil([&] {
        auto selected = window->selectedEntry();
        return selected && store->tab(*selected)->url() == url("https://b.example/");
    }, 60s));
    ASSERT_TRUE(runMainLoopUntil([&] { return !popover().get_visible(); }, 60s));

    // A fresh tab cannot go back: Back is shown, disabled; the held-move
    // items are absent while no move is held.
    pressKey("F10");
    ASSERT_TRUE(runMainLoopUntil([&] { return popover().get_mapped(); }, 60s));
    Gtk::Widget* back = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] { return (back = itemLabelled(popover(), "Back", false)) != nullptr; }, 60s));
    EXPECT_FALSE(back->is_sensitive());
    EXPECT_EQ(itemLabelled(popover(), "Stay on This Page", false), nullptr);
    choose("Show History");
    EXPECT_TRUE(runMainLoopUntil([&] { return window->library.get() == LibrarySection::history; }, 60s))
        << "Show History opens the Library as Ctrl+Y does";
    ASSERT_TRUE(runMainLoopUntil([&] { return !popover().get_visible(); }, 60s));
    window->closeLibrary();

    // While a move is held, its two answers are there and enabled.
    auto session = pages->session(*window->selectedEntry());
    PageSessionTesting::set(session->pageNotes,
        PageNotes { .heldMove = HeldMove { Uuid::random(), url("https://elsewhere.example/") } });
    settle();
    clickAt(centreOf(view->titleBar().menuButton()));
    ASSERT_TRUE(runMainLoopUntil([&] { return popover().get_mapped(); }, 60s));
    EXPECT_TRUE(runMainLoopUntil([&] { return itemLabelled(popover(), "Stay on This Page") != nullptr; }, 60s));
    EXPECT_TRUE(runMainLoopUntil([&] { return itemLabelled(popover(), "Follow Redirect") != nullptr; }, 60s));
}
