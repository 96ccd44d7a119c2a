/*
 * Builds one action group and one menu model from SpaceMenuModel's items and serves them to
 * popovers. The constructor puts the group on the anchor under the name "space", so an entry such
 * as "space.edit" finds its action from a popover below that widget. Choosing an entry runs
 * activate, which leaves the work to the model. The enabled flags are copies of the model's
 * answers, renewed by refresh at construction, when the store's spaces change and when a popover
 * shows.
 */
#include "sidebar/SpaceMenu.h"

#include "design/ClosedPopoverSurface.h"
#include "design/IconCatalogue.h"
#include "store/BrowserStore.h"
#include "window/WindowState.h"

#include <giomm/menu.h>
#include <giomm/themedicon.h>
#include <gtkmm/gestureclick.h>

namespace tavro {

// model_ is declared before window_, so it copies the pointer before the last initialiser moves
// from it; in the other order the model would get a null window.
SpaceMenu::SpaceMenu(std::shared_ptr<WindowState> window, std::shared_ptr<Space> space, Gtk::Widget& anchor)
    : model_(window, std::move(space))
    , anchor_(anchor)
    , group_(Gio::SimpleActionGroup::create())
    , menu_(Gio::Menu::create())
    , window_(std::move(window))
{
    auto section = Gio::Menu::create();
    for (auto item : SpaceMenuModel::items()) {
        std::string name(SpaceMenuModel::actionName(item));
        actions_[item] = group_->add_action(name, [this, item] { activate(item); });
        auto entry = Gio::MenuItem::create(std::string(SpaceMenuModel::title(item)), std::string(groupName) + "." + name);
        entry->set_icon(Gio::ThemedIcon::create(iconNameForSymbol(SpaceMenuModel::symbol(item))));
        section->append_item(entry);
        // A divider is the border between two sections: edit and new folder fill the first, the
        // two moves the second.
        if (SpaceMenuModel::isFollowedByDivider(item)) {
            menu_->append_section(section);
            section = Gio::Menu::create();
        }
    }
    // The loop adds a section only at a divider, so the last one, which holds delete, is added
    // here.
    menu_->append_section(section);
    anchor_.insert_action_group(groupName, group_);

    auto secondary = Gtk::GestureClick::create();
    secondary->set_button(GDK_BUTTON_SECONDARY);
    secondary->signal_pressed().connect([this](int, double x, double y) { popupAt(x, y); });
    anchor_.add_controller(secondary);

    // Spaces coming, going and moving change what can be done.
    connections_.emplace_back(window_->store()->spacesChanged.connect([this] { refresh(); }));
    refresh();
}

SpaceMenu::~SpaceMenu()
{
    connections_.clear();
    // The context menu was parented by hand and must be unparented by hand, unless the anchor's
    // destroy handler has already done it.
    if (context_ && context_->get_parent())
        context_->unparent();
}

Gtk::PopoverMenu& SpaceMenu::contextMenu()
{
    if (context_)
        return *context_;
    context_ = std::make_unique<Gtk::PopoverMenu>(menu_);
    context_->add_css_class("space-menu");
    context_->set_has_arrow(false);
    context_->set_parent(anchor_);
    context_->signal_show().connect([this] { refresh(); });
    releaseSurfaceWhenClosed(*context_);
    // A button keeps extra children to the end: the menu leaves as the
    // anchor is disposed, before the anchor is finalised.
    anchor_.signal_destroy().connect(sigc::track_obj([popover = context_.get()] {
        if (popover->get_parent())
            popover->unparent();
    }, *context_));
    return *context_;
}

Gtk::PopoverMenu* SpaceMenu::makePopover()
{
    // Managed, so the widget it is parented to keeps it. Its show handler calls this menu, which
    // must therefore live as long as the popover can open.
    auto* popover = Gtk::make_managed<Gtk::PopoverMenu>(menu_);
    popover->add_css_class("space-menu");
    popover->signal_show().connect([this] { refresh(); });
    releaseSurfaceWhenClosed(*popover);
    return popover;
}

void SpaceMenu::refresh()
{
    for (auto& [item, action] : actions_)
        action->set_enabled(model_.isEnabled(item));
}

bool SpaceMenu::isActionEnabled(SpaceMenuItem item) const
{
    return actions_.at(item)->get_enabled();
}

void SpaceMenu::activate(SpaceMenuItem item)
{
    model_.perform(item);
}

void SpaceMenu::popupAt(double x, double y)
{
    refresh();
    auto& context = contextMenu();
    // The click becomes a one-pixel target: a press at (12.7, 8.2) points the menu at (12, 8).
    context.set_pointing_to(Gdk::Rectangle(int(x), int(y), 1, 1));
    context.popup();
}

} // namespace tavro
