// The process-wide look settings the kit follows: the desktop's high contrast
// (libadwaita's style manager) and the program's own Reduce Transparency.
// `install` is called once after GTK starts (the application does it); it
// switches the contrast-aware whites of design.css while high contrast is on.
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

    // Emitted when the contrast or Reduce Transparency changes.
    static sigc::signal<void()>& changed();

    // The CSS that gives the contrast-aware whites their high-contrast alphas
    // (aliases of named colours that design.css defines; no literal colours).
    static const char* highContrastCss();
};

} // namespace tavro
