// The path the layer's selection fill follows: where the current slide
// started and where it is heading, each either a row (followed by key, so
// the fill keeps up with rows that move while it slides) or a fixed
// rectangle. Progress runs from `start` to `start` + 1 over one slide.
#pragma once

#include "sidebar/SelectionFillKey.h"
#include "sidebar/SidebarRect.h"

#include <map>
#include <optional>

namespace tavro {

struct SelectionFillTrack {
    struct End {
        std::optional<SelectionFillKey> key;
        SidebarRect rect; // used when the row's frame is not known, always without a key
        bool operator==(const End&) const = default;
    };

    std::optional<End> from;
    std::optional<End> to;
    bool isShown = false;
    double start = 0;

    bool operator==(const SelectionFillTrack&) const = default;

    // Points the track at a new end. `drawn` is where the fill was last drawn
    // and `progress` the progress it was drawn at: a slide in flight goes on
    // from the rectangle on screen instead of jumping.
    void retarget(const std::optional<End>&, const std::optional<SidebarRect>& drawn, double progress);

    // The fill's rectangle at a progress value, rows looked up by key; none
    // without a target. Progress is not clamped: a spring that overshoots
    // carries the fill past its row and back.
    std::optional<SidebarRect> rect(double progress, const std::map<SelectionFillKey, SidebarRect>& rows) const;
};

} // namespace tavro
