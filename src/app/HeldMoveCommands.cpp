/*
 * The presence test and both answers rest on one lookup, heldMoveSession, where a null result
 * means there is nothing left to answer.
 */
#include "app/HeldMoveCommands.h"

#include "engine/PageSession.h"
#include "store/BrowserStore.h"
#include "window/FrontSession.h"
#include "window/WindowState.h"

namespace tavro {

bool HeldMoveCommands::arePresent(const WindowState& window)
{
    return heldMoveSession(window) != nullptr;
}

void HeldMoveCommands::stay(WindowState& window)
{
    auto session = heldMoveSession(window);
    if (!session)
        return;
    session->stayOnPage();
    requestPageFocus(window);
}

void HeldMoveCommands::follow(WindowState& window)
{
    auto session = heldMoveSession(window);
    // The null check comes first, so hibernation matters only once there is a redirect to follow.
    if (!session || window.store()->isHibernating())
        return;
    session->goToHeldMove();
    requestPageFocus(window);
}

} // namespace tavro
