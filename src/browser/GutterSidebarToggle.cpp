/*
 * Sets up an icon button that toggles the sidebar, and lets its owner move it between the two top
 * corners with setSide.
 */
#include "browser/GutterSidebarToggle.h"

#include "window/WindowState.h"

namespace tavro {

GutterSidebarToggle::GutterSidebarToggle(std::shared_ptr<WindowState> window)
    : IconButton(symbolFor(SidebarSide::left), "Show Sidebar", "Show Sidebar", true, 26, KitFont::bodyMedium, nullptr)
    , window_(std::move(window))
{
    add_css_class("gutter-sidebar-toggle");
    set_valign(Gtk::Align::START);
    // The action holds no share in the window state; if that is gone by the click, nothing
    // happens.
    std::weak_ptr<WindowState> weakWindow = window_;
    setAction([weakWindow] {
        if (auto window = weakWindow.lock())
            window->withAnimation(SharedAnimations::quickSpring, [&] { window->toggleSidebar(); });
    });
}

const char* GutterSidebarToggle::symbolFor(SidebarSide side)
{
    return side == SidebarSide::left ? "sidebar.left" : "sidebar.right";
}

void GutterSidebarToggle::setSide(SidebarSide side, bool windowButtonsInCorner)
{
    setSymbol(symbolFor(side));
    set_halign(side == SidebarSide::left ? Gtk::Align::START : Gtk::Align::END);
    // The button sits in the middle of the 38-point title strip.
    int clearance = windowButtonsInCorner ? 82 : 8;
    // Both margins are set on each call, so a change of side leaves no clearance behind.
    set_margin_start(side == SidebarSide::left ? clearance : 0);
    set_margin_end(side == SidebarSide::right ? clearance : 0);
    // Gives (38 - 26) / 2 = 6; the 26 repeats the constructor's.
    set_margin_top((height - 26) / 2);
}

} // namespace tavro
