/*
 * Maps an update phase to a note, a button carrying the ready version, or nothing when idle.
 */
#include "platform/UpdateControlContent.h"

namespace tavro {

std::optional<UpdateControlContent> UpdateControlContent::forPhase(const UpdatePhase& phase)
{
    using K = UpdatePhase::Kind;
    switch (phase.kind) {
    case K::checking:
        // Checking and downloading appear just when byPerson is set; otherwise they give no
        // content. Wrapping the note in std::optional gives both arms of the conditional a common
        // type.
        return phase.byPerson ? std::optional(note(UpdateTexts::checking)) : std::nullopt;
    case K::downloading:
        return phase.byPerson ? std::optional(note(UpdateTexts::downloading)) : std::nullopt;
    case K::ready:
        return button(phase.version);
    case K::installing:
        return note(UpdateTexts::installing);
    case K::failed:
        return note(phase.failure == UpdateFailure::cannotUpdateHere ? UpdateTexts::cannotUpdateHere
                                                                      : UpdateTexts::failed);
    case K::upToDate:
        return note(UpdateTexts::upToDate);
    case K::idle:
        break;
    }
    return std::nullopt;
}

} // namespace tavro
