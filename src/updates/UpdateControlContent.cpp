/*
 * Maps an update phase to what the person sees: once for the update row, once for the menu item.
 * Both mappings depend on their arguments alone and keep no state, so a caller has to ask again
 * whenever the phase changes.
 */
#include "updates/UpdateControlContent.h"

namespace tavro {

std::optional<UpdateControlContent> UpdateControlContent::forPhase(const UpdatePhase& phase)
{
    using K = UpdatePhase::Kind;
    switch (phase.kind) {
    case K::checking:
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

UpdateCommand UpdateCommand::of(UpdateChannel channel, const UpdatePhase& phase)
{
    if (channel == UpdateChannel::store)
        return {};
    using K = UpdatePhase::Kind;
    bool ready = phase.kind == K::ready;
    // A ready phase is never busy, so its item is always enabled. Title and installs both follow
    // ready, which keeps the label and the effect of choosing it in step.
    bool busy = ((phase.kind == K::checking || phase.kind == K::downloading) && phase.byPerson) || phase.kind == K::installing;
    return {true, ready ? UpdateTexts::updateTavroNow : UpdateTexts::checkForUpdates, !busy, ready};
}

std::string updateButtonHelpText(const UpdateVersion& version)
{
    return "Tavro " + version.version + " (" + version.build + ") is ready. Installs it and reopens Tavro.";
}

} // namespace tavro
