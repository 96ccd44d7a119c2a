// What the controls row is drawn from: the front page's state, as far as
// the row shows it, and the sidebar's.
#pragma once

#include "store/SidebarSide.h"

namespace tavro {

class PageSession;

struct SidebarControlsFacts {
    bool hasSession = false;
    bool canGoBack = false;
    bool canGoForward = false;
    bool hasURL = false;
    bool fraudWarningIsUp = false;
    bool loadingIsTrusted = true;
    bool loadingAsRead = false;
    bool isSidebarHidden = false;
    bool launchReadFailed = false;
    SidebarSide side = SidebarSide::left;

    // The page facts of the front session; none leaves them all false.
    void readSession(const PageSession*);
};

} // namespace tavro
