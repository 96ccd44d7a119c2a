// A whole browser window with its main menu, as the program makes it, under
// real input through the X server (xdotool): the application's keys, the
// window's actions and menu, and helpers that open the menu's submenus and
// choose its items with the pointer.
#pragma once

#include "../browser/UiFixture.h"

#include "app/MainMenu.h"
#include "app/WindowActions.h"
#include "browser/BrowserWindow.h"
#include "browser/TitleBarArea.h"
#include "favicon/FaviconStore.h"
#include "support/PrivateDisplay.h"
#include "support/RealInput.h"

#include <gdk/x11/gdkx.h>
#include <glibmm/main.h>

#include <chrono>
#include <initializer_list>
#include <string>

namespace tavro::testing {

class MainMenuInputFixture : public UiFixture {
protected:
    std::shared_ptr<WindowState> window;
    BrowserWindow* view = nullptr;
    Gtk::Window* toplevel = nullptr;
    GtkApplication* application = nullptr;
    GSimpleActionGroup* group = nullptr;
    std::unique_ptr<WindowActions> actions;
    std::unique_ptr<MainMenu> menu;
    int windowKeys = 0; // key presses that reached the window
    int pressesSeen = 0; // button presses that reached the window or its menu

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
    void openBrowserWindow(int width = 1200, int height = 760)
    {
        runWhileLooping("xdotool mousemove 5 5");
        window = openWindow();
        view = Gtk::make_managed<BrowserWindow>(window, FaviconStore::inMemory());
        toplevel = &show(*view, width, height);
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
        auto* keys = gtk_event_controller_key_new();
        gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
        g_signal_connect(keys, "key-pressed", G_CALLBACK(+[](GtkEventControllerKey*, guint, guint, GdkModifierType, gpointer count) {
            ++*static_cast<int*>(count);
            return gboolean(FALSE);
        }), &windowKeys);
        gtk_widget_add_controller(GTK_WIDGET(toplevel->gobj()), keys);
        // The menu's popover is made once the window is idle.
        ASSERT_TRUE(runMainLoopUntil([&] { return view->titleBar().menuButton().get_popover() != nullptr; },
            std::chrono::seconds(60)));
        for (auto* native : { GTK_WIDGET(toplevel->gobj()), GTK_WIDGET(popover().gobj()) }) {
            auto* presses = gtk_event_controller_legacy_new();
            gtk_event_controller_set_propagation_phase(presses, GTK_PHASE_CAPTURE);
            g_signal_connect(presses, "event", G_CALLBACK(+[](GtkEventControllerLegacy*, GdkEvent* event, gpointer count) {
                if (gdk_event_get_event_type(event) == GDK_BUTTON_PRESS)
                    ++*static_cast<int*>(count);
                return gboolean(FALSE);
            }), &pressesSeen);
            gtk_widget_add_controller(native, presses);
        }
        runWhileLooping("xdotool windowfocus --sync " + std::to_string(xid()));
        // The X server gives the focus at once; the keys reach the window's
        // accelerators only once GTK has taken it in as well.
        ASSERT_TRUE(runMainLoopUntil([&] { return toplevel->is_active(); }, std::chrono::seconds(60))) << "the window has the keyboard";
        settleInput();
    }

    void TearDown() override
    {
        if (view) {
            if (view->titleBar().menuButton().get_popover())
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
    std::pair<int, int> centreOf(Gtk::Widget& widget) { return surfaceCentre(widget.gobj()); }

    void moveTo(std::pair<int, int> point)
    {
        runWhileLooping("xdotool mousemove --window " + std::to_string(xid()) + " " + std::to_string(point.first) + " "
            + std::to_string(point.second));
        settleInput();
    }

    // On the window or its menu. A click lost as a key can be (see
    // pressWindowKey) is made again.
    void clickAt(std::pair<int, int> point)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            int before = pressesSeen;
            moveTo({ point.first - 4, point.second });
            moveTo(point);
            runWhileLooping("xdotool click 1");
            settleInput();
            if (pressesSeen != before)
                return;
        }
        ADD_FAILURE() << "no click reached the window";
    }

    void pressKey(const std::string& key)
    {
        runWhileLooping("xdotool key --clearmodifiers " + key);
        settleInput();
    }

    // A key for the window itself, with no popover of it open. Under load the
    // X server now and then loses an event made up by xdotool: the window had the
    // X focus and was active, and no key event at all came in the minute that
    // followed. A key that has not reached the window once what the server
    // delivered has been handled is made again.
    void pressWindowKey(const std::string& key)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            int before = windowKeys;
            pressKey(key);
            if (windowKeys != before)
                return;
        }
        ADD_FAILURE() << key << " never reached the window";
    }

    void settleInput() { settleRealInput(); }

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
                if (matches && child->get_mapped() && (!enabledOnly || child->is_sensitive()) && isLaidOut(*child))
                    return child;
            }
            if (auto* found = itemLabelled(*child, label, enabledOnly))
                return found;
        }
        return nullptr;
    }

    // A widget mapped in a menu that has just shown may not have been laid
    // out yet: aimed at then, a click lands on the menu's corner, outside
    // the menu, which closes it.
    static bool isLaidOut(Gtk::Widget& widget)
    {
        graphene_rect_t bounds;
        auto* native = gtk_widget_get_native(widget.gobj());
        return native && widget.get_width() > 0 && widget.get_height() > 0
            && gtk_widget_compute_bounds(widget.gobj(), GTK_WIDGET(native), &bounds);
    }

    // The menu's pages slide in and out: an item is aimed at once none moves.
    bool pagesRest()
    {
        std::function<GtkWidget*(GtkWidget*)> stackIn = [&](GtkWidget* widget) -> GtkWidget* {
            if (GTK_IS_STACK(widget))
                return widget;
            for (auto* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
                if (auto* found = stackIn(child))
                    return found;
            return nullptr;
        };
        auto* stack = stackIn(GTK_WIDGET(popover().gobj()));
        return !stack || !gtk_stack_get_transition_running(GTK_STACK(stack));
    }

    // The item at the end of the path chosen with the pointer, through the
    // submenus before it: {"File", "New Tab"}.
    void choose(std::initializer_list<std::string> path)
    {
        for (const auto& label : path) {
            Gtk::Widget* item = nullptr;
            ASSERT_TRUE(runMainLoopUntil([&] { return pagesRest() && (item = itemLabelled(popover(), label)); },
                std::chrono::seconds(60)))
                << label << " is shown and enabled";
            clickAt(centreOf(*item));
        }
    }

    // Opens the submenu with the label and waits for its page to rest.
    void openSubmenu(const std::string& label)
    {
        ASSERT_NO_FATAL_FAILURE(choose({ label }));
        ASSERT_TRUE(runMainLoopUntil([&] { return pagesRest(); }, std::chrono::seconds(60)));
        settleInput();
    }
};

} // namespace tavro::testing
