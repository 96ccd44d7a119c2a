// Symbol names, as the model and the views speak of them ("folder",
// "chevron.right", a space's "leaf"), mapped to the themed icon names this
// program draws: Adwaita's symbolic icons, or the few symbolic icons the
// program ships where Adwaita has none. Every view that shows a symbol asks
// here, so one table decides how the whole interface looks.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tavro {

// The table itself.
struct IconCatalogue {
    struct Entry {
        std::string_view symbol;
        std::string_view iconName;
    };

    // Every symbol the catalogue knows, with its icon.
    static std::span<const Entry> entries();

    // What an unknown symbol draws: the icon of the store's own last-resort
    // space symbol, "circle.hexagongrid".
    static const std::string_view fallbackIconName;
};

// The icon name for a symbol. A symbol the table does not know (a space
// symbol from a newer version's store, say) gets the fallback, so a view
// always has something to draw. The first call with a display open adds the
// shipped icons to that display's icon theme.
std::string iconNameForSymbol(std::string_view symbol);

// Adds the shipped icons to the icon theme of the default display, once per
// display; nothing without a display.
void installShippedIcons();

} // namespace tavro
