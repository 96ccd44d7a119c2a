/*
 * Lays out a strip with a menu button and builds that button's popover lazily. setMenuModel drops
 * the old popover and arms two routes to makeMenu: an idle callback and the button's own
 * create-popup function. Whichever runs first does the work and the other then finds nothing left
 * to do. A change of sidebar side only moves the button within the row.
 */
#include "browser/TitleBarArea.h"

#include "design/AccessibleState.h"
#include "design/ClosedPopoverSurface.h"
#include "store/AppearancePreferences.h"
#include "window/WindowState.h"

#include <glibmm/main.h>
#include <gtk/gtk.h>

namespace tavro {

TitleBarArea::TitleBarArea(std::shared_ptr<WindowState> window)
    : window_(std::move(window))
{
    // GTK's window handle carries out the drag and the desktop's double-click
    // action (gtk-titlebar-double-click) itself.
    add_css_class("title-bar-area");
    set_size_request(-1, height);
    set_valign(Gtk::Align::START);
    set_hexpand(true);

    for (auto* clearance : { &startClearance_, &endClearance_ }) {
        // Transparent rather than hidden, since GTK gives a hidden widget no room and these exist
        // for the room they take.
        clearance->set_opacity(0);
        clearance->set_can_target(false);
        clearance->set_can_focus(false);
        clearance->set_margin(6);
        setHiddenFromAccessibility(*clearance, true);
    }
    spacer_.set_hexpand(true);
    menuButton_.set_icon_name("open-menu-symbolic");
    menuButton_.add_css_class("flat");
    menuButton_.add_css_class("main-menu-button");
    menuButton_.set_valign(Gtk::Align::CENTER);
    menuButton_.set_margin_start(4);
    menuButton_.set_margin_end(4);
    menuButton_.set_tooltip_text("Main Menu");
    setAccessibleLabel(menuButton_, "Main Menu");
    menuButton_.set_visible(false);
    row_.set_valign(Gtk::Align::FILL);
    row_.append(startClearance_);
    row_.append(spacer_);
    row_.append(endClearance_);
    set_child(row_);

    sideConnection_ = window_->appearance()->sidebarSideChanged.connect([this] { placeMenuButton(); });
    // The signal reports only later changes, so the first placement, which also puts the button
    // into the row, is made here.
    placeMenuButton();
}

void TitleBarArea::setMenuModel(GMenuModel* model)
{
    menuModel_ = model ? GRef<GMenuModel>::retain(model) : GRef<GMenuModel>();
    // An idle call still waiting from an earlier model is dropped, so at most one is pending.
    makingConnection_.disconnect();
    // The button makes a new menu for each model.
    gtk_menu_button_set_popover(menuButton_.gobj(), nullptr);
    menuButton_.set_visible(model != nullptr);
    if (!model) {
        menuButton_.unset_create_popup_func();
        return;
    }
    menuButton_.set_create_popup_func([this] { makeMenu(); });
    makingConnection_ = Glib::signal_idle().connect(
        [this] {
            makeMenu();
            return false;
        },
        G_PRIORITY_DEFAULT_IDLE);
}

void TitleBarArea::makeMenu()
{
    makingConnection_.disconnect();
    // Passes once per model: setMenuModel cleared the popover, and setting the model below makes
    // GTK create one.
    if (!menuModel_ || menuButton_.get_popover())
        return;
    gtk_menu_button_set_menu_model(menuButton_.gobj(), menuModel_.get());
    auto* menu = menuButton_.get_popover();
    if (!menu)
        return;
    releaseSurfaceWhenClosed(menu->gobj());
    menuMade.emit(*menu);
}

void TitleBarArea::popupMenu()
{
    if (menuButton_.get_visible())
        menuButton_.popup();
}

void TitleBarArea::placeMenuButton()
{
    // Away from the sidebar, which covers the strip on its own side.
    bool sidebarOnLeft = window_->appearance()->sidebarSide() == SidebarSide::left;
    // GTK inserts only a child without a parent, so the button leaves the row first.
    if (menuButton_.get_parent())
        row_.remove(menuButton_);
    // Sidebar on the left gives start clearance, spacer, button, end clearance; otherwise the
    // button comes before the spacer.
    if (sidebarOnLeft)
        row_.insert_child_after(menuButton_, spacer_);
    else
        row_.insert_child_after(menuButton_, startClearance_);
}

} // namespace tavro
