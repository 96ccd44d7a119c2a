// The sidebar's views in a window of their own under real input through the
// X server (xdotool): the window, its X id and the points xdotool aims at.
#pragma once

#include "../sidebar/SidebarFixture.h"

#include "support/RealInput.h"

#include <gdk/x11/gdkx.h>

#include <optional>
#include <string>
#include <utility>

namespace tavro::testing {

class SidebarInputFixture : public SidebarFixture {
protected:
    void SetUp() override
    {
        SidebarFixture::SetUp();
        if (IsSkipped())
            return;
        if (!GDK_IS_X11_DISPLAY(gdk_display_get_default()) || !g_find_program_in_path("xdotool"))
            GTEST_SKIP() << "needs an X display and xdotool";
    }

    void TearDown() override { shown.reset(); }

    std::optional<ShownWindow> shown;

    // Shows the view in a window that has the keyboard, the pointer resting
    // away from where the window appears.
    void showFocused(Gtk::Widget& view, int width, int height)
    {
        runWhileLooping("xdotool mousemove 1000 700");
        shown.emplace(show(view, width, height));
        runWhileLooping("xdotool windowfocus --sync " + std::to_string(xid()));
    }

    unsigned long xid() const
    {
        return gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(shown->window->gobj())));
    }

    // A point of a widget, in the window or in a popover of it, in the
    // coordinates of the window's X surface.
    std::pair<int, int> pointOf(Gtk::Widget& widget, double x, double y) { return surfacePoint(widget.gobj(), x, y); }
    std::pair<int, int> centreOf(Gtk::Widget& widget) { return surfaceCentre(widget.gobj()); }
};

} // namespace tavro::testing
