#include "engine/WindowVerdict.h"

#include <chrono>

namespace tavro {

WindowVerdict windowVerdict(const WindowRequest& request, const PageActivity& activity, Duration now)
{
    // The menu choice is the person's own, like a click on a link that
    // targets a new window; the engine gives it no modifiers.
    if (request.chosenFromMenu)
        return WindowVerdict::tab;
    if (request.isLinkActivation && !request.scripted)
        return request.commandDown != request.shiftDown ? WindowVerdict::backgroundTab : WindowVerdict::tab;
    if (request.fromPopup)
        return WindowVerdict::blocked;
    if (request.siteAllows)
        return WindowVerdict::popup;
    if (!activity.lastInput || activity.inputSpent)
        return WindowVerdict::blocked;
    if (now - activity.lastInput->at > std::chrono::seconds(1))
        return WindowVerdict::blocked;
    return WindowVerdict::popup;
}

} // namespace tavro
