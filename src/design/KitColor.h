// The interface's shared colours. Views styled with CSS use the named colours
// and classes of resources/css/design.css (`@kit_text_primary`,
// `.kit-text-secondary`, `.kit-fill-hover` …), never literal values; the
// values here are for the kit's floor maths and the few views that draw
// themselves (backdrops, washes). Both say the same thing: change one, change
// the other.
//
// The interface is drawn dark under every desktop style; only the three
// contrast-aware whites change, taking higher alphas while the desktop asks for
// high contrast (see KitLook, which switches the CSS for them).
#pragma once

#include "design/KitRGBA.h"

namespace tavro {

enum class Contrast { normal, high };

struct KitColor {
    // White whose alpha depends on the desktop's contrast setting.
    struct ContrastAwareWhite {
        double normalAlpha;
        double highContrastAlpha;

        constexpr KitRGBA resolved(Contrast contrast) const
        {
            return KitRGBA::white(contrast == Contrast::high ? highContrastAlpha : normalAlpha);
        }
    };
    static constexpr ContrastAwareWhite contrastAwareWhite(double normalAlpha, double highContrastAlpha)
    {
        return { normalAlpha, highContrastAlpha };
    }

    // Fixed sRGB colours.
    static constexpr KitRGBA floor { 0.09, 0.09, 0.105, 1 };
    static constexpr KitRGBA raisedFloor { 0.15, 0.15, 0.17, 1 };
    static constexpr KitRGBA pageFloor { 0.125, 0.125, 0.14, 1 };
    static constexpr KitRGBA warning { 1.0, 0.74, 0.40, 1 };
    static constexpr KitRGBA destructive { 1.0, 0.62, 0.58, 1 };

    // White and black at fixed opacities.
    static constexpr KitRGBA textPrimary = KitRGBA::white(0.92);
    // Equal in value to textPrimary, but its own constant: the favicon letter
    // may change without the text changing.
    static constexpr KitRGBA faviconLetter = KitRGBA::white(0.92);
    static constexpr KitRGBA textDisabled = KitRGBA::white(0.22);
    static constexpr KitRGBA surfaceFill = KitRGBA::white(0.12);
    static constexpr KitRGBA selectedFill = KitRGBA::white(0.14);
    static constexpr KitRGBA pressedFill = KitRGBA::white(0.10);
    static constexpr KitRGBA tileFill = KitRGBA::white(0.07);
    static constexpr KitRGBA restFill = KitRGBA::white(0.065);
    static constexpr KitRGBA hoverFill = KitRGBA::white(0.06);
    static constexpr KitRGBA panelFill = KitRGBA::white(0.05);
    static constexpr KitRGBA fieldFill = KitRGBA::white(0.04);
    static constexpr KitRGBA switchTrackOff = KitRGBA::white(0.46);
    static constexpr KitRGBA switchKnob = KitRGBA::white(1.0);
    static constexpr KitRGBA scrim = KitRGBA::black(0.25);
    // Behind selected text in every field. Strong enough to tell a completed
    // suffix from typed text on any of the interface's floors, weak enough
    // that primary text over it keeps 4.5:1 on the raised floor.
    static constexpr KitRGBA textSelection = KitRGBA::white(0.26);

    // Contrast-aware whites.
    static constexpr ContrastAwareWhite textSecondary { 0.80, 0.86 };
    static constexpr ContrastAwareWhite textTertiary { 0.68, 0.72 };
    static constexpr ContrastAwareWhite hairline { 0.09, 0.24 };

    // CSS classes that set a widget's text colour (`color`).
    struct Text {
        static constexpr const char* primary = "kit-text-primary";
        static constexpr const char* secondary = "kit-text-secondary";
        static constexpr const char* tertiary = "kit-text-tertiary";
        static constexpr const char* disabled = "kit-text-disabled";
        static constexpr const char* warning = "kit-text-warning";
        static constexpr const char* destructive = "kit-text-destructive";
        // Dark text in the floor colour, for filled primary buttons.
        static constexpr const char* onTint = "kit-text-on-tint";
    };

    // CSS classes that set a widget's background colour.
    struct Fill {
        static constexpr const char* floor = "kit-fill-floor";
        static constexpr const char* raisedFloor = "kit-fill-raised-floor";
        static constexpr const char* pageFloor = "kit-fill-page-floor";
        static constexpr const char* surface = "kit-fill-surface";
        static constexpr const char* selected = "kit-fill-selected";
        static constexpr const char* pressed = "kit-fill-pressed";
        static constexpr const char* tile = "kit-fill-tile";
        static constexpr const char* rest = "kit-fill-rest";
        static constexpr const char* hover = "kit-fill-hover";
        static constexpr const char* panel = "kit-fill-panel";
        static constexpr const char* field = "kit-fill-field";
        static constexpr const char* scrim = "kit-fill-scrim";
    };

    // A 1-point border in the hairline colour, drawn inside the widget's edge.
    static constexpr const char* hairlineBorder = "kit-hairline";
};

} // namespace tavro
