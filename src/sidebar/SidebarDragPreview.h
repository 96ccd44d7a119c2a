// What follows the pointer while a sidebar item that is not shown as its own
// row is dragged: a dark card holding the item's icon and its title on one
// line, cut short at its end.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <string>

namespace tavro {

class SidebarDragPreview : public Gtk::Box {
public:
    static constexpr int width = 228;
    static constexpr int height = 32;

    // `icon` is managed and becomes the card's.
    SidebarDragPreview(Gtk::Widget& icon, const std::string& title);

    Gtk::Widget& icon() { return icon_; }
    const Gtk::Label& title() const { return title_; }

private:
    Gtk::Widget& icon_;
    Gtk::Label title_;
};

} // namespace tavro
