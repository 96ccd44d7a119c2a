// How a window's sidebar stands, as the browser window lays it out: shown
// beside the page or hidden, peeking over the page, its width, full screen,
// the window style drawn and the side. The root view reads it once per
// change of any of these and hands it to the sidebar frame and to its own
// page insets; the rules over it are here so that both agree.
#pragma once

#include "store/SidebarSide.h"
#include "store/WindowStyle.h"

namespace tavro {

class WindowState;

struct SidebarLayout {
    bool isHidden = false;
    // Only a hidden sidebar peeks.
    bool isPeeking = false;
    double width = 244;
    bool isFullScreen = false;
    WindowStyle style = WindowStyle::glassControls;
    SidebarSide side = SidebarSide::left;

    bool operator==(const SidebarLayout&) const = default;

    // The window's layout when drawn in `style` (the root view passes solid
    // while the desktop reduces transparency).
    static SidebarLayout of(WindowState&, WindowStyle style);

    // The height of the row that holds the sidebar's controls; a shown glass
    // sidebar floats below the window buttons' row, a hidden one peeks from
    // its top.
    double controlsRowHeight() const;
    // How far a hidden sidebar slides out of the window (negative to the
    // left); 0 while shown, peeking, or when motion is reduced (it fades).
    double slideOffset(bool reduceMotion) const;
    double opacity(bool reduceMotion) const;
    // Takes the pointer while shown or peeking.
    bool takesPointer() const { return !isHidden || isPeeking; }
    // Hidden sidebars slide out by their width and this much more, so that
    // their shadow leaves the window too: twice the shadow's radius (26) plus
    // its offset (8).
    static constexpr double hiddenTravel = 60;
};

// The directions the resize handle's cursor offers at a width: only the
// growing one at the narrowest, only the shrinking one at the widest.
enum class ResizeDirections { leftward, rightward, both };
ResizeDirections resizeDirections(SidebarSide, double width);
// The cursor that shows them.
const char* resizeCursorName(ResizeDirections);

} // namespace tavro
