// The Library's keyboard stops, in Tab order: the section bar, the search
// field, the current list and the list's footer button. Tab and Shift+Tab
// walk the stops that are shown at the moment and wrap around at the ends.
#pragma once

#include <array>
#include <optional>
#include <set>

namespace tavro {

enum class LibraryFocus { sections, search, list, footer };

inline constexpr std::array<LibraryFocus, 4> libraryFocusOrder {
    LibraryFocus::sections, LibraryFocus::search, LibraryFocus::list, LibraryFocus::footer
};

// The stop Tab (or Shift+Tab, `backward`) reaches from `from` among
// `present`; none when no other stop is present.
inline std::optional<LibraryFocus> nextLibraryStop(LibraryFocus from, bool backward, const std::set<LibraryFocus>& present)
{
    const int count = int(libraryFocusOrder.size());
    for (int step = 1; step <= count; ++step) {
        int index = (int(from) + (backward ? -step : step) + count * 2) % count;
        if (present.contains(libraryFocusOrder[size_t(index)]))
            return libraryFocusOrder[size_t(index)];
    }
    return std::nullopt;
}

} // namespace tavro
