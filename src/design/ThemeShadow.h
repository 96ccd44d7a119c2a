// The kit's drop shadows. CSS users take the class (`.kit-shadow-panel` …),
// which draws the same shadow as a box-shadow; GTK draws an outset box-shadow
// only outside the widget's rounded box, so a translucent surface never shows
// its own shadow through itself (see OuterShadow).
#pragma once

#include "design/KitRGBA.h"

namespace tavro {

struct ThemeShadow {
    KitRGBA color;
    double radius; // blur radius in points
    double x;
    double y; // positive is downward

    bool operator==(const ThemeShadow&) const = default;

    static const ThemeShadow lift;
    static const ThemeShadow panel;
    static const ThemeShadow floating;
    static const ThemeShadow knob;

    // The CSS class drawing this shadow; none for a shadow not in the table.
    const char* cssClass() const;
};

inline constexpr ThemeShadow ThemeShadow::lift { KitRGBA::black(0.18), 3, 0, 1 };
inline constexpr ThemeShadow ThemeShadow::panel { KitRGBA::black(0.35), 14, 0, 3 };
inline constexpr ThemeShadow ThemeShadow::floating { KitRGBA::black(0.45), 40, 0, 18 };
inline constexpr ThemeShadow ThemeShadow::knob { KitRGBA::black(0.30), 1, 0, 0.5 };

inline const char* ThemeShadow::cssClass() const
{
    if (*this == lift)
        return "kit-shadow-lift";
    if (*this == panel)
        return "kit-shadow-panel";
    if (*this == floating)
        return "kit-shadow-floating";
    if (*this == knob)
        return "kit-shadow-knob";
    return nullptr;
}

} // namespace tavro
