// What the Quick Search card is drawn with: the theme of the browser window
// that last had the keyboard and the person's window style. The controller
// takes it at each show; the card's view reads it.
#pragma once

#include "store/SpaceTheme.h"
#include "store/WindowStyle.h"

namespace tavro {

struct QuickSearchLook {
    SpaceTheme theme = SpaceTheme::standard();
    WindowStyle style = WindowStyle::glassControls;

    bool operator==(const QuickSearchLook&) const = default;
};

} // namespace tavro
