/*
 * Runs a chain of single timer steps. The caller sets pointerY and calls schedule, which plans a
 * step only if it would move the list; the step reads the list afresh, scrolls, reports and plans
 * the next. The chain ends when the pointer is outside the bands, the list is at its end or stop
 * is called.
 */
#include "sidebar/EdgeAutoscroller.h"

#include <algorithm>
#include <utility>

namespace tavro {

EdgeAutoscroller::EdgeAutoscroller(ScheduleFunction timer, std::function<ListScroll()> read,
    std::function<void(double)> scroll, std::function<void()> onStep)
    : timer_(std::move(timer))
    , read_(std::move(read))
    , scroll_(std::move(scroll))
    , onStep_(std::move(onStep))
{
}

double EdgeAutoscroller::speed(double y, double viewport)
{
    // A list no taller than two bands never scrolls.
    if (viewport <= 2 * bandHeight)
        return 0;
    if (y < bandHeight) {
        // At y = 7 this is (28 - 7) / 28 = 0.75, a step of -9; a pointer above the list counts as
        // y = 0 and gives -12.
        double t = (bandHeight - std::max(y, 0.0)) / bandHeight;
        return t <= 0 ? 0 : -largestStep * std::min(1.0, t);
    }
    if (y > viewport - bandHeight) {
        double t = (y - (viewport - bandHeight)) / bandHeight;
        return largestStep * std::min(1.0, t);
    }
    return 0;
}

void EdgeAutoscroller::schedule()
{
    if (!pointerY)
        return;
    auto scroll = read_();
    double v = speed(*pointerY, scroll.viewport);
    if (v == 0) {
        cancel_ = nullptr;
        return;
    }
    double largest = std::max(scroll.content - scroll.viewport, 0.0);
    // At either end the clamp returns the present offset, so no timer is started.
    double next = std::clamp(scroll.offset + v, 0.0, largest);
    if (next == scroll.offset) {
        cancel_ = nullptr;
        return;
    }
    cancel_ = timer_(stepDelay, [weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->step();
    });
}

void EdgeAutoscroller::stop()
{
    // Cleared first, so that a stop made from within onStep keeps the running step from planning
    // another.
    pointerY.reset();
    if (auto cancel = std::exchange(cancel_, nullptr))
        cancel();
}

void EdgeAutoscroller::step()
{
    cancel_ = nullptr;
    if (!pointerY)
        return;
    auto scroll = read_();
    double v = speed(*pointerY, scroll.viewport);
    if (v == 0)
        return;
    double next = std::min(std::max(scroll.content - scroll.viewport, 0.0), std::max(scroll.offset + v, 0.0));
    if (next == scroll.offset)
        return;
    scroll_(next);
    if (onStep_)
        onStep_();
    // onStep may already have planned a step; a second would overwrite its cancel function.
    if (!cancel_)
        schedule();
}

} // namespace tavro
