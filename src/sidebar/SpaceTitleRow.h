// The title of a space page: the space's symbol in its colour, its name, and
// the "Space Options" button, which shows while the pointer is over the title
// and opens the space's menu; the same menu is the title's context menu.
#pragma once

#include "platform/Connection.h"

#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>

#include <memory>
#include <string>

namespace tavro {

class PointerHover;
class Space;
class SpaceMenu;
class WindowState;

class SpaceTitleRow : public Gtk::Box {
public:
    SpaceTitleRow(std::shared_ptr<WindowState>, std::shared_ptr<Space>);
    ~SpaceTitleRow() override;

    bool isHovered() const;
    const Gtk::Label& nameLabel() const { return name_; }
    const Gtk::Image& symbol() const { return symbol_; }
    Gtk::MenuButton& optionsButton() { return options_; }
    SpaceMenu& menu() { return *menu_; }

private:
    void refresh();
    void refreshHover();

    std::shared_ptr<Space> space_;
    Gtk::Image symbol_;
    Gtk::Label name_;
    Gtk::MenuButton options_;
    std::string accentClass_;
    std::unique_ptr<PointerHover> hover_;
    std::unique_ptr<SpaceMenu> menu_;
    Connection spaceConnection_;
};

} // namespace tavro
