#include "settings/SettingsPane.h"

#include "design/SpaceBackdrop.h"

namespace tavro {

SettingsPane::SettingsPane()
{
    add_css_class("settings-pane");
    set_size_request(width, -1);
    // Every pane is as high as the largest: the backdrop fills the rest.
    set_vexpand(true);
    auto* backdrop = Gtk::make_managed<SpaceBackdrop>(SpaceTheme::fromText(backdropTheme));
    set_child(*backdrop);
    content_.set_valign(Gtk::Align::START);
    content_.set_margin(20);
    add_overlay(content_);
    // The page's height is its groups', not the backdrop's.
    set_measure_overlay(content_, true);
}

} // namespace tavro
