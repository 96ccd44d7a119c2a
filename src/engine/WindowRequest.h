// A window a page asks to open, as the window rule reads it.
#pragma once

namespace tavro {

struct WindowRequest {
    bool isLinkActivation = false;
    bool scripted = true; // an action without facts counts as scripted
    bool commandDown = false; // Ctrl, or the middle button
    bool shiftDown = false;
    bool fromPopup = false; // the asking session is an attached pop-up
    bool siteAllows = false; // the site's pop-ups and redirects answer is allow
    // The person chose the page's open-in-new-window menu item for this very
    // address a moment ago.
    bool chosenFromMenu = false;

    bool operator==(const WindowRequest&) const = default;
};

} // namespace tavro
