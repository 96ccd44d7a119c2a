/*
 * Fills a hover row with a plus icon and a label, and opens the command bar for a new tab when the
 * row is activated. The base row provides the button and the hover signal, and each hover change
 * swaps the colour class on both parts.
 */
#include "sidebar/NewTabRow.h"

#include "design/IconCatalogue.h"
#include "design/KitColor.h"
#include "design/KitFont.h"
#include "sidebar/SidebarConstants.h"
#include "window/WindowState.h"

#include <gtkmm/box.h>

#include "design/AccessibleState.h"
namespace tavro {

NewTabRow::NewTabRow(std::shared_ptr<WindowState> window)
    : HoverRow(sidebarConstants::rowHeight, {})
    , window_(std::move(window))
{
    add_css_class("new-tab-row");
    setAction([this] { activate(); });
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    plus_ = Gtk::make_managed<Gtk::Image>();
    label_ = Gtk::make_managed<Gtk::Label>("New Tab");
    plus_->set_from_icon_name(iconNameForSymbol("plus"));
    plus_->set_pixel_size(16);
    plus_->add_css_class("new-tab-plus");
    label_->add_css_class(KitFont::body.cssClass);
    label_->set_xalign(0);
    content->append(*plus_);
    content->append(*label_);
    setContent(content);
    setAccessibleLabel(button(), "New Tab");
    hoverChanged.connect([this] { refreshHover(); });
    // Neither part has a colour class until this first call.
    refreshHover();
}

NewTabRow::~NewTabRow() = default;

void NewTabRow::activate()
{
    window_->openCommandBar(CommandBarMode::newTab);
}

void NewTabRow::refreshHover()
{
    const char* shown = isHovered() ? KitColor::Text::primary : KitColor::Text::secondary;
    const char* other = isHovered() ? KitColor::Text::secondary : KitColor::Text::primary;
    // The casts give the list a single element type, which the two different pointers would not.
    for (Gtk::Widget* part : { static_cast<Gtk::Widget*>(plus_), static_cast<Gtk::Widget*>(label_) }) {
        // The other class goes first so that a part does not carry both and leave the colour to
        // the stylesheet's order. Removing a class that is not there does nothing.
        part->remove_css_class(other);
        part->add_css_class(shown);
    }
}

} // namespace tavro
