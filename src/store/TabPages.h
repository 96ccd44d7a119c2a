// What the browser store asks of the live pages that show its tabs: whether a
// tab's page uses the camera or microphone or has a pop-up over it, the page's
// interaction state written into its tab, the page ended when its tab leaves
// or goes back to its pinned address, and every web view let go when the last
// window closes or saved when the program quits. The live pages register
// themselves with the store, which holds them weakly: without them no tab has
// a live page.
#pragma once

#include "platform/Uuid.h"

namespace tavro {

class TabPages {
public:
    virtual ~TabPages() = default;

    // The tab's live page uses the camera or the microphone.
    virtual bool isCapturing(const Uuid& tabID) const = 0;
    virtual bool hasPopup(const Uuid& tabID) const = 0;
    // The tab's live page holds a web view (its saved state is then only a
    // copy of what the page shows).
    virtual bool hasWebView(const Uuid& tabID) const = 0;
    // The tab's live page, if any, writes its back-forward list and scroll
    // position into the tab.
    virtual void saveInteractionState(const Uuid& tabID) = 0;
    // A pinned tab goes back to its pinned address: its page ends and a load
    // kept for it is dropped.
    virtual void resetTab(const Uuid& tabID) = 0;
    // The tab left the sidebar: its page ends and nothing kept for it stays.
    virtual void forgetTab(const Uuid& tabID) = 0;
    // No window is open: every web view goes, and the pages keep only the
    // state saved in their tabs.
    virtual void letGoOfWebViews() = 0;
    // The program quits: every live page that may be saved writes its
    // interaction state into its tab.
    virtual void saveStatesForQuit() = 0;
};

} // namespace tavro
