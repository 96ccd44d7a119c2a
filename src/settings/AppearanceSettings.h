// The Appearance pane: the window style tiles, the sidebar's side, the list
// of spaces with their colour themes, and "Show Setup Again…", which runs the
// setup on a browser window and closes the settings. Styles and sides are
// written only when the person chooses one; every browser window follows
// them through the appearance preferences.
#pragma once

#include "platform/Connection.h"

#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>

#include <memory>
#include <vector>

namespace Gtk {
class Label;
}

namespace tavro {

class AppearanceSettingsModel;
class SidebarSidePicker;
class WindowRegistry;
class WindowStyleTiles;

class AppearanceSettings : public Gtk::Box {
public:
    static constexpr int spaceRowHeight = 36;

    AppearanceSettings(std::shared_ptr<AppearanceSettingsModel>, std::shared_ptr<WindowRegistry>);

    WindowStyleTiles& tiles() { return *tiles_; }
    SidebarSidePicker& sidePicker() { return *sidePicker_; }
    // The space list's height for that many spaces (1 to 6 rows shown).
    static int spaceListHeight(size_t spaces);

private:
    void showSpaces();
    void showSetupAgain();

    std::shared_ptr<AppearanceSettingsModel> model_;
    std::shared_ptr<WindowRegistry> registry_;
    WindowStyleTiles* tiles_ = nullptr;
    SidebarSidePicker* sidePicker_ = nullptr;
    Gtk::Label* transparencyNote_ = nullptr;
    Gtk::ScrolledWindow spaceScroller_;
    Gtk::Box spaceRows_ { Gtk::Orientation::VERTICAL, 0 };
    std::vector<Connection> connections_;
};

} // namespace tavro
