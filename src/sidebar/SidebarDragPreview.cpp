#include "sidebar/SidebarDragPreview.h"

#include <pangomm/layout.h>

namespace tavro {

SidebarDragPreview::SidebarDragPreview(Gtk::Widget& icon, const std::string& title)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 8)
    , icon_(icon)
    , title_(title)
{
    add_css_class("sidebar-drag-preview");
    set_size_request(width, height);
    icon_.set_valign(Gtk::Align::CENTER);
    append(icon_);
    title_.add_css_class("sidebar-drag-preview-title");
    title_.set_single_line_mode(true);
    title_.set_ellipsize(Pango::EllipsizeMode::END);
    // The card's width is fixed: a long title is cut, never widens it.
    title_.set_width_chars(1);
    title_.set_max_width_chars(1);
    title_.set_xalign(0);
    title_.set_hexpand(true);
    title_.set_valign(Gtk::Align::CENTER);
    append(title_);
}

} // namespace tavro
