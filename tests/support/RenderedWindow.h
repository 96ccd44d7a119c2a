// A render of a whole window read back into memory, for tests that look at
// what is drawn: the colour at a point of the window or of a widget in it.
#pragma once

#include <gtkmm/popover.h>
#include <gtkmm/window.h>

#include <optional>
#include <vector>

namespace tavro::testing {

struct RenderedWindow {
    int width = 0;
    int height = 0;
    std::vector<guchar> pixels; // premultiplied B, G, R, A, row after row
    Gtk::Widget* window = nullptr; // the window, or the popover, rendered

    // The colour at a point of the window, unpremultiplied (alpha included
    // when the window draws nothing beneath); points outside are clamped.
    GdkRGBA at(int x, int y) const;
    // The colour at a point of `widget`, in its own coordinates.
    std::optional<GdkRGBA> at(Gtk::Widget& widget, double x, double y) const;
};

// Renders the window as it stands (style and layout as last validated).
std::optional<RenderedWindow> renderWindow(Gtk::Window& window);
// Renders a popover's own surface in the same way.
std::optional<RenderedWindow> renderWindow(Gtk::Popover& popover);

} // namespace tavro::testing
