// Real keys and pointer moves for the command bar's input tests: a window
// holding the command bar layer over a window state, and xdotool sending X
// input to it through the X server, as a person's keyboard and mouse would.
#pragma once

#include "commandbar/CommandBarWidgetTesting.h"

#include "commandbar/CommandBarModel.h"
#include "commandbar/CommandBarPanel.h"
#include "commandbar/CommandBarView.h"
#include "favicon/FaviconStore.h"
#include "store/HistoryEntry.h"
#include "support/MainLoop.h"
#include "support/RealInput.h"
#include "window/WindowFixture.h"

#include <gdk/x11/gdkx.h>
#include <gtkmm/overlay.h>
#include <gtkmm/window.h>
#include <gtest/gtest.h>

#include <string>
#include <glibmm/main.h>

namespace tavro::testing {

class CommandBarInputFixture : public WindowFixture {
protected:
    void SetUp() override
    {
        if (!prepareWidgets() || !GDK_IS_X11_DISPLAY(gdk_display_get_default()))
            GTEST_SKIP() << "needs an X display";
        // The input method every desktop has: Ctrl+Shift+U starts composing
        // a character by its code.
        g_object_set(gtk_settings_get_default(), "gtk-im-module", "gtk-im-context-simple", nullptr);
    }

    void TearDown() override
    {
        view.reset();
        if (frame)
            frame->destroy();
        frame.reset();
    }

    std::shared_ptr<WindowState> window = openWindow();
    std::unique_ptr<Gtk::Window> frame;
    std::unique_ptr<CommandBarView> view;

    void visit(const char* address, const char* title)
    {
        store->modelContext()->insert(std::make_shared<HistoryEntry>(url(address), title, clock - std::chrono::hours(1)));
    }

    // Shows the layer in a window and gives that window the keyboard.
    void show()
    {
        frame = std::make_unique<Gtk::Window>();
        frame->set_default_size(900, 600);
        view = std::make_unique<CommandBarView>(window, FaviconStore::inMemory());
        frame->set_child(*view);
        frame->present();
        ASSERT_TRUE(runMainLoopUntil([&] { return frame->get_mapped() && frame->get_width() > 0; }));
        runWhileLooping("xdotool windowfocus --sync " + std::to_string(xid()));
        ASSERT_TRUE(runMainLoopUntil([&] { return frame->is_active(); }));
    }

    void openBar()
    {
        window->openCommandBar(CommandBarMode::newTab);
        ASSERT_TRUE(view->panel());
        ASSERT_TRUE(runMainLoopUntil([&] { return frame->get_focus() == &field(); }));
        // The field's own focus step (on an idle turn) comes before any key.
        settle();
    }

    CommandBarModel& model() { return *view->model(); }
    CommandBarField& field() { return view->panel()->field(); }

    unsigned long xid() const
    {
        return gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(frame->gobj())));
    }

    // Sends keys and waits until the window has handled them.
    void keys(const std::string& names, std::function<bool()> handled)
    {
        runWhileLooping("xdotool key --delay 30 " + names);
        EXPECT_TRUE(runMainLoopUntil(std::move(handled))) << names;
    }
    void type(const std::string& text, std::function<bool()> handled)
    {
        runWhileLooping("xdotool type --delay 30 '" + text + "'");
        EXPECT_TRUE(runMainLoopUntil(std::move(handled))) << text;
    }

    // Lets everything the X server has delivered be handled: a round trip
    // through the server, then the main loop until it is idle.
    void settle()
    {
        bool turned = false;
        Glib::signal_idle().connect_once([&] { turned = true; }, Glib::PRIORITY_LOW);
        ASSERT_TRUE(runMainLoopUntil([&] { return turned; }));
    }

    std::string text() { return field().get_text().raw(); }
    std::pair<int, int> selection()
    {
        int start = 0, end = 0;
        if (!field().get_selection_bounds(start, end))
            return { field().get_position(), field().get_position() };
        return { start, end };
    }
};

} // namespace tavro::testing
