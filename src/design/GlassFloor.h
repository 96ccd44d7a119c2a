// The floor maths: how opaque the dark floor under the interface's text must
// be for that text to stay legible (WCAG 2 relative luminance and contrast)
// over the worst backdrop a space theme or the desktop can show. Each floor is
// measured once, on first use, and kept; views read the kept values. All of it
// is plain arithmetic on gamma-encoded sRGB components, testable without a
// display.
#pragma once

#include "store/GlassFloorRGB.h"
#include "design/KitShade.h"
#include "design/QuietLayer.h"
#include "store/SpaceColor.h"
#include "store/ThemeStops.h"

#include <array>
#include <span>
#include <vector>

namespace tavro::GlassFloor {

// WCAG 2 relative luminance of gamma-encoded sRGB components.
double luminance(double red, double green, double blue);
double luminance(const RGB&);
// (lighter + 0.05) / (darker + 0.05): at least 1, symmetric.
double contrast(double luminanceA, double luminanceB);

// `color` laid over `base` with the colour's own alpha (times `opacity`),
// mixing the encoded components as the drawing does.
RGB over(const KitRGBA& color, const RGB& base);
RGB mix(const RGB& from, const RGB& to, double fraction);

// A colour as it resolves on the dark interface at normal contrast.
KitRGBA resolvedInDark(const KitShade&);

// Text colour and quiet layers legible over `surface`: the primary text at
// 7:1 and every layer's every text at 4.5:1 over its filled colour.
bool isLegible(std::span<const QuietLayer::Resolved> layers, const KitRGBA& primary, const RGB& surface);

// The least opacity step (a multiple of 0.01) at which the floor over
// `backdrop` is legible; 1.0 when none is.
double legibleOpacity(const RGB& backdrop);

// Every colour list a theme can hold: the 9 single colours, the 72 ordered
// pairs and the 504 ordered triples, in case order.
const std::vector<std::vector<SpaceColor>>& themeColourLists();

// The stops a colour list shows at full strength over the floor, as the floor
// searches measure them: from the colours' own swatch values, the brightest a
// theme is ever shown, so that a floor legible over these is legible over
// every backdrop the program draws.
ThemeStops measuredStops(std::span<const SpaceColor> colors);
// Nine samples along a gradient of stops, at t = 0, 0.125, … 1.
std::array<RGB, 9> gradientSamples(const ThemeStops&);

// The brightest sample of any theme gradient, lightened 12 % toward white.
const RGB& brightestBackdrop();

// The once-made floors and opacities.
KitRGBA floor();
KitRGBA glassTint(); // the floor at 0.75
KitRGBA solidFloor();
double controlOpacity(); // controls over the brightest backdrop
KitRGBA controlFloor();
double seeThroughOpacity(); // the see-through window over a white desktop
KitRGBA seeThroughFloor();
double opacityOverTheme();
double opacityOverWhite();

// The searches on their own, for any inputs.
double controlOpacitySearch(const RGB& backdrop, const KitRGBA& floor, const KitRGBA& secondary, const KitRGBA& primary);
double seeThroughOpacitySearch(const KitRGBA& floor, std::span<const QuietLayer::Resolved> layers,
    std::span<const std::vector<SpaceColor>> lists);

} // namespace tavro::GlassFloor
