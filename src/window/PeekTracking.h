// What keeps a hidden sidebar's peek open: held reasons, menus open over it,
// where the pointer is, the pending leave check, and where the pointer rested
// at the window's edge when the last peek ended (so that a pointer that never
// moved does not start the peek again). The window state owns one; the
// browser window's peek watcher and resize handle write the holds and menus.
#pragma once

#include "platform/Scheduler.h"
#include "window/SidebarPeekHold.h"
#include "window/WindowPoint.h"

#include <cmath>
#include <optional>
#include <set>

namespace tavro {

struct PeekTracking {
    std::set<SidebarPeekHold> holds;
    std::set<const void*> openMenus; // by identity only, never dereferenced
    bool isPointerInside = false;
    CancelFunction cancelLeave; // empty: no leave check pending
    std::optional<WindowPoint> edgeRestingPoint;

    // Moves smaller than this, on both axes, are the pointer's own jitter and
    // keep it resting where the last peek left it.
    static constexpr double restingTolerance = 0.5;

    // Whether the pointer, now at `point`, still rests where the last peek
    // left it: within the tolerance in x and in y. Half a point or more away
    // on either axis is a move.
    static bool stillRests(const std::optional<WindowPoint>& resting, WindowPoint point)
    {
        return resting && std::abs(resting->x - point.x) < restingTolerance
            && std::abs(resting->y - point.y) < restingTolerance;
    }
};

} // namespace tavro
