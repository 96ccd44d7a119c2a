/*
 * Keeps a slide as two ends and a starting progress, which retarget() sets and rect() blends
 * between. An end with a key follows its row, while one without stays at a fixed rectangle. Both
 * methods must be given the same running progress value.
 */
#include "sidebar/SelectionFillTrack.h"

#include <cmath>

namespace tavro {

void SelectionFillTrack::retarget(const std::optional<End>& end, const std::optional<SidebarRect>& drawn,
    double progress)
{
    // Hiding pins the target to the last drawn rectangle without a key, so later row changes no
    // longer move it.
    if (!end) {
        if (!isShown)
            return;
        isShown = false;
        if (drawn) {
            from.reset();
            to = End { std::nullopt, *drawn };
        }
        return;
    }
    if (isShown && to && to->key && to->key == end->key)
        return;
    if (isShown && drawn) {
        // An arrived slide hands over its old target with its key, so the new origin still follows
        // that row; one in flight starts from the drawn rectangle.
        bool arrived = std::abs(progress - (start + 1)) < 0.001;
        if (!from || arrived)
            from = to;
        else
            from = End { std::nullopt, *drawn };
        to = end;
        start = progress;
        return;
    }
    from.reset();
    to = end;
    isShown = true;
    // Puts t at 1 at once, so a fill that was hidden appears at its target without sliding.
    start = progress - 1;
}

std::optional<SidebarRect> SelectionFillTrack::rect(double progress,
    const std::map<SelectionFillKey, SidebarRect>& rows) const
{
    auto resolve = [&](const End& end) {
        if (end.key) {
            if (auto found = rows.find(*end.key); found != rows.end())
                return found->second;
        }
        return end.rect;
    };
    if (!to)
        return std::nullopt;
    SidebarRect target = resolve(*to);
    if (!from)
        return target;
    SidebarRect origin = resolve(*from);
    double t = progress - start;
    // From 10 to 30, t = 0.5 gives 20 and an overshooting t = 1.1 gives 32.
    auto mix = [t](double a, double b) { return a + (b - a) * t; };
    return SidebarRect { mix(origin.x, target.x), mix(origin.y, target.y), mix(origin.width, target.width),
        mix(origin.height, target.height) };
}

} // namespace tavro
