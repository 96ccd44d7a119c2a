// The page of a browser window that the page commands, the held-redirect
// choices, the sidebar's page buttons and Escape act on, and the window's
// request that its page take the keyboard focus back. Pure reads of the
// window state and its store; the menu, the notices and the key monitors
// call them.
#pragma once

#include <memory>

namespace tavro {

class PageSession;
class WindowState;

// The pop-up attached to the selected tab when there is one, else the
// selected tab's live session (none when its page was never made). The
// menu's page commands pass false, and then find nothing while the Library
// covers the page; the sidebar's buttons and Escape look past it.
std::shared_ptr<PageSession> frontSession(const WindowState&, bool lookingPastLibrary);

// The session whose held redirect the window offers: with a pop-up attached
// to the selected tab only the pop-up's, else the tab's; and only while no
// insecure-site warning covers that page.
std::shared_ptr<PageSession> heldMoveSession(const WindowState&);

// Asks the page to take the keyboard focus, unless the window has closed or
// the command bar or the Library lies over the page.
void requestPageFocus(WindowState&);

} // namespace tavro
