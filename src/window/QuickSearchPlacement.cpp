#include "window/QuickSearchPlacement.h"

#include <algorithm>
#include <cmath>

namespace tavro {

QuickSearchPlacement::Rect QuickSearchPlacement::cardFrame(bool expanded, const Rect& visible, double width)
{
    double w = std::max(0.0, std::min(visible.width - 2 * screenInset, width));
    double wanted = expanded ? expandedHeight : collapsedHeight;
    double h = std::max(0.0, std::min(visible.height - 2 * screenInset, wanted));
    // Both cards share this top edge, so the expanded card grows downwards
    // from the collapsed one unless the work area's bottom pushes it up.
    // std::round takes halves away from zero.
    double top = visible.bottom() - std::round(visible.height * 2 / 3);
    double y = std::min(top, visible.bottom() - screenInset - h);
    y = std::max(y, visible.y + screenInset);
    double x = std::round(visible.x + visible.width / 2 - w / 2);
    return { x, y, w, h };
}

QuickSearchPlacement QuickSearchPlacement::make(const Rect& visible, double width)
{
    Rect collapsed = cardFrame(false, visible, width);
    Rect expanded = cardFrame(true, visible, width);
    double left = std::min(collapsed.x, expanded.x) - shadowMargin;
    double top = std::min(collapsed.y, expanded.y) - shadowMargin;
    double right = std::max(collapsed.right(), expanded.right()) + shadowMargin;
    double bottom = std::max(collapsed.bottom(), expanded.bottom()) + shadowMargin;
    QuickSearchPlacement placement;
    placement.panelFrame = { left, top, right - left, bottom - top };
    auto relative = [&](const Rect& card) { return Rect { card.x - left, card.y - top, card.width, card.height }; };
    placement.collapsed = relative(collapsed);
    placement.expanded = relative(expanded);
    return placement;
}

} // namespace tavro
