/*
 * Decides when the highlight slides, fades or settles, as a small state machine. select moves it
 * on and numbers each change; the caller runs the matching animation and passes that number to
 * finish, which settles the phase if no newer change has come. While a slide runs, settled still
 * names the row the fill last rested on and destination the row it heads for.
 */
#include "sidebar/SelectionFillHandOver.h"

namespace tavro {

using Phase = SelectionFillHandOver::Phase;
using Kind = SelectionFillStep::Kind;

Phase SelectionFillHandOver::drawingPhase(const std::optional<SelectionFillKey>& selected,
    const std::set<SelectionFillKey>& present, bool reduceMotion) const
{
    if (reduceMotion)
        return Phase::settled;
    if (phase != Phase::settled)
        return phase;
    // select has not run yet here, so settled still names the old row and a coming slide can be
    // foreseen.
    return selected && canTravel(*selected, present) ? Phase::travelling : Phase::settled;
}

bool SelectionFillHandOver::canTravel(const SelectionFillKey& key, const std::set<SelectionFillKey>& present) const
{
    return settled && *settled != key && present.contains(*settled) && present.contains(key);
}

SelectionFillStep SelectionFillHandOver::select(const std::optional<SelectionFillKey>& key,
    const std::set<SelectionFillKey>& present, bool reduceMotion)
{
    auto raised = [this](Kind kind) { return SelectionFillStep { kind, ++travel }; };
    switch (phase) {
    case Phase::settled:
        if (key == settled)
            return { Kind::unchanged, travel };
        if (reduceMotion || !key || !canTravel(*key, present)) {
            settled = key;
            destination.reset();
            return raised(Kind::settled);
        }
        phase = Phase::travelling;
        destination = key;
        return raised(Kind::travel);
    case Phase::travelling:
    case Phase::fading:
        if (reduceMotion) {
            phase = Phase::settled;
            destination.reset();
            settled = key;
            return raised(Kind::settled);
        }
        // Losing the selection in mid-slide fades the fill; at rest it settles on none at once.
        if (!key) {
            if (phase == Phase::fading)
                return { Kind::unchanged, travel };
            phase = Phase::fading;
            destination.reset();
            return raised(Kind::fade);
        }
        if (phase == Phase::travelling && key == destination)
            return { Kind::unchanged, travel };
        // A key that is not on the page cannot be travelled to; the fill
        // settles on it at once, as it would at rest.
        if (!present.contains(*key)) {
            phase = Phase::settled;
            destination.reset();
            settled = key;
            return raised(Kind::settled);
        }
        // Only the target has to be on the page, as the fill is already under way; it may also be
        // the row it came from.
        phase = Phase::travelling;
        destination = key;
        return raised(Kind::travel);
    }
    return { Kind::unchanged, travel };
}

bool SelectionFillHandOver::finish(int64_t number)
{
    // If slide 4 was replaced by slide 5, finish(4) leaves the state alone.
    if (number != travel || phase == Phase::settled)
        return false;
    settled = phase == Phase::travelling ? destination : std::nullopt;
    phase = Phase::settled;
    destination.reset();
    return true;
}

} // namespace tavro
