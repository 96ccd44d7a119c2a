// Where a space page scrolls so that a newly selected row shows with a margin
// above and below it.
#pragma once

#include "store/ListScroll.h"

#include <optional>

namespace tavro {

inline constexpr double scrollRevealMargin = 18;

// The offset to scroll to for a row spanning minY … maxY of the content;
// none when the row already shows with its margins. A row taller than the
// view shows its top.
std::optional<double> revealScrollOffset(double minY, double maxY, const ListScroll&);

} // namespace tavro
