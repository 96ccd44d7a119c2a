// One value moved by a spring, on a widget's frame clock: the sidebar's rows,
// fills and scroll positions animate through it. A new target takes over
// from the value on screen. The spring finishes at once when animations are
// off (Reduce Motion) or the widget is not on screen.
#pragma once

#include "store/SharedAnimations.h"

#include <functional>

typedef struct _AdwAnimation AdwAnimation;

namespace tavro {

class SpringMotion {
public:
    // `onValue` hears every new value; the widget only lends its frame clock
    // and must outlive the motion (make the motion a member of the widget).
    SpringMotion(void* widget, std::function<void(double)> onValue);
    ~SpringMotion();
    SpringMotion(const SpringMotion&) = delete;
    SpringMotion& operator=(const SpringMotion&) = delete;

    // Moves from the current value to `target`; `done` runs when the value
    // arrives, never for a motion that a later call replaced.
    void animate(double target, const SharedAnimations::Spring&, std::function<void()> done = {});
    void animate(double from, double target, const SharedAnimations::Spring&, std::function<void()> done = {});
    // Stops any motion and sets the value (telling `onValue`).
    void jump(double value);
    // `animate` when `animated`, else `jump` to the target.
    void moveTo(double target, const SharedAnimations::Spring&, bool animated);
    void moveTo(double from, double target, const SharedAnimations::Spring&, bool animated);
    // Ends the running motion at its target, as if it had arrived.
    void finish();

    double value() const { return value_; }
    bool isRunning() const { return isRunning_; }

    // Every motion started from now on runs `factor` times slower (1: as
    // designed). Animations run on the frame clock's wall time, which a test
    // cannot hold: a slow spring lets it catch a motion half way on a machine
    // busy enough to skip many frames.
    static void setPaceForTesting(double factor);

private:
    struct Hook;
    static void valueChanged(double, void*);
    static void animationDone(AdwAnimation*, void*);

    void* widget_; // GtkWidget, not owned
    std::function<void(double)> onValue_;
    std::function<void()> done_;
    Hook* hook_ = nullptr;
    AdwAnimation* animation_ = nullptr;
    double value_ = 0;
    bool isRunning_ = false;
};

} // namespace tavro
