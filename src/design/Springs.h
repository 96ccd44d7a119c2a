// Turns the shared springs (store/SharedAnimations.h: quickSpring,
// settleSpring, softSpring) and timings into libadwaita animations, so that every
// moving thing in the interface follows the same motion. libadwaita honours
// the desktop's Reduce Motion (gtk-enable-animations off) by itself: the
// animation then jumps to its end value on the next frame.
#pragma once

#include "platform/GObjectRef.h"
#include "store/SharedAnimations.h"

#include <adwaita.h>
#include <gtkmm/widget.h>

#include <functional>

namespace tavro {

// libadwaita's spring is a damped harmonic oscillator of mass, stiffness and
// damping ratio; a designer's spring gives the period of the undamped motion
// (response) instead. With mass 1, stiffness = (2π / response)².
struct SpringParameters {
    double dampingRatio;
    double mass;
    double stiffness;

    bool operator==(const SpringParameters&) const = default;
};

SpringParameters springParameters(const SharedAnimations::Spring&);

// A spring animation of `widget`'s clock from `from` to `to`, not yet played.
// `target` is adopted (pass a freshly made target).
GRef<AdwAnimation> makeSpringAnimation(
    Gtk::Widget& widget, const SharedAnimations::Spring&, double from, double to, AdwAnimationTarget* target);

// A timed animation of `widget`'s clock from `from` to `to` along the shared
// curve, repeated as the timing says, not yet played. `target` is adopted.
GRef<AdwAnimation> makeTimedAnimation(
    Gtk::Widget& widget, const SharedAnimations::Timed&, double from, double to, AdwAnimationTarget* target);

// Animates a double property of `object` (e.g. a widget's "opacity").
GRef<AdwAnimation> makePropertySpring(Gtk::Widget& widget, GObject* object, const char* property,
    const SharedAnimations::Spring&, double from, double to);

// Calls `onValue` with every value of the motion. The callback is owned by the
// animation; keep the animation no longer than what the callback touches.
GRef<AdwAnimation> makeCallbackSpring(Gtk::Widget& widget, const SharedAnimations::Spring&, double from, double to,
    std::function<void(double)> onValue);

// The desktop's Reduce Motion, as seen from `widget`'s display: moving and
// scaling transitions become fades (or nothing) while it is on.
bool reduceMotion(Gtk::Widget& widget);

} // namespace tavro
