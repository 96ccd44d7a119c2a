/*
 * Wraps one libadwaita spring animation that is made at the first animate() and reused for each
 * later motion. Frames arrive in valueChanged(), which stores the value and passes it on; the end
 * arrives in animationDone(), which runs the completion once. Both reach the object through a
 * heap-allocated hook, whose owner the destructor clears.
 */
#include "sidebar/SpringMotion.h"

#include "design/Springs.h"

#include <adwaita.h>

namespace tavro {

// Shared with the animation's callbacks, which may outlive the motion while
// libadwaita finishes a running animation: they check `owner` first.
struct SpringMotion::Hook {
    SpringMotion* owner;
};

namespace {

double pace = 1;

AdwSpringParams* springParams(const SharedAnimations::Spring& spring)
{
    // With a pace of 2 the stiffness is divided by 4; the spring's frequency goes with the square
    // root of stiffness over mass, so it halves and the motion takes twice as long.
    auto parameters = springParameters(spring);
    // The same damping ratio with the stiffness divided by the square of the
    // factor gives the same path, that many times slower.
    return adw_spring_params_new(parameters.dampingRatio, parameters.mass, parameters.stiffness / (pace * pace));
}

} // namespace

SpringMotion::SpringMotion(void* widget, std::function<void(double)> onValue)
    : widget_(widget), onValue_(std::move(onValue))
{
}

SpringMotion::~SpringMotion()
{
    if (!animation_)
        return;
    // Cleared before the reference is dropped: a running animation can live on and still call
    // back. The hook is not deleted here, as the animation target's destroy notify does that.
    hook_->owner = nullptr;
    g_signal_handlers_disconnect_by_data(animation_, hook_);
    g_object_unref(animation_);
}

void SpringMotion::valueChanged(double value, void* data)
{
    auto* hook = static_cast<Hook*>(data);
    if (!hook->owner)
        return;
    // Stored before the callback, so that value() already gives the new number inside it.
    hook->owner->value_ = value;
    hook->owner->onValue_(value);
}

void SpringMotion::animationDone(AdwAnimation*, void* data)
{
    auto* hook = static_cast<Hook*>(data);
    if (!hook->owner)
        return;
    auto* self = hook->owner;
    self->isRunning_ = false;
    // The completion is moved out and the state settled before it runs, so it can start another
    // motion whose own completion lands in `done_` and stays there. Nothing of `self` is touched
    // after the call.
    if (auto done = std::move(self->done_)) {
        self->done_ = {};
        done();
    }
}

void SpringMotion::animate(double target, const SharedAnimations::Spring& spring, std::function<void()> done)
{
    animate(value_, target, spring, std::move(done));
}

void SpringMotion::animate(double from, double target, const SharedAnimations::Spring& spring,
    std::function<void()> done)
{
    if (!animation_) {
        hook_ = new Hook { this };
        auto* animationTarget = adw_callback_animation_target_new(&SpringMotion::valueChanged, hook_,
            [](void* data) { delete static_cast<Hook*>(data); });
        // The animation takes over the parameters and the target.
        animation_ = adw_spring_animation_new(GTK_WIDGET(widget_), from, target, springParams(spring), animationTarget);
        g_signal_connect(animation_, "done", G_CALLBACK(&SpringMotion::animationDone), hook_);
    } else {
        // Replaced: the old motion's completion must not run.
        done_ = {};
        // Pausing emits no "done". Playing a paused animation starts it again from the beginning,
        // with the values set below.
        adw_animation_pause(animation_);
        auto* params = springParams(spring);
        adw_spring_animation_set_spring_params(ADW_SPRING_ANIMATION(animation_), params);
        // The setter takes its own reference, so the one made here is given back, unlike in the
        // first branch.
        adw_spring_params_unref(params);
        adw_spring_animation_set_value_from(ADW_SPRING_ANIMATION(animation_), from);
        adw_spring_animation_set_value_to(ADW_SPRING_ANIMATION(animation_), target);
    }
    // Both are set before playing: with animations off or the widget unmapped, play finishes
    // within the call. Set afterwards, the completion would be missed and `isRunning_` would stay
    // true.
    done_ = std::move(done);
    isRunning_ = true;
    adw_animation_play(animation_);
}

void SpringMotion::jump(double value)
{
    // The paused animation is kept for the next animate(). The dropped completion does not run,
    // even if `value` equals the old target.
    if (animation_ && isRunning_) {
        done_ = {};
        adw_animation_pause(animation_);
        isRunning_ = false;
    }
    value_ = value;
    onValue_(value);
}

void SpringMotion::moveTo(double target, const SharedAnimations::Spring& spring, bool animated)
{
    moveTo(value_, target, spring, animated);
}

void SpringMotion::moveTo(double from, double target, const SharedAnimations::Spring& spring, bool animated)
{
    if (animated)
        animate(from, target, spring);
    else
        jump(target);
}

void SpringMotion::setPaceForTesting(double factor)
{
    pace = factor;
}

void SpringMotion::finish()
{
    // Skipping delivers the target value and then "done", so the completion runs as usual. The
    // guard matters after jump(): skipping the paused animation would carry the value on to the
    // abandoned target.
    if (animation_ && isRunning_)
        adw_animation_skip(animation_);
}

} // namespace tavro
