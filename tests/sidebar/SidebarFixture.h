// A window's state over a store in memory (asleep, so no web view is made)
// and the helpers the sidebar's widget tests share: a GTK window to show a
// view in, so that its springs run on a real frame clock, and waits for them.
#pragma once

#include "../window/WindowFixture.h"

#include "SidebarTestEnvironment.h"
#include "sidebar/KeyedList.h"
#include "support/MainLoop.h"

#include <gtkmm/window.h>

#include <memory>

namespace tavro::testing {

class SidebarFixture : public WindowFixture {
protected:
    void SetUp() override
    {
        if (!initialiseSidebarWidgetsOnce())
            GTEST_SKIP() << "no display";
    }

    std::shared_ptr<WindowState> window = openWindow();

    // A window holding a view; it gives the view back when it goes, so a
    // view declared before it outlives it.
    struct ShownWindow {
        std::unique_ptr<Gtk::Window> window;
        ShownWindow(ShownWindow&&) = default;
        explicit ShownWindow(std::unique_ptr<Gtk::Window> shown) : window(std::move(shown)) {}
        ~ShownWindow()
        {
            if (!window)
                return;
            window->unset_child();
            window->destroy();
        }
        Gtk::Window* operator->() const { return window.get(); }
    };

    // A window holding `content` at the sidebar's size, mapped and laid out.
    ShownWindow show(Gtk::Widget& content, int width = 260, int height = 640)
    {
        auto shown = std::make_unique<Gtk::Window>();
        shown->set_default_size(width, height);
        shown->set_child(content);
        shown->present();
        EXPECT_TRUE(runMainLoopUntil([&] { return content.get_mapped() && content.get_height() > 0; },
            std::chrono::seconds(60)));
        return ShownWindow(std::move(shown));
    }

    // What a click on a button does, without a pointer.
    static void click(Gtk::Widget& button) { g_signal_emit_by_name(button.gobj(), "clicked"); }
    // Return in a text field.
    static void pressReturn(Gtk::Widget& field) { g_signal_emit_by_name(field.gobj(), "activate"); }

    // Lets the main loop run until `done` holds (springs end, idles run), for
    // as long as a busy machine may need.
    static bool waitFor(std::function<bool()> done)
    {
        return runMainLoopUntil(std::move(done), std::chrono::seconds(60));
    }

    // Lets every pending idle run, and every shown window lay itself out and
    // paint once.
    static void turnMainLoop() { EXPECT_TRUE(settleWindows()); }
};

} // namespace tavro::testing
