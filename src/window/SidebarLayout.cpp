/*
 * Copies a window's sidebar state into a plain value, then derives row height, slide, opacity and
 * resize cursor from that copy alone. The hiding rules split on reduced motion: slideOffset moves
 * the sidebar out and opacity stays 1, or the offset stays 0 and opacity drops to 0.
 */
#include "window/SidebarLayout.h"

#include "store/AppearancePreferences.h"
#include "window/WindowState.h"

namespace tavro {

SidebarLayout SidebarLayout::of(WindowState& window, WindowStyle style)
{
    bool hidden = window.isSidebarHidden.get();
    // Peeking is stored only together with hidden, so a peeking flag left set on a shown sidebar
    // does not reach the layout.
    return SidebarLayout {
        .isHidden = hidden,
        .isPeeking = hidden && window.isSidebarPeeking.get(),
        .width = window.sidebarWidth.get(),
        .isFullScreen = window.isFullScreen.get(),
        .style = style,
        .side = window.appearance()->sidebarSide(),
    };
}

double SidebarLayout::controlsRowHeight() const
{
    return isHidden || style == WindowStyle::glassSidebar ? 30 : 38;
}

double SidebarLayout::slideOffset(bool reduceMotion) const
{
    if (reduceMotion || !isHidden || isPeeking)
        return 0;
    // At width 244 the travel is 244 + 60 = 304, so a left sidebar goes to -304 and a right one to
    // 304.
    double travel = width + hiddenTravel;
    return side == SidebarSide::left ? -travel : travel;
}

double SidebarLayout::opacity(bool reduceMotion) const
{
    return reduceMotion && isHidden && !isPeeking ? 0 : 1;
}

ResizeDirections resizeDirections(SidebarSide side, double width)
{
    // A left sidebar grows to the right, a right one to the left.
    auto growing = side == SidebarSide::left ? ResizeDirections::rightward : ResizeDirections::leftward;
    auto shrinking = side == SidebarSide::left ? ResizeDirections::leftward : ResizeDirections::rightward;
    // The limits are inclusive, and a width beyond them still gets the one direction that leads
    // back into range.
    if (width <= WindowState::minimumSidebarWidth)
        return growing;
    if (width >= WindowState::maximumSidebarWidth)
        return shrinking;
    return ResizeDirections::both;
}

const char* resizeCursorName(ResizeDirections directions)
{
    switch (directions) {
    case ResizeDirections::leftward:
        return "w-resize";
    case ResizeDirections::rightward:
        return "e-resize";
    case ResizeDirections::both:
        break;
    }
    return "col-resize";
}

} // namespace tavro
