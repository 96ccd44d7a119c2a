/*
 * Brings a row into view by the top or bottom edge it overruns, limited to the scrollable range.
 */
#include "sidebar/ScrollReveal.h"

#include <algorithm>
#include <cmath>

namespace tavro {

std::optional<double> revealScrollOffset(double minY, double maxY, const ListScroll& scroll)
{
    const double margin = scrollRevealMargin;
    double target;
    // With offset 0 and a view of 100, a row at 100 … 130 gives min(82, 48) = 48.
    if (minY < scroll.offset + margin)
        target = minY - margin;
    else if (maxY > scroll.offset + scroll.viewport - margin)
        target = std::min(minY - margin, maxY - scroll.viewport + margin);
    else
        return std::nullopt;
    target = std::min(std::max(target, 0.0), std::max(scroll.content - scroll.viewport, 0.0));
    if (std::abs(target - scroll.offset) < 0.5)
        return std::nullopt;
    return target;
}

} // namespace tavro
