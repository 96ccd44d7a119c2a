// What the controls row at the top of the sidebar shows and enables, from the
// front page's state and the sidebar's: Back, Forward, Reload or Stop, and the
// button that hides or shows the sidebar.
#pragma once

#include "sidebar/SidebarControlsFacts.h"

#include <string>

namespace tavro {

struct SidebarControlsState {
    bool backEnabled = false;
    bool forwardEnabled = false;
    // Stop replaces Reload only while a trusted load runs and no fraud
    // warning covers the page.
    bool showsStop = false;
    bool reloadEnabled = false;
    bool sidebarEnabled = true;
    std::string sidebarSymbol;
    std::string sidebarHelp;
    // The room a left sidebar keeps free for the window's own buttons.
    int leadingMinimum = 0;

    bool operator==(const SidebarControlsState&) const = default;

    static SidebarControlsState of(const SidebarControlsFacts&);
};

} // namespace tavro
