#include "design/SpringValue.h"

namespace tavro {

SpringValue::SpringValue(Gtk::Widget& widget, double initial, std::function<void(double)> onChange)
    : widget_(widget), value_(initial), target_(initial), onChange_(std::move(onChange))
{
}

SpringValue::~SpringValue()
{
    stop();
}

bool SpringValue::isAnimating() const
{
    return animation_ && adw_animation_get_state(animation_.get()) == ADW_ANIMATION_PLAYING;
}

void SpringValue::animateTo(double target, const SharedAnimations::Spring& spring)
{
    if (target == target_ && (isAnimating() || value_ == target))
        return;
    // Carry the running motion's speed into the new one, so a reversed hover
    // turns around smoothly instead of stopping dead.
    double velocity = isAnimating() ? adw_spring_animation_get_velocity(ADW_SPRING_ANIMATION(animation_.get())) : 0;
    stop();
    target_ = target;
    animation_ = makeSpringAnimation(widget_, spring, value_, target,
        adw_callback_animation_target_new(&SpringValue::onAnimationValue, this, nullptr));
    adw_spring_animation_set_initial_velocity(ADW_SPRING_ANIMATION(animation_.get()), velocity);
    adw_animation_play(animation_.get());
}

void SpringValue::jumpTo(double value)
{
    stop();
    target_ = value;
    if (value_ == value)
        return;
    value_ = value;
    if (onChange_)
        onChange_(value_);
}

void SpringValue::onAnimationValue(double value, gpointer self)
{
    auto* spring = static_cast<SpringValue*>(self);
    spring->value_ = value;
    if (spring->onChange_)
        spring->onChange_(value);
}

void SpringValue::stop()
{
    if (!animation_)
        return;
    // The target calls back into this object: cut it loose before letting go,
    // since someone else may still hold the animation.
    GRef<AdwAnimation> animation = std::move(animation_);
    adw_animation_pause(animation.get());
}

} // namespace tavro
