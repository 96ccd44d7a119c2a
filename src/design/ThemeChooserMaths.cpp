/*
 * Computes colours, opacities, steps and spacing for the theme choosers without keeping any state.
 * A row narrower than its minimum is laid out at that minimum, so it overflows rather than
 * squeezing its gaps.
 */
#include "design/ThemeChooserMaths.h"

#include "design/KitColor.h"

#include <algorithm>
#include <cmath>

namespace tavro {

std::vector<GlassFloor::RGB> swatchGradient(std::span<const SpaceColor> colors)
{
    std::vector<GlassFloor::RGB> stops;
    for (SpaceColor color : colors)
        stops.push_back(color.color());
    if (stops.size() == 1)
        stops.push_back(stops.front());
    return stops;
}

double swatchRingOpacity(bool isSelected, bool isHovered)
{
    if (isSelected)
        return 1;
    return isHovered ? 0.3 : 0;
}

std::optional<int> strengthChange(double sliderValue, int strength)
{
    // NaN and infinity have no nearest whole number, and lround gives no defined result for them.
    if (!std::isfinite(sliderValue))
        return std::nullopt;
    int rounded = int(std::lround(sliderValue));
    if (rounded == strength)
        return std::nullopt;
    return rounded;
}

std::array<GlassFloor::RGB, 3> themeStripBands(const SpaceTheme& theme)
{
    ThemeStops stops = theme.stops(KitColor::floor.rgb());
    return { stops.first, stops.middle, stops.last };
}

double SpreadRow::minimumWidth(int count) const
{
    if (count <= 0)
        return 0;
    // Three items of 20 with a gap of 5 and an overhang of 2 need 60 + 10 - 4 = 66.
    return std::max(0.0, count * itemWidth + (count - 1) * minimumGap - 2 * overhang);
}

std::vector<double> SpreadRow::offsets(int count, double width) const
{
    std::vector<double> offsets;
    if (count <= 0)
        return offsets;
    // At width 86 that row reaches over 90, so the gap is (90 - 60) / 2 = 15 and the items start
    // at -2, 33 and 68; the last ends at 88, 2 past the edge. A lone item has no gap to divide by
    // and starts at -overhang.
    double reach = std::max(width, minimumWidth(count)) + 2 * overhang;
    double gap = count > 1 ? std::max(minimumGap, (reach - count * itemWidth) / (count - 1)) : 0;
    for (int index = 0; index < count; ++index)
        offsets.push_back(-overhang + index * (itemWidth + gap));
    return offsets;
}

} // namespace tavro
