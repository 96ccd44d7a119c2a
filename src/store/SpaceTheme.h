// A space's colour theme: one to three named colours and the strength with
// which they tint the dark base. Stored as text in `Space::colorName`; the
// store, the window, the sidebar, the space editor, the setup flow and the
// settings read it back, and the design kit turns it into gradient stops.
#pragma once

#include "store/GlassFloorRGB.h"
#include "store/SpaceColor.h"
#include "store/ThemeStops.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavro {

struct SpaceTheme {
    // A named colour list that the space editor and the setup flow offer.
    struct Preset {
        std::string name;
        std::vector<SpaceColor> colors;

        // The eight names are distinct, so the name is the identity.
        const std::string& id() const { return name; }
        bool operator==(const Preset&) const = default;
    };

    // In the order chosen; the first colour leads the gradient.
    std::vector<SpaceColor> colors;
    // The percentage of each colour mixed into the base.
    int strength = 80;

    bool operator==(const SpaceTheme&) const = default;

    // The stored form, e.g. "sunset+rose@80", written as the theme is (not
    // normalised first). Stored spaces depend on this exact shape.
    std::string text() const;

    // Reads a stored text. Anything that is not exactly the written shape
    // gives `fallback()` as a whole: dropping an unknown colour silently would
    // show a different theme than the one that was saved.
    static SpaceTheme fromText(std::string_view text);

    // Keeps the first three distinct colours (sunset when none remain) and
    // clamps the strength to 25 … 100. Takes the strength at full width so
    // that a huge stored number clamps instead of wrapping.
    static SpaceTheme normalized(std::span<const SpaceColor> colors, std::int64_t strength);

    // Adds the colour at the end (dropping the first of three to make room),
    // or removes it; a theme's only colour stays.
    void toggle(SpaceColor color);

    // The first preset whose list is exactly `colors`, in order.
    static std::optional<Preset> matchingPreset(std::span<const SpaceColor> colors);

    // The gradient stops over `base`. A theme without colours (which no
    // operation here makes) paints the plain base.
    ThemeStops stops(const GlassFloor::RGB& base) const;

    static std::span<const Preset> presets();
    // Sunset and rose at 80: the default space, the setup and start-up.
    static const SpaceTheme& standard();
    // Sunset alone at 80: what an unreadable text gives.
    static const SpaceTheme& fallback();
};

} // namespace tavro

template <>
struct std::hash<tavro::SpaceTheme> {
    std::size_t operator()(const tavro::SpaceTheme& theme) const noexcept
    {
        std::size_t seed = std::hash<int>()(theme.strength);
        for (tavro::SpaceColor color : theme.colors)
            seed = seed * 31 + std::hash<tavro::SpaceColor>()(color);
        return seed;
    }
};

template <>
struct std::hash<tavro::SpaceTheme::Preset> {
    std::size_t operator()(const tavro::SpaceTheme::Preset& preset) const noexcept
    {
        return std::hash<std::string>()(preset.name);
    }
};
