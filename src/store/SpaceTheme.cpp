/*
 * Turns a space's theme into its stored text and back, edits its colour list and computes its
 * three gradient stops. Reading splits the text at "@" and then at "+", gives the fallback at the
 * first bad piece, and hands the rest to normalized, which applies the limits. toggle keeps the
 * colour count within bounds itself, while text and stops take the fields as they stand.
 */
#include "store/SpaceTheme.h"

#include <algorithm>
#include <charconv>

namespace tavro {

namespace {

constexpr std::int64_t defaultStrength = 80;
constexpr std::int64_t lowestStrength = 25;
constexpr std::int64_t highestStrength = 100;
constexpr std::size_t mostColors = 3;

// Splits at every separator and keeps empty pieces, so that "a++b" or a
// trailing "@" is seen for what it is rather than read as something tidier.
std::vector<std::string_view> splitKeepingEmpty(std::string_view text, char separator)
{
    // Ends up with at least one piece, since empty text gives one empty piece; fromText relies on
    // this when it reads parts[0].
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// An optional "+" or "-", then decimal digits only, within 64 bits.
std::optional<std::int64_t> readStrength(std::string_view text)
{
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
        digits.remove_prefix(1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // from_chars takes a minus sign but not a plus sign.
    std::string_view number = text.front() == '+' ? digits : text;
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // A number beyond 64 bits fails here and leads to the fallback theme, while 9999999999 still
    // fits and is later clamped to 100.
    if (error != std::errc() || end != number.data() + number.size())
        return std::nullopt;
    return value;
}

GlassFloor::RGB towards(const GlassFloor::RGB& from, const GlassFloor::RGB& to, double fraction)
{
    return {
        from.red + (to.red - from.red) * fraction,
        from.green + (to.green - from.green) * fraction,
        from.blue + (to.blue - from.blue) * fraction,
    };
}

} // namespace

std::string SpaceTheme::text() const
{
    std::string result;
    for (std::size_t index = 0; index < colors.size(); ++index) {
        if (index > 0)
            result += '+';
        result += colors[index].rawValue();
    }
    result += '@';
    result += std::to_string(strength);
    return result;
}

SpaceTheme SpaceTheme::fromText(std::string_view text)
{
    auto parts = splitKeepingEmpty(text, '@');
    if (parts.size() > 2)
        return fallback();
    // Stays in force when the text has no "@": "sunset" alone reads as sunset at 80. A bare
    // "sunset@" has an empty second part, which readStrength refuses.
    std::int64_t strength = defaultStrength;
    if (parts.size() == 2) {
        auto read = readStrength(parts[1]);
        if (!read)
            return fallback();
        strength = *read;
    }

    std::vector<SpaceColor> colors;
    for (std::string_view piece : splitKeepingEmpty(parts[0], '+')) {
        auto color = SpaceColor::fromRawValue(piece);
        if (!color)
            return fallback();
        colors.push_back(*color);
    }
    // Text that parses but breaks the limits is adjusted, not refused: "sunset+sunset+rose@10"
    // becomes sunset and rose at 25.
    return normalized(colors, strength);
}

SpaceTheme SpaceTheme::normalized(std::span<const SpaceColor> colors, std::int64_t strength)
{
    SpaceTheme theme;
    for (SpaceColor color : colors) {
        if (theme.colors.size() == mostColors)
            break;
        if (std::find(theme.colors.begin(), theme.colors.end(), color) == theme.colors.end())
            theme.colors.push_back(color);
    }
    if (theme.colors.empty())
        theme.colors.push_back(SpaceColor::sunset);
    // Clamping at 64 bits comes first, so the cast to int cannot lose anything.
    theme.strength = static_cast<int>(std::clamp(strength, lowestStrength, highestStrength));
    return theme;
}

void SpaceTheme::toggle(SpaceColor color)
{
    auto found = std::find(colors.begin(), colors.end(), color);
    if (found != colors.end()) {
        // Removing the last colour is ignored, which keeps the list from becoming empty.
        if (colors.size() > 1)
            colors.erase(found);
        return;
    }
    // With sunset, rose and teal chosen, adding sky drops sunset and leaves rose, teal, sky, so
    // rose now leads the gradient.
    if (colors.size() >= mostColors)
        colors.erase(colors.begin());
    colors.push_back(color);
}

std::optional<SpaceTheme::Preset> SpaceTheme::matchingPreset(std::span<const SpaceColor> colors)
{
    for (const Preset& preset : presets()) {
        // Passing both ends compares the lengths too: sunset alone does not match the "Sunset"
        // preset, and neither does rose followed by sunset.
        if (std::equal(preset.colors.begin(), preset.colors.end(), colors.begin(), colors.end()))
            return preset;
    }
    return std::nullopt;
}

ThemeStops SpaceTheme::stops(const GlassFloor::RGB& base) const
{
    // Strength 80 gives 0.8, so a channel of 0.1 in the base and 0.4 in the stop colour mixes to
    // 0.34.
    double t = strength / 100.0;
    std::vector<GlassFloor::RGB> mixed;
    for (SpaceColor color : colors) {
        if (t <= 0)
            mixed.push_back(base);
        else if (t >= 1)
            mixed.push_back(color.stopColor());
        else
            mixed.push_back(towards(base, color.stopColor(), t));
    }
    switch (mixed.size()) {
    case 0:
        return { base, base, base };
    case 1:
        // A single colour fades 40% of the way back to the base at its last stop: 0.34 over a base
        // of 0.1 ends at 0.244.
        return { mixed[0], mixed[0], towards(mixed[0], base, 0.4) };
    case 2:
        return { mixed[0], towards(mixed[0], mixed[1], 0.5), mixed[1] };
    default:
        return { mixed[0], mixed[1], mixed[2] };
    }
}

std::span<const SpaceTheme::Preset> SpaceTheme::presets()
{
    using enum SpaceColor::Case;
    // Static because the returned span only points into this list and must outlive the call.
    static const std::vector<Preset> all {
        { "Sunset", { sunset, rose } },
        { "Dusk", { sunset, lilac, indigo } },
        { "Ember", { amber, sunset } },
        { "Meadow", { sage, teal } },
        { "Lagoon", { teal, sky, indigo } },
        { "Orchid", { rose, lilac } },
        { "Aurora", { sage, sky, lilac } },
        { "Graphite", { graphite } },
    };
    return all;
}

const SpaceTheme& SpaceTheme::standard()
{
    static const SpaceTheme theme { { SpaceColor::sunset, SpaceColor::rose }, 80 };
    return theme;
}

const SpaceTheme& SpaceTheme::fallback()
{
    static const SpaceTheme theme { { SpaceColor::sunset }, 80 };
    return theme;
}

} // namespace tavro
