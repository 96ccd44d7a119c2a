/*
 * Works in two steps: readSession() copies the page's values into plain facts, then of() derives
 * the row's state from those facts alone. The caller fills in the sidebar facts between the two,
 * and of() needs no window or page.
 */
#include "sidebar/SidebarControlsState.h"

#include "engine/PageSession.h"

namespace tavro {

void SidebarControlsFacts::readSession(const PageSession* session)
{
    hasSession = session != nullptr;
    canGoBack = session && session->canGoBack.get();
    canGoForward = session && session->canGoForward.get();
    hasURL = session && session->url.get().has_value();
    fraudWarningIsUp = session && session->fraudWarning.get().isUp;
    // Without a session this is true, unlike the other page facts; Stop still stays hidden, since
    // showsStop also requires hasSession.
    loadingIsTrusted = session ? session->fraudWarning.get().loadingIsTrusted : true;
    loadingAsRead = session && session->loadingAsRead.get();
}

SidebarControlsState SidebarControlsState::of(const SidebarControlsFacts& facts)
{
    SidebarControlsState state;
    state.backEnabled = facts.hasSession && facts.canGoBack;
    state.forwardEnabled = facts.hasSession && facts.canGoForward;
    state.showsStop = facts.hasSession && !facts.fraudWarningIsUp && facts.loadingIsTrusted && facts.loadingAsRead;
    // Does not depend on showsStop, so Reload can be enabled while Stop covers it.
    state.reloadEnabled = facts.hasSession && facts.hasURL;
    // A sidebar that could not be read must stay in sight; a hidden one can
    // always be shown again.
    state.sidebarEnabled = facts.isSidebarHidden || !facts.launchReadFailed;
    bool right = facts.side == SidebarSide::right;
    state.sidebarSymbol = right ? "sidebar.right" : "sidebar.left";
    state.sidebarHelp = facts.isSidebarHidden ? "Show Sidebar" : "Hide Sidebar";
    // A left sidebar reserves 72 for its spacer, a right one nothing.
    state.leadingMinimum = right ? 0 : 72;
    return state;
}

} // namespace tavro
