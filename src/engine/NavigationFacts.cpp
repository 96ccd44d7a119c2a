/*
 * Condenses an engine action into the plain facts the navigation rules read, and interprets the
 * modifier keys of a click.
 */
#include "engine/NavigationFacts.h"

namespace tavro {

namespace {

constexpr unsigned middleButton = 2;

} // namespace

// Kinds are matched by name, not cast, so the two enums may change their order independently.
NavigationKind navigationKindOf(NavigationAction::Type type)
{
    switch (type) {
    case NavigationAction::Type::linkActivated:
        return NavigationKind::linkActivated;
    case NavigationAction::Type::formSubmitted:
        return NavigationKind::formSubmitted;
    case NavigationAction::Type::backForward:
        return NavigationKind::backForward;
    case NavigationAction::Type::reload:
        return NavigationKind::reload;
    case NavigationAction::Type::formResubmitted:
        return NavigationKind::formResubmitted;
    case NavigationAction::Type::other:
        break;
    }
    return NavigationKind::other;
}

bool isCommandClick(const NavigationAction& action)
{
    // Ctrl counts whichever button is reported, even none.
    return action.commandKey || action.mouseButton == middleButton;
}

NavigationFacts NavigationFacts::from(const NavigationAction& action)
{
    return NavigationFacts {
        .url = action.request.url,
        .kind = navigationKindOf(action.type),
        .sourceIsMainFrame = action.sourceIsMainFrame,
        // A request for a new window has no target frame, which counts as the
        // main frame: the window's page is a main frame of its own.
        .targetIsMainFrame = action.opensNewWindow || action.targetIsMainFrame,
        .opensNewWindow = action.opensNewWindow,
        .scripted = action.mouseButton == 0,
    };
}

// Callers must tell an empty result from false: Ctrl alone gives true, Ctrl+Shift gives false, and
// a click without Ctrl gives nothing. A form sent with Ctrl held also gives nothing, because only
// links open new tabs this way.
std::optional<bool> NavigationFacts::opensInBackgroundTab(bool commandDown, bool shiftDown) const
{
    if (kind != NavigationKind::linkActivated || !commandDown)
        return std::nullopt;
    return !shiftDown;
}

} // namespace tavro
