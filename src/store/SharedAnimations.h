// The motions the whole interface shares, so that every sliding, settling and
// spinning thing moves alike. Plain values: views turn them into libadwaita
// spring and timed animations.
#pragma once

#include <chrono>

namespace tavro {

struct SharedAnimations {
    // A spring as designers tune it: the time of one undamped oscillation and
    // the share of critical damping (1 settles without overshoot, less
    // overshoots). A new target takes over from the running motion at once.
    struct Spring {
        double response; // seconds
        double dampingRatio;
        double blendDuration; // seconds
    };

    enum class Curve { linear, easeInOut };

    // One pass of `duration` along the curve, repeated forever; with
    // `autoreverses` every other pass runs backwards.
    struct Timed {
        Curve curve;
        std::chrono::milliseconds duration;
        bool repeatsForever;
        bool autoreverses;
    };

    // Most of the interface: rows, panels, the sidebar showing and hiding.
    static constexpr Spring quickSpring { 0.22, 0.86, 0 };
    static constexpr Spring settleSpring { 0.18, 1.0, 0 };
    static constexpr Spring softSpring { 0.32, 1.0, 0 };
    // Progress spinners restart from their start value on every pass.
    static constexpr Timed spinForever { Curve::linear, std::chrono::milliseconds(1200), true, false };
    // The setup backdrop drifts to its end value and back, 16 s each way.
    static constexpr Timed breatheForever { Curve::easeInOut, std::chrono::milliseconds(16000), true, true };
};

} // namespace tavro
