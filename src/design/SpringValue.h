// One number a view animates with a shared spring (an opacity, a width, the
// progress of a colour change). A new target takes over from wherever the
// running motion is, with its velocity, as springs do; without animation the
// value jumps. The owner redraws in `onChange`.
#pragma once

#include "design/Springs.h"

#include <functional>

namespace tavro {

class SpringValue {
public:
    // `widget` gives the frame clock and must outlive this value (make the
    // value a member of the widget).
    SpringValue(Gtk::Widget& widget, double initial, std::function<void(double)> onChange);
    ~SpringValue();
    SpringValue(const SpringValue&) = delete;
    SpringValue& operator=(const SpringValue&) = delete;

    double value() const { return value_; }
    // Where the value is heading (equal to value() when at rest).
    double target() const { return target_; }
    bool isAnimating() const;

    void animateTo(double target, const SharedAnimations::Spring& spring);
    // Stops any motion and sets the value at once.
    void jumpTo(double value);

private:
    static void onAnimationValue(double value, gpointer self);
    void stop();

    Gtk::Widget& widget_; // not owned: the widget owns this value
    double value_;
    double target_;
    std::function<void(double)> onChange_;
    GRef<AdwAnimation> animation_;
};

} // namespace tavro
