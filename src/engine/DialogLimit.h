// The JavaScript dialogs of one visit: how many the page asked to show
// (counted when asked, before the answer) and whether the person ticked the
// box that stops them.
#pragma once

namespace tavro {

struct DialogLimit {
    int shown = 0;
    bool isStopped = false;

    bool operator==(const DialogLimit&) const = default;
};

} // namespace tavro
