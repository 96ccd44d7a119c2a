// A small capsule showing a theme's three gradient stops side by side, as
// the appearance settings list the spaces' themes. A new theme moves the
// bands with quickSpring. Hidden from assistive technologies: the caller
// labels it.
#pragma once

#include "design/SpringValue.h"
#include "store/SpaceTheme.h"

#include <gtkmm/widget.h>

#include <array>

namespace tavro {

class ThemeStrip : public Gtk::Widget {
public:
    explicit ThemeStrip(SpaceTheme theme);

    void setTheme(const SpaceTheme&);
    const SpaceTheme& theme() const { return theme_; }
    // The bands drawn this frame, leading to trailing.
    std::array<GlassFloor::RGB, 3> currentBands() const;

protected:
    void measure_vfunc(Gtk::Orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    SpaceTheme theme_;
    std::array<GlassFloor::RGB, 3> from_;
    SpringValue progress_;
};

} // namespace tavro
