// The page of one settings pane: its groups stacked at the top, 540 wide,
// over the settings' backdrop (sunset at strength 25). Panes append their
// groups with `add`.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/overlay.h>

namespace tavro {

class SettingsPane : public Gtk::Overlay {
public:
    static constexpr int width = 540;
    static constexpr const char* backdropTheme = "sunset@25";

    SettingsPane();
    void add(Gtk::Widget& group) { content_.append(group); }

private:
    Gtk::Box content_ { Gtk::Orientation::VERTICAL, 16 };
};

} // namespace tavro
