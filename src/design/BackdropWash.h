// A theme's three-stop diagonal gradient: the space backdrop and the window
// picture draw it. Its nine components are what an animated theme change
// moves, each on its own.
#pragma once

#include "store/ThemeStops.h"

#include <gtk/gtk.h>

#include <array>

namespace tavro {

struct BackdropWash {
    ThemeStops stops;

    bool operator==(const BackdropWash&) const = default;

    using AnimatableData = std::array<double, 9>;
    // first red, green, blue, middle red, green, blue, last red, green, blue
    AnimatableData animatableData() const;
    static BackdropWash fromAnimatableData(const AnimatableData&);
    // Each component `progress` of the way from `from` to `to`, unclamped so
    // that a spring's overshoot carries through (drawing clamps colours).
    static BackdropWash interpolate(const BackdropWash& from, const BackdropWash& to, double progress);

    // Fills `bounds` with the gradient from the top-leading to the
    // bottom-trailing corner, the three colours evenly spaced, in the
    // rectangle's own proportions: the middle colour lies along the diagonal
    // that joins the other two corners.
    void draw(GtkSnapshot* snapshot, const graphene_rect_t& bounds, bool rightToLeft) const;
};

} // namespace tavro
