#include "window/PageInsets.h"

#include <algorithm>

namespace tavro {

PageInsets PageInsets::of(const SidebarLayout& layout, WindowButtonSides buttons)
{
    PageInsets insets;
    bool shown = !layout.isHidden;
    double beside = layout.style == WindowStyle::glassSidebar ? layout.width + 16 : layout.width;
    if (shown && layout.side == SidebarSide::left)
        insets.left = beside;
    if (shown && layout.side == SidebarSide::right)
        insets.right = beside;

    // Nothing of ours may cover the page: it starts below the buttons that
    // stand over it, however tall the theme makes them.
    double belowButtons = std::max(belowTitleBar, buttons.bottom);
    if (layout.isFullScreen) {
        insets.top = 8;
    } else if (!shown) {
        // The gutter toggle sits in the top corner of the sidebar's side.
        insets.top = buttons.left || buttons.right ? belowButtons : belowTitleBar;
    } else {
        // A shown sidebar covers the buttons on its own side; the page must
        // clear those on the other.
        bool buttonsOverPage = layout.side == SidebarSide::left ? buttons.right : buttons.left;
        insets.top = buttonsOverPage ? belowButtons : 8;
    }
    return insets;
}

} // namespace tavro
