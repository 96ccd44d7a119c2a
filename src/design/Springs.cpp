/*
 * Converts the shared spring and timing descriptions into libadwaita animations that are returned
 * unplayed. The property and callback variants only build a target and pass it to
 * makeSpringAnimation, so every spring made here goes through the same parameter conversion.
 */
#include "design/Springs.h"

#include <numbers>

namespace tavro {

SpringParameters springParameters(const SharedAnimations::Spring& spring)
{
    // A response of 0.5 gives about 12.57 radians per second and a stiffness of about 157.9. The
    // response must not be zero, as it is the divisor.
    double angularFrequency = 2 * std::numbers::pi / spring.response;
    return { spring.dampingRatio, 1.0, angularFrequency * angularFrequency };
}

GRef<AdwAnimation> makeSpringAnimation(
    Gtk::Widget& widget, const SharedAnimations::Spring& spring, double from, double to, AdwAnimationTarget* target)
{
    SpringParameters parameters = springParameters(spring);
    AdwSpringParams* params = adw_spring_params_new(parameters.dampingRatio, parameters.mass, parameters.stiffness);
    // The animation takes over both the params and the target.
    return GRef<AdwAnimation>::adopt(adw_spring_animation_new(widget.gobj(), from, to, params, target));
}

GRef<AdwAnimation> makeTimedAnimation(
    Gtk::Widget& widget, const SharedAnimations::Timed& timing, double from, double to, AdwAnimationTarget* target)
{
    auto animation = GRef<AdwAnimation>::adopt(
        adw_timed_animation_new(widget.gobj(), from, to, guint(timing.duration.count()), target));
    auto* timed = ADW_TIMED_ANIMATION(animation.get());
    // Every curve other than linear gets the cubic ease.
    adw_timed_animation_set_easing(
        timed, timing.curve == SharedAnimations::Curve::linear ? ADW_LINEAR : ADW_EASE_IN_OUT_CUBIC);
    // libadwaita reads a repeat count of 0 as endless. Alternating shows only from the second run
    // on, so a single run always goes forward.
    adw_timed_animation_set_repeat_count(timed, timing.repeatsForever ? 0 : 1);
    adw_timed_animation_set_alternate(timed, timing.autoreverses);
    return animation;
}

GRef<AdwAnimation> makePropertySpring(Gtk::Widget& widget, GObject* object, const char* property,
    const SharedAnimations::Spring& spring, double from, double to)
{
    return makeSpringAnimation(widget, spring, from, to, adw_property_animation_target_new(object, property));
}

namespace {

void callOnValue(double value, gpointer data)
{
    (*static_cast<std::function<void(double)>*>(data))(value);
}

void deleteOnValue(gpointer data)
{
    delete static_cast<std::function<void(double)>*>(data);
}

} // namespace

GRef<AdwAnimation> makeCallbackSpring(Gtk::Widget& widget, const SharedAnimations::Spring& spring, double from,
    double to, std::function<void(double)> onValue)
{
    // The C target carries just a pointer, so the function moves to the heap to outlive this call.
    // deleteOnValue frees it when the target is destroyed.
    auto* callback = new std::function<void(double)>(std::move(onValue));
    return makeSpringAnimation(
        widget, spring, from, to, adw_callback_animation_target_new(callOnValue, callback, deleteOnValue));
}

bool reduceMotion(Gtk::Widget& widget)
{
    return !adw_get_enable_animations(widget.gobj());
}

} // namespace tavro
