// The background of a kit control (the address pill, pinned tiles, the
// selection highlight, the update control, the space switcher, a selected
// hover row): a widget holding the control as its child and drawing, behind
// it, the look that the window's style and the surroundings ask for. It
// follows KitEnvironment, so switching a window to opaque glass restyles
// every control in it.
#pragma once

#include "design/ControlSurfaceLook.h"
#include "design/ThemeShadow.h"

#include <gtkmm/widget.h>

#include <string>

namespace tavro {

class ControlSurface : public Gtk::Widget {
public:
    // `cornerRadius` is the control's shape; `quietFillClass` a KitColor::Fill
    // class, drawn by the quiet look; `shadow` one of ThemeShadow's values.
    ControlSurface(double cornerRadius, std::string quietFillClass, const ThemeShadow& shadow);
    ~ControlSurface() override;

    void setChild(Gtk::Widget* child);
    Gtk::Widget* child() const { return child_; }

    ControlSurfaceLook look() const { return look_; }

protected:
    void on_map() override;

private:
    void updateLook();

    std::string quietFillClass_;
    ControlSurfaceLook look_ = ControlSurfaceLook::quiet;
    Gtk::Widget* child_ = nullptr; // owned by GTK as our child
    sigc::connection environmentConnection_;
};

} // namespace tavro
