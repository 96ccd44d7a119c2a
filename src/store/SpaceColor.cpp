/*
 * Answers questions about a space colour from one constant table, whose row is picked by the
 * colour's enum value. The accessors go through factsOf, while fromRawValue works the other way
 * and searches the colours for the one with a given stored name. The enum and the table must
 * therefore keep the same order.
 */
#include "store/SpaceColor.h"

#include <array>

namespace tavro {

namespace {

struct ColorFacts {
    std::string_view rawValue;
    std::string_view displayName;
    GlassFloor::RGB color;
    GlassFloor::RGB stopColor;
};

// Brings channels of 0 to 255 to the 0 to 1 scale of the table's other colours: 105 becomes about
// 0.412.
constexpr GlassFloor::RGB bytes(int red, int green, int blue)
{
    return { red / 255.0, green / 255.0, blue / 255.0 };
}

// Indexed by SpaceColor::Case. The raw values live in every stored space's
// theme text: never rename them.
constexpr std::array<ColorFacts, 9> colorFacts { {
    { "sunset", "Sunset", { 0.95, 0.68, 0.53 }, bytes(105, 59, 40) },
    { "amber", "Amber", { 0.94, 0.80, 0.52 }, bytes(89, 67, 28) },
    { "sage", "Sage", { 0.56, 0.80, 0.62 }, bytes(40, 78, 52) },
    { "teal", "Teal", { 0.47, 0.76, 0.76 }, bytes(30, 78, 79) },
    { "sky", "Sky", { 0.56, 0.77, 0.95 }, bytes(39, 72, 110) },
    { "indigo", "Indigo", { 0.62, 0.62, 0.93 }, bytes(63, 63, 135) },
    { "lilac", "Lilac", { 0.72, 0.62, 0.92 }, bytes(81, 59, 124) },
    { "rose", "Rose", { 0.93, 0.62, 0.70 }, bytes(114, 52, 75) },
    { "graphite", "Graphite", { 0.70, 0.72, 0.77 }, bytes(66, 70, 79) },
} };

// A colour left out here would be missing from allCases and unreadable to fromRawValue, even with
// a row in the table.
constexpr std::array<SpaceColor, 9> everyColor {
    SpaceColor::sunset, SpaceColor::amber, SpaceColor::sage, SpaceColor::teal, SpaceColor::sky,
    SpaceColor::indigo, SpaceColor::lilac, SpaceColor::rose, SpaceColor::graphite,
};

const ColorFacts& factsOf(SpaceColor color)
{
    // teal has the value 3 and so reads the fourth row.
    return colorFacts[static_cast<std::size_t>(static_cast<SpaceColor::Case>(color))];
}

} // namespace

std::span<const SpaceColor> SpaceColor::allCases()
{
    return everyColor;
}

std::optional<SpaceColor> SpaceColor::fromRawValue(std::string_view text)
{
    for (SpaceColor color : everyColor) {
        if (color.rawValue() == text)
            return color;
    }
    return std::nullopt;
}

std::string_view SpaceColor::rawValue() const
{
    return factsOf(*this).rawValue;
}

std::string_view SpaceColor::displayName() const
{
    return factsOf(*this).displayName;
}

GlassFloor::RGB SpaceColor::color() const
{
    return factsOf(*this).color;
}

GlassFloor::RGB SpaceColor::stopColor() const
{
    return factsOf(*this).stopColor;
}

} // namespace tavro
