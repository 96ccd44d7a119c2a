// One round swatch button of the theme choosers: a circle filled with a
// colour or a gradient, with a ring that shows while it is selected and,
// faintly, while the pointer is over it. It changes nothing itself: a click
// calls the owner's action, and the owner passes the selection back in.
#pragma once

#include "design/SpringValue.h"
#include "store/GlassFloorRGB.h"

#include <gtkmm/button.h>

#include <functional>
#include <string>
#include <vector>

namespace tavro {

class ColourSwatch : public Gtk::Button {
public:
    // The ring lies in a padding of this width around the circle.
    static constexpr double ringPadding = 4;
    static constexpr double ringWidth = 1.5;

    // `fill`: the gradient's colours from the top-leading corner to the
    // bottom-trailing one (one colour paints flat).
    ColourSwatch(std::vector<GlassFloor::RGB> fill, double size, std::string title, bool isSelected,
        std::function<void()> action);
    ~ColourSwatch() override;

    void setSelected(bool);
    bool isSelected() const { return isSelected_; }
    bool isHovered() const { return isHovered_; }
    void setHovered(bool); // what the pointer's entering and leaving do
    const std::vector<GlassFloor::RGB>& fill() const { return fill_; }
    double size() const { return size_; }
    // The ring's drawn opacity (it moves with a spring) and where it heads.
    double ringOpacity() const { return ring_.value(); }
    double ringTarget() const { return ring_.target(); }

protected:
    // Only the round swatch (its ring's circle) takes clicks.
    bool contains_vfunc(double x, double y) const override;

private:
    class Drawing;

    std::vector<GlassFloor::RGB> fill_;
    double size_;
    bool isSelected_;
    bool isHovered_ = false;
    std::function<void()> action_;
    Drawing* drawing_ = nullptr; // owned by GTK as the button's child
    SpringValue ring_;
};

} // namespace tavro
