/*
 * Shrinks a rectangle equally on both sides of each axis, with the corner radius reduced by the
 * same inset down to zero.
 */
#include "sidebar/SelectionFillShape.h"

#include <algorithm>

namespace tavro {

SidebarRect SelectionFillShape::outline() const
{
    // Negative sizes become zero first, since std::clamp needs an upper bound not below its lower
    // one.
    double width = std::max(rect.width, 0.0);
    double height = std::max(rect.height, 0.0);
    double dx = std::clamp(inset, 0.0, width / 2);
    double dy = std::clamp(inset, 0.0, height / 2);
    return SidebarRect { rect.x + dx, rect.y + dy, width - 2 * dx, height - 2 * dy };
}

double SelectionFillShape::cornerRadius() const
{
    return std::max(radius - inset, 0.0);
}

} // namespace tavro
