// The process-wide look settings the kit follows: the desktop's high contrast
// (libadwaita's style manager), the program's own Reduce Transparency, and
// whether glass can be drawn see-through at all. `install` is called once
// after GTK starts (the application does it); it switches the contrast-aware
// whites of design.css while high contrast is on.
#pragma once

#include "design/KitColor.h"

#include <sigc++/signal.h>

namespace tavro {

class KitLook {
public:
    // Watches the default style manager; safe to call more than once.
    static void install();

    static Contrast contrast();

    // Glass surfaces are drawn opaque while this is on.
    static bool reduceTransparency();
    static void setReduceTransparency(bool);

    // Glass is a tint over a blur of what lies behind it, and GTK 4.8 cannot
    // blur behind a widget. The tint alone lets whatever lies beneath (a
    // page's text above all) run through the text written on the glass, so
    // without the blur glass takes the opaque form it has for Reduce
    // Transparency.
    static constexpr bool blursBehindGlass = false;
    // Whether glass panels and floating floors draw their opaque form, by
    // the process-wide settings alone (a window may still ask for it).
    static bool drawsGlassOpaque() { return !blursBehindGlass || reduceTransparency(); }

    // Emitted when the contrast or Reduce Transparency changes.
    static sigc::signal<void()>& changed();

    // The CSS that gives the contrast-aware whites their high-contrast alphas
    // (aliases of named colours that design.css defines; no literal colours).
    static const char* highContrastCss();
};

} // namespace tavro
