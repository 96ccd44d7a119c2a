/*
 * Finds the lowest opacity at which the dark floor keeps text readable, by stepping from 0 to 1 in
 * hundredths and testing contrast at each step. Theme colour lists become three stops, then nine
 * gradient samples, and the brightest sample of them all serves as the backdrop for the control
 * and theme floors. The see-through search instead tests its layers against all the samples.
 * Measured opacities, the colour lists and the brightest backdrop sit in function-local statics,
 * so the first call pays for the work and later calls return the same values.
 */
#include "design/GlassFloor.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace tavro::GlassFloor {

namespace {

constexpr double bodyTextContrast = 4.5;
constexpr double primaryTextContrast = 7.0;
constexpr double glassTintOpacity = 0.75;
// The see-through window lays the space's gradient over the desktop at 60 %.
constexpr double seeThroughThemeOpacity = 0.6;
constexpr double brightestLightening = 0.12;

// Undoes the sRGB encoding, since luminance must be summed from linear light. Small components use
// the straight segment, the rest the power curve: 0.5 encoded becomes about 0.214.
double linearised(double component)
{
    return component <= 0.04045 ? component / 12.92 : std::pow((component + 0.055) / 1.055, 2.4);
}

// Contrast of `text` drawn over `surface` with the surface itself.
double textContrast(const KitRGBA& text, const RGB& surface)
{
    return contrast(luminance(over(text, surface)), luminance(surface));
}

// Lays the fills in list order, each over the result so far, so the last one ends on top and
// reordering translucent fills changes the colour. With no fills the surface comes back as it is.
RGB filled(const RGB& surface, std::span<const KitRGBA> fills)
{
    RGB result = surface;
    for (const KitRGBA& fill : fills)
        result = over(fill, result);
    return result;
}

// Whether every text of every layer reaches body contrast over `surface`.
bool layersLegible(std::span<const QuietLayer::Resolved> layers, const RGB& surface)
{
    for (const QuietLayer::Resolved& layer : layers) {
        // Each layer starts again from the bare surface; layers are alternatives and do not stack
        // on one another.
        RGB base = filled(surface, layer.fills);
        for (const KitRGBA& text : layer.texts) {
            if (textContrast(text, base) < bodyTextContrast)
                return false;
        }
    }
    return true;
}

std::vector<QuietLayer::Resolved> resolvedLayers()
{
    std::vector<QuietLayer::Resolved> layers;
    for (const QuietLayer& layer : QuietLayer::all())
        layers.push_back(layer.resolvedInDark());
    return layers;
}

// The least step s = i / 100 that passes; 1 when none does.
template <typename Passes>
double firstPassingStep(Passes passes)
{
    // Counting in whole steps keeps rounding errors from adding up, as they would by adding 0.01
    // each time. The scan stops at the first pass and does not check that higher steps pass too. A
    // result of 1 can mean that step 100 passed or that none did.
    for (int step = 0; step <= 100; ++step) {
        double opacity = step / 100.0;
        if (passes(opacity))
            return opacity;
    }
    return 1.0;
}

KitRGBA floorAt(double opacity)
{
    KitRGBA color = floor();
    // Replaces the floor's own alpha; the two are not multiplied.
    color.alpha = opacity;
    return color;
}

} // namespace

double luminance(double red, double green, double blue)
{
    // The weights add up to 1, so black gives 0 and white gives 1.
    return 0.2126 * linearised(red) + 0.7152 * linearised(green) + 0.0722 * linearised(blue);
}

double luminance(const RGB& color)
{
    return luminance(color.red, color.green, color.blue);
}

double contrast(double luminanceA, double luminanceB)
{
    double lighter = std::max(luminanceA, luminanceB);
    double darker = std::min(luminanceA, luminanceB);
    // The 0.05 keeps the divisor above zero: white on black gives 1.05 / 0.05 = 21, and equal
    // luminances give 1.
    return (lighter + 0.05) / (darker + 0.05);
}

RGB mix(const RGB& from, const RGB& to, double fraction)
{
    // The fraction is not clamped, so callers keep it within 0 … 1. From 0.2 to 0.6 at 0.25 gives
    // 0.3.
    return {
        from.red + (to.red - from.red) * fraction,
        from.green + (to.green - from.green) * fraction,
        from.blue + (to.blue - from.blue) * fraction,
    };
}

RGB over(const KitRGBA& color, const RGB& base)
{
    return mix(base, color.rgb(), color.alpha);
}

KitRGBA resolvedInDark(const KitShade& shade)
{
    return shade.resolved(Contrast::normal);
}

bool isLegible(std::span<const QuietLayer::Resolved> layers, const KitRGBA& primary, const RGB& surface)
{
    if (textContrast(primary, surface) < primaryTextContrast)
        return false;
    return layersLegible(layers, surface);
}

double legibleOpacity(const RGB& backdrop)
{
    // Layers and primary text are resolved once here, because the test below may run 101 times.
    const std::vector<QuietLayer::Resolved> layers = resolvedLayers();
    const KitRGBA primary = resolvedInDark(KitColor::textPrimary);
    const RGB floorColor = floor().rgb();
    return firstPassingStep(
        [&](double opacity) { return isLegible(layers, primary, mix(backdrop, floorColor, opacity)); });
}

const std::vector<std::vector<SpaceColor>>& themeColourLists()
{
    static const std::vector<std::vector<SpaceColor>> lists = [] {
        std::span<const SpaceColor> colors = SpaceColor::allCases();
        std::vector<std::vector<SpaceColor>> all;
        for (SpaceColor a : colors)
            all.push_back({ a });
        for (SpaceColor a : colors) {
            for (SpaceColor b : colors) {
                if (a != b)
                    all.push_back({ a, b });
            }
        }
        for (SpaceColor a : colors) {
            for (SpaceColor b : colors) {
                for (SpaceColor c : colors) {
                    // All three comparisons are needed: a colour may not repeat even at the two
                    // ends, as in a, b, a.
                    if (a != b && b != c && a != c)
                        all.push_back({ a, b, c });
                }
            }
        }
        return all;
    }();
    return lists;
}

ThemeStops measuredStops(std::span<const SpaceColor> colors)
{
    const RGB base = floor().rgb();
    switch (colors.size()) {
    case 0:
        return { base, base, base };
    case 1: {
        RGB only = colors[0].color();
        // A single colour fades 40 % of the way to the floor at its end: a channel of 1.0 over a
        // floor of 0.1 ends at 0.64.
        return { only, only, mix(only, base, 0.4) };
    }
    case 2: {
        RGB first = colors[0].color();
        RGB last = colors[1].color();
        return { first, mix(first, last, 0.5), last };
    }
    default:
        // Colours after the third are ignored.
        return { colors[0].color(), colors[1].color(), colors[2].color() };
    }
}

std::array<RGB, 9> gradientSamples(const ThemeStops& stops)
{
    std::array<RGB, 9> samples;
    for (int j = 0; j < 9; ++j) {
        // Multiples of 0.125 are exact in binary, so t hits 0.5 exactly and sample 4 is the middle
        // stop itself. Sample 3, at t = 0.375, lies at u = 0.75 between first and middle. The ends
        // are copied so that no rounding from mix reaches them.
        double t = j * 0.125;
        const RGB& from = t < 0.5 ? stops.first : stops.middle;
        const RGB& to = t < 0.5 ? stops.middle : stops.last;
        double u = t < 0.5 ? 2 * t : 2 * (t - 0.5);
        if (u <= 0)
            samples[j] = from;
        else if (u >= 1)
            samples[j] = to;
        else
            samples[j] = mix(from, to, u);
    }
    return samples;
}

const RGB& brightestBackdrop()
{
    static const RGB brightest = [] {
        std::optional<RGB> kept;
        double keptLuminance = 0;
        for (const std::vector<SpaceColor>& list : themeColourLists()) {
            for (const RGB& sample : gradientSamples(measuredStops(list))) {
                double sampleLuminance = luminance(sample);
                // Strictly brighter only: among equals the earliest stays.
                if (!kept || sampleLuminance > keptLuminance) {
                    kept = sample;
                    keptLuminance = sampleLuminance;
                }
            }
        }
        // Without any sample, white stands in as the brightest backdrop possible.
        if (!kept)
            return RGB { 1, 1, 1 };
        return mix(*kept, RGB { 1, 1, 1 }, brightestLightening);
    }();
    return brightest;
}

KitRGBA floor()
{
    return resolvedInDark(KitColor::floor);
}

KitRGBA glassTint()
{
    return floorAt(glassTintOpacity);
}

KitRGBA solidFloor()
{
    return KitColor::floor;
}

double controlOpacitySearch(const RGB& backdrop, const KitRGBA& floor, const KitRGBA& secondary, const KitRGBA& primary)
{
    // Inside this function `floor` is the parameter and hides the function of that name, so the
    // search depends on its arguments alone.
    return firstPassingStep([&](double opacity) {
        RGB surface = mix(backdrop, floor.rgb(), opacity);
        // Secondary text is checked first; failing either rejects the step.
        if (textContrast(secondary, surface) < bodyTextContrast)
            return false;
        return textContrast(primary, surface) >= primaryTextContrast;
    });
}

double seeThroughOpacitySearch(const KitRGBA& floor, std::span<const QuietLayer::Resolved> layers,
    std::span<const std::vector<SpaceColor>> lists)
{
    // The samples do not depend on the step: take them once.
    std::vector<RGB> samples;
    for (const std::vector<SpaceColor>& list : lists) {
        for (const RGB& sample : gradientSamples(measuredStops(list)))
            samples.push_back(sample);
    }
    return firstPassingStep([&](double opacity) {
        // The stacking order matters: the floor covers a white desktop, then the theme covers the
        // floor. With a floor channel of 0.1 at opacity 0.5 the base is 0.55, and a theme channel
        // of 0.8 at 0.6 raises it to 0.70. Even a solid floor therefore stays tinted by the theme.
        // Without lists there is nothing to fail and the result is 0.
        RGB base = mix(RGB { 1, 1, 1 }, floor.rgb(), opacity);
        for (const RGB& sample : samples) {
            if (!layersLegible(layers, mix(base, sample, seeThroughThemeOpacity)))
                return false;
        }
        return true;
    });
}

double controlOpacity()
{
    static const double opacity = controlOpacitySearch(brightestBackdrop(), floor(),
        resolvedInDark(KitColor::textSecondary), resolvedInDark(KitColor::textPrimary));
    return opacity;
}

KitRGBA controlFloor()
{
    return floorAt(controlOpacity());
}

double seeThroughOpacity()
{
    static const double opacity = [] {
        const std::vector<QuietLayer::Resolved> layers = resolvedLayers();
        return seeThroughOpacitySearch(floor(), layers, themeColourLists());
    }();
    return opacity;
}

KitRGBA seeThroughFloor()
{
    return floorAt(seeThroughOpacity());
}

double opacityOverTheme()
{
    static const double opacity = legibleOpacity(brightestBackdrop());
    return opacity;
}

double opacityOverWhite()
{
    static const double opacity = legibleOpacity(RGB { 1, 1, 1 });
    return opacity;
}

} // namespace tavro::GlassFloor
