// Scrolls a list by itself while a drag rests near its top or bottom edge, so
// that rows out of view can be reached. The page hands it the pointer's height
// in the visible area on every drag report and stops it when the drag leaves.
// GTK reports no motion while the pointer rests, so after every step the page
// is told (`onStep`) to work out its drop target again from the last pointer.
#pragma once

#include "platform/Scheduler.h"
#include "store/ListScroll.h"

#include <functional>
#include <memory>
#include <optional>

namespace tavro {

// Made with make_shared: a planned step holds it weakly.
class EdgeAutoscroller : public std::enable_shared_from_this<EdgeAutoscroller> {
public:
    static constexpr double bandHeight = 28;
    static constexpr double largestStep = 12;
    static constexpr Duration stepDelay = std::chrono::milliseconds(16);

    EdgeAutoscroller(ScheduleFunction timer, std::function<ListScroll()> read, std::function<void(double)> scroll,
        std::function<void()> onStep = nullptr);

    // The scroll distance of one step for a pointer at y in a visible area
    // `viewport` high: negative towards the top, 0 outside both bands.
    static double speed(double y, double viewport);

    std::optional<double> pointerY;
    bool isStepPending() const { return bool(cancel_); }

    // Plans the next step for `pointerY`; call it only while no step is pending.
    void schedule();
    void stop();

private:
    void step();

    ScheduleFunction timer_;
    std::function<ListScroll()> read_;
    std::function<void(double)> scroll_;
    std::function<void()> onStep_;
    CancelFunction cancel_;
};

} // namespace tavro
