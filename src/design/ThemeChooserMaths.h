// The numbers behind the theme choosers: a preset swatch's gradient, a
// swatch's ring, the slider's whole-number strength, the theme strip's three
// bands, and how a row of swatches or tiles spreads over the width it is
// given. Plain values in and out, so that tables of cases check them.
#pragma once

#include "store/GlassFloorRGB.h"
#include "store/SpaceColor.h"
#include "store/SpaceTheme.h"

#include <array>
#include <optional>
#include <span>
#include <vector>

namespace tavro {

// The colours of a swatch's linear gradient, evenly spaced from the
// top-leading to the bottom-trailing corner: each colour's fixed value, and a
// single colour twice, so that it paints a flat circle.
std::vector<GlassFloor::RGB> swatchGradient(std::span<const SpaceColor>);

// The opacity of a swatch's ring: full while selected, faint while only
// hovered, none otherwise.
double swatchRingOpacity(bool isSelected, bool isHovered);

// The strength a slider value stands for, rounded to the nearest whole
// number (halves away from zero), and only when it differs from the strength
// shown: the slider moves in whole steps and never repeats a value.
std::optional<int> strengthChange(double sliderValue, int strength);

// The theme strip's bands, leading to trailing: the theme's first, middle
// and last stop over the kit's floor.
std::array<GlassFloor::RGB, 3> themeStripBands(const SpaceTheme&);

// A row whose items are spread evenly over `width`, reaching `overhang`
// beyond each edge (a negative inset), with at least `minimumGap` between
// two items. Gives each item's leading edge; the items' leading edges may lie
// before 0 by the overhang.
struct SpreadRow {
    double itemWidth = 0;
    double overhang = 0;
    double minimumGap = 0;

    // The narrowest width the row fits in.
    double minimumWidth(int count) const;
    std::vector<double> offsets(int count, double width) const;
};

} // namespace tavro
