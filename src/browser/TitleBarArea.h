// The 38-point strip across the top of a browser window that stands in for
// its title bar: pressing it drags the window, even while the window is
// inactive, and a double click does what the desktop's title bars do
// (maximise, minimise or nothing, by the desktop's setting). The page and
// the sidebar reach the window's top edge around it. It holds the button of
// the window's main menu, on the side away from the sidebar, beside the
// window buttons there; the menu itself is handed in. The menu's popover, a
// widget for every item, is made once the window is idle after its first
// frame, or at once when the menu is opened before then.
#pragma once

#include "platform/Connection.h"
#include "platform/GObjectRef.h"

#include <gtkmm/box.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/windowcontrols.h>
#include <gtkmm/windowhandle.h>

#include <memory>

typedef struct _GMenuModel GMenuModel;

namespace tavro {

class WindowState;

class TitleBarArea : public Gtk::WindowHandle {
public:
    explicit TitleBarArea(std::shared_ptr<WindowState>);

    // The menu the button opens; none leaves the button out.
    void setMenuModel(GMenuModel*);
    // Opens the menu, as a click on the button does.
    void popupMenu();
    Gtk::MenuButton& menuButton() { return menuButton_; }
    // Told when the menu's popover has been made for the model set.
    sigc::signal<void(Gtk::Popover&)> menuMade;

    static constexpr int height = 38;

private:
    void placeMenuButton();
    void makeMenu();

    std::shared_ptr<WindowState> window_;
    Gtk::Box row_;
    // Invisible twins of the window buttons on each side: they keep the
    // menu button clear of the real ones, whatever the desktop's layout.
    Gtk::WindowControls startClearance_ { Gtk::PackType::START };
    Gtk::WindowControls endClearance_ { Gtk::PackType::END };
    Gtk::Box spacer_;
    Gtk::MenuButton menuButton_;
    GRef<GMenuModel> menuModel_;
    Connection sideConnection_;
    Connection makingConnection_;
};

} // namespace tavro
