/*
 * Turns a page position into two neighbouring themes and a fraction, then mixes that pair into one
 * colour or into gradient stops. Both mixes only read the pair, so neither depends on the other
 * having run.
 */
#include "design/SpaceColorBlend.h"

#include "design/KitColor.h"

#include <cmath>

namespace tavro {

std::optional<SpaceColorBlend> SpaceColorBlend::atPosition(double position, std::span<const SpaceTheme> themes)
{
    if (themes.empty())
        return std::nullopt;
    const std::size_t count = themes.size();
    // A NaN or infinite position must stop here, since casting it to an index further down would
    // be undefined. Even plus infinity gives the first theme.
    if (count == 1 || !std::isfinite(position))
        return SpaceColorBlend { themes.front(), themes.front(), 0 };
    double clamped = std::clamp(position, 0.0, static_cast<double>(count - 1));
    auto lower = static_cast<std::size_t>(std::floor(clamped));
    // With three themes, 1.25 gives lower 1, upper 2 and fraction 0.25. At 2 both indices are 2
    // and the fraction is 0.
    std::size_t upper = std::min(lower + 1, count - 1);
    double fraction = upper != lower ? clamped - static_cast<double>(lower) : 0;
    return SpaceColorBlend { themes[lower], themes[upper], fraction };
}

namespace {

// Every theme the program makes has a colour; an empty one shows sunset
// rather than failing.
SpaceColor firstColor(const SpaceTheme& theme)
{
    return theme.colors.empty() ? SpaceColor(SpaceColor::sunset) : theme.colors.front();
}

} // namespace

KitRGBA SpaceColorBlend::resolve() const
{
    const KitRGBA a = KitRGBA::opaque(firstColor(from).color());
    const KitRGBA b = KitRGBA::opaque(firstColor(to).color());
    const float t = static_cast<float>(fraction);
    auto between = [t](double x, double y) {
        float fx = static_cast<float>(x);
        float fy = static_cast<float>(y);
        return static_cast<double>(fx + (fy - fx) * t);
    };
    return { between(a.red, b.red), between(a.green, b.green), between(a.blue, b.blue), between(a.alpha, b.alpha) };
}

ThemeStops SpaceColorBlend::stops() const
{
    const GlassFloor::RGB base = KitColor::floor.rgb();
    return ThemeStops::mix(from.stops(base), to.stops(base), fraction);
}

} // namespace tavro
