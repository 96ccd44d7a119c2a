// A rounded block of rows in a settings pane, on the group fill with a
// hairline edge. Rows go in with `append`.
#pragma once

#include <gtkmm/box.h>

namespace tavro {

class SettingsGroup : public Gtk::Box {
public:
    SettingsGroup()
        : Gtk::Box(Gtk::Orientation::VERTICAL, 10)
    {
        add_css_class("settings-group");
        set_hexpand(true);
    }
};

} // namespace tavro
