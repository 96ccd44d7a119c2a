// The command bar's own type sizes, as CSS classes of commandbar.css. Quick
// Search uses `symbol` for its magnifying glass and `hint` for its hint.
#pragma once

#include "design/KitFont.h"

namespace tavro {

struct CommandBarFont {
    static constexpr KitFont field { 18, 400, "command-bar-font-field" };
    static constexpr KitFont symbol { 17, 500, "command-bar-font-symbol" };
    static constexpr KitFont rowSymbol { 13, 500, "command-bar-font-row-symbol" };
    static constexpr KitFont title { 14, 400, "command-bar-font-title" };
    static constexpr KitFont subtitle { 13, 400, "command-bar-font-subtitle" };
    static constexpr KitFont hint { 12, 500, "command-bar-font-hint" };
    static constexpr KitFont returnGlyph { 10, 600, "command-bar-font-return" };
};

} // namespace tavro
