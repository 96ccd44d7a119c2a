// The two-segment "Left" / "Right" control for the sidebar's side. It shows
// the side it is given; picking a segment only tells `onChoose`.
#pragma once

#include "store/SidebarSide.h"

#include <gtkmm/box.h>
#include <gtkmm/togglebutton.h>

#include <functional>

namespace tavro {

class SidebarSidePicker : public Gtk::Box {
public:
    SidebarSidePicker(SidebarSide, std::function<void(SidebarSide)> onChoose);

    void setSide(SidebarSide);
    Gtk::ToggleButton& segment(SidebarSide side) { return side == SidebarSide::left ? left_ : right_; }

private:
    Gtk::ToggleButton left_ { "Left" };
    Gtk::ToggleButton right_ { "Right" };
    SidebarSide side_;
    bool showing_ = false;
    std::function<void(SidebarSide)> onChoose_;
};

} // namespace tavro
