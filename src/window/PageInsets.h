// Where the page card sits inside a browser window: beside a shown sidebar,
// 8 points from the other edges, and low enough at the top to clear the
// window buttons and the gutter toggle where they would overlap it. A
// peeking sidebar floats over the page and moves nothing.
#pragma once

#include "window/SidebarLayout.h"

namespace tavro {

// Which top corners of the window hold the window buttons (the desktop's
// decoration layout decides; GNOME keeps them on the right), and how far
// down from the window's top edge they reach (the theme decides their size).
struct WindowButtonSides {
    bool left = false;
    bool right = true;
    double bottom = 0;
    bool operator==(const WindowButtonSides&) const = default;
};

struct PageInsets {
    double left = 8;
    double right = 8;
    double top = 8;
    double bottom = 8;
    bool operator==(const PageInsets&) const = default;

    static PageInsets of(const SidebarLayout&, WindowButtonSides);
    // The strip across the top that a page starts below when something of the
    // window's own sits over its top edge; deeper when the window buttons
    // reach further down.
    static constexpr double belowTitleBar = 34;
};

} // namespace tavro
