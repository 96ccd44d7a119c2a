/*
 * Finds the session a window's page commands act on and passes on focus requests, keeping no state
 * of its own. The held-redirect lookup goes from the selected entry to its attached pop-up, or
 * failing that to its existing tab session, so callers must expect null.
 */
#include "window/FrontSession.h"

#include "engine/PageSession.h"
#include "host/LivePages.h"
#include "store/BrowserStore.h"
#include "store/SidebarEntry.h"
#include "window/WindowState.h"

namespace tavro {

std::shared_ptr<PageSession> frontSession(const WindowState& window, bool lookingPastLibrary)
{
    return window.frontSession(lookingPastLibrary);
}

std::shared_ptr<PageSession> heldMoveSession(const WindowState& window)
{
    auto entry = window.selectedEntry();
    if (!entry)
        return nullptr;
    // Answers no for a null session, so neither lookup below needs its own null check.
    auto offers = [](const std::shared_ptr<PageSession>& session) {
        return session && session->pageNotes.get().heldMove && !session->insecureWarning.get();
    };
    // An attached pop-up settles the answer: when it offers nothing, the tab's held redirect is
    // not tried.
    if (auto attached = window.livePages()->attachedPopup(*entry))
        return offers(attached->session) ? attached->session : nullptr;
    auto tab = window.livePages()->existingSession(*entry);
    return offers(tab) ? tab : nullptr;
}

void requestPageFocus(WindowState& window)
{
    // The page command's request: refused while something else holds the
    // keyboard (the window's own steps ask unconditionally).
    if (window.isClosed() || window.commandBar.get() || window.library.get())
        return;
    window.requestPageFocus();
}

} // namespace tavro
