// A space's menu on screen: one popover menu over SpaceMenuModel's items,
// in their order with their dividers, each item enabled as the model says
// at the moment the menu opens. The title row's "Space Options" button and
// the context menus of the title and of a switcher symbol use it. Its
// actions are there from the start; its popovers are made when first
// opened, as a window with many spaces would otherwise build a menu per
// title and per symbol before its first frame.
#pragma once

#include "platform/Connection.h"
#include "sidebar/SpaceMenuModel.h"

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/popovermenu.h>

#include <map>
#include <memory>

namespace tavro {

class SpaceMenu {
public:
    // The actions go on `anchor`, where the menu's popovers find them.
    SpaceMenu(std::shared_ptr<WindowState>, std::shared_ptr<Space>, Gtk::Widget& anchor);
    ~SpaceMenu();
    SpaceMenu(const SpaceMenu&) = delete;
    SpaceMenu& operator=(const SpaceMenu&) = delete;

    static constexpr const char* groupName = "space";

    const SpaceMenuModel& model() const { return model_; }
    Glib::RefPtr<Gio::MenuModel> menuModel() const { return menu_; }
    // A popover menu of the items, not yet parented.
    Gtk::PopoverMenu* makePopover();
    // Makes each item's enablement current.
    void refresh();
    bool isActionEnabled(SpaceMenuItem) const;
    // What choosing an item does.
    void activate(SpaceMenuItem);

    // Pops up the context menu at a point of the anchor.
    void popupAt(double x, double y);
    // The context menu once it has been opened; none before.
    Gtk::PopoverMenu* contextPopover() const { return context_.get(); }

private:
    Gtk::PopoverMenu& contextMenu();

    SpaceMenuModel model_;
    Gtk::Widget& anchor_; // not owned: the anchor owns this menu
    Glib::RefPtr<Gio::SimpleActionGroup> group_;
    std::map<SpaceMenuItem, Glib::RefPtr<Gio::SimpleAction>> actions_;
    Glib::RefPtr<Gio::Menu> menu_;
    // Held here as well as by the anchor, whose disposal may let go of it
    // before this menu goes; made at the first right click.
    std::unique_ptr<Gtk::PopoverMenu> context_;
    std::shared_ptr<WindowState> window_;
    std::vector<Connection> connections_;
};

} // namespace tavro
