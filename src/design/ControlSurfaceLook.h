// The three looks of a control's background and the rule that picks one from
// the window's style and the two flags its surroundings set.
#pragma once

#include "store/WindowStyle.h"

namespace tavro {

enum class ControlSurfaceLook {
    glass, // the control floats as glass: a floor tint with an outer shadow
    standIn, // glass that must not be drawn: an opaque-looking substitute
    quiet, // a flat fill
};

// Only a glass-controls window draws glass controls, and never on a surface
// that already floats.
constexpr ControlSurfaceLook chooseControlSurfaceLook(WindowStyle style, bool onFloatingSurface, bool drawsOpaqueGlass)
{
    if (style != WindowStyle::glassControls || onFloatingSurface)
        return ControlSurfaceLook::quiet;
    if (drawsOpaqueGlass)
        return ControlSurfaceLook::standIn;
    return ControlSurfaceLook::glass;
}

} // namespace tavro
