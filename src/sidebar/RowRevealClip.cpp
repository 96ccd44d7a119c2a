/*
 * Takes the row's still hidden height off the shadow's reach to get how far the clip extends
 * below.
 */
#include "sidebar/RowRevealClip.h"

#include "sidebar/SidebarConstants.h"

#include <algorithm>

namespace tavro {

SidebarRect rowRevealClip(const SidebarRect& slot, double fraction, double rowHeight)
{
    const double reach = sidebarConstants::raisedShadowReach;
    // A fraction above 1 hides nothing.
    double hidden = std::max((1 - fraction) * rowHeight, 0.0);
    return SidebarRect { slot.x - reach, slot.y - 2, slot.width + 2 * reach,
        slot.height + 2 + 2 + std::max(reach - 2 - hidden, 0.0) };
}

} // namespace tavro
