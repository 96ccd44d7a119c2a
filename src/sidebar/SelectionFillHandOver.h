// Who draws the selected row's highlight on one space page: at rest the row
// itself; while the selection moves between two rows of the page, the page's
// layer, which slides the highlight across and hands it back on arrival. The
// page owns one hand-over; its layer steps it and reads its phase.
#pragma once

#include "sidebar/SelectionFillKey.h"
#include "sidebar/SelectionFillStep.h"

#include <cstdint>
#include <optional>
#include <set>

namespace tavro {

struct SelectionFillHandOver {
    enum class Phase { settled, travelling, fading };

    std::optional<SelectionFillKey> settled;
    Phase phase = Phase::settled;
    std::optional<SelectionFillKey> destination;
    int64_t travel = 0;

    bool operator==(const SelectionFillHandOver&) const = default;

    // The phase that decides whether the layer draws; it already reads
    // `travelling` in the update in which the selection moves, before the
    // layer has stepped the hand-over.
    Phase drawingPhase(const std::optional<SelectionFillKey>& selected, const std::set<SelectionFillKey>& present,
        bool reduceMotion) const;
    bool canTravel(const SelectionFillKey&, const std::set<SelectionFillKey>& present) const;
    SelectionFillStep select(const std::optional<SelectionFillKey>&, const std::set<SelectionFillKey>& present,
        bool reduceMotion);
    // Ends the slide or fade numbered `travel`; gives whether it did (a newer
    // change owns the layer otherwise).
    bool finish(int64_t travel);
};

} // namespace tavro
