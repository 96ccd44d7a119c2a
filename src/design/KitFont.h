// The interface's fonts: the desktop's interface font at a size and weight.
// Views put the CSS class on a label (`label.add_css_class(KitFont::body.cssClass)`);
// sizes are the design's points, drawn as logical pixels.
#pragma once

namespace tavro {

struct KitFont {
    double size;
    int weight; // CSS font-weight: 400 regular, 500 medium, 600 semibold, 700 bold
    const char* cssClass;

    static const KitFont body;
    static const KitFont bodyMedium;
    static const KitFont small;
    static const KitFont smallStrong;
    static const KitFont label;
    static const KitFont badge;
};

inline constexpr KitFont KitFont::body { 13, 400, "kit-font-body" };
inline constexpr KitFont KitFont::bodyMedium { 13, 500, "kit-font-body-medium" };
inline constexpr KitFont KitFont::small { 12, 400, "kit-font-small" };
inline constexpr KitFont KitFont::smallStrong { 12, 600, "kit-font-small-strong" };
inline constexpr KitFont KitFont::label { 11, 600, "kit-font-label" };
inline constexpr KitFont KitFont::badge { 10, 700, "kit-font-badge" };

} // namespace tavro
