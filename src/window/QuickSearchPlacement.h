// Where the Quick Search card and its window go on a monitor: the window is a
// transparent frame around the card with room for the card's shadow, and the
// card's top sits a third of the way down the monitor's work area. Desktop
// coordinates, y growing downwards. The controller places the window with it
// at each show; the card view takes its two frames.
#pragma once

namespace tavro {

struct QuickSearchPlacement {
    struct Rect {
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;
        double right() const { return x + width; }
        double bottom() const { return y + height; }
        bool operator==(const Rect&) const = default;
    };

    // The card's width on a monitor with room for it.
    static constexpr double cardWidth = 680;
    static constexpr double collapsedHeight = 56;
    static constexpr double expandedHeight = 560;
    // What the card keeps clear of the work area's edges.
    static constexpr double screenInset = 16;
    // The card's shadow (radius 26, 14 down) needs three radii and its offset.
    static constexpr double shadowRadius = 26;
    static constexpr double shadowOffsetY = 14;
    static constexpr double shadowMargin = 3 * shadowRadius + shadowOffsetY;

    // The window's frame on the desktop.
    Rect panelFrame;
    // The card while nothing shows under the field, and while results or a
    // message do; both relative to the window's top left.
    Rect collapsed;
    Rect expanded;

    // Placement on a monitor whose work area is `visible`.
    static QuickSearchPlacement make(const Rect& visible, double width = cardWidth);
    // One card frame on the desktop.
    static Rect cardFrame(bool expanded, const Rect& visible, double width = cardWidth);

    bool operator==(const QuickSearchPlacement&) const = default;
};

} // namespace tavro
