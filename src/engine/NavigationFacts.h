// The facts of one proposed navigation that every navigation rule reads, so
// that none of them needs the engine's action: where it goes, its kind, which
// frames ask and are moved, and whether a mouse button caused it.
#pragma once

#include "engine/NavigationAction.h"
#include "engine/NavigationKind.h"
#include "platform/Url.h"

#include <optional>

namespace tavro {

struct NavigationFacts {
    Url url;
    NavigationKind kind = NavigationKind::other;
    bool sourceIsMainFrame = true;
    // True also when there is no target frame (a new window).
    bool targetIsMainFrame = true;
    bool opensNewWindow = false;
    // No mouse button caused the action.
    bool scripted = true;

    static NavigationFacts from(const NavigationAction&);

    // For the person's own click that opens no window: nothing when it is no
    // new-tab click, else whether the new tab stays in the background
    // (Ctrl: behind; Ctrl+Shift: in front).
    std::optional<bool> opensInBackgroundTab(bool commandDown, bool shiftDown) const;

    bool operator==(const NavigationFacts&) const = default;
};

NavigationKind navigationKindOf(NavigationAction::Type);

// Ctrl on a click, or a click with the middle button, which means the same
// here: open the link in a new tab.
bool isCommandClick(const NavigationAction&);

} // namespace tavro
