// The context menu of a tab row: the window's items for the tab, drawn as a
// popover menu built afresh each time it opens, so that titles, enabled
// states and the folder and space lists always follow the store. Items are
// told apart by their position in the list, never by title: two folders of
// the same name are two items. The chosen item's action goes back to the
// window.
#pragma once

#include "window/TabMenuItem.h"

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/popovermenu.h>

#include <memory>
#include <optional>
#include <vector>

namespace tavro {

class SidebarEntry;
class WindowState;

class TabMenuPopover : public Gtk::PopoverMenu {
public:
    TabMenuPopover(std::shared_ptr<SidebarEntry>, std::shared_ptr<WindowState>);

    // Gives the row its menu: a secondary click opens it where it landed,
    // the Menu key and Shift+F10 open it for the row with keyboard focus.
    // The menu itself is made when first asked for (`of`): a long sidebar's
    // rows are made, restyled and freed quicker without one each. The row
    // lets go of the menu as it goes.
    static void attach(Gtk::Widget& row, std::shared_ptr<SidebarEntry>, std::shared_ptr<WindowState>);
    // The menu of a row it was attached to, made now if it was not yet.
    static TabMenuPopover& of(Gtk::Widget& row);
    // The menu of a row if it was made; none otherwise.
    static TabMenuPopover* madeFor(const Gtk::Widget& row);

    // Builds the menu from the window's items and opens it pointing at the
    // spot in the parent's coordinates, or at the whole parent.
    void open(std::optional<Gdk::Rectangle> pointingTo = std::nullopt);

    // The items of the menu as last built, and the actions of its buttons in
    // the order they were met, submenus included: the index an item's target
    // carries.
    const std::vector<TabMenuItem>& items() const { return items_; }
    const std::vector<TabMenuAction>& actions() const { return actions_; }

    // Runs the action behind a target, as choosing its item does.
    void run(int index);

private:
    Glib::RefPtr<Gio::Menu> buildModel(const std::vector<TabMenuItem>&);

    std::shared_ptr<SidebarEntry> entry_;
    std::shared_ptr<WindowState> window_;
    std::vector<TabMenuItem> items_;
    std::vector<TabMenuAction> actions_;
    Glib::RefPtr<Gio::SimpleActionGroup> group_;
};

} // namespace tavro
