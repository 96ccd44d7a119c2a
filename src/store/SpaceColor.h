// One of the nine named colours a space theme is made of. Stored by its raw
// value inside a theme's text form; every view that paints a space reads it.
#pragma once

#include "store/GlassFloorRGB.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

namespace tavro {

class SpaceColor {
public:
    enum Case : std::uint8_t { sunset, amber, sage, teal, sky, indigo, lilac, rose, graphite };

    constexpr SpaceColor(Case value) : value_(value) {}
    constexpr operator Case() const { return value_; }

    // All nine, in the order the choosers show them.
    static std::span<const SpaceColor> allCases();

    // Accepts exactly the nine lower-case raw values and nothing else.
    static std::optional<SpaceColor> fromRawValue(std::string_view text);

    // The stored name: stored themes hold it, so it never changes.
    std::string_view rawValue() const;
    // The raw value with its first letter in upper case.
    std::string_view displayName() const;
    // The colour a swatch or tint paints (opacity 1).
    GlassFloor::RGB color() const;
    // The darker colour the backdrop's gradient maths mixes into its base.
    GlassFloor::RGB stopColor() const;

private:
    Case value_;
};

} // namespace tavro

template <>
struct std::hash<tavro::SpaceColor> {
    std::size_t operator()(tavro::SpaceColor color) const noexcept
    {
        return std::hash<int>()(static_cast<tavro::SpaceColor::Case>(color));
    }
};
