/*
 * Maps WebKit's navigation type one to one onto the program's own enum, with whatever has no
 * counterpart read as other.
 */
#include "engine/NavigationAction.h"

#include <webkit/webkit.h>

namespace tavro {

NavigationAction::Type navigationTypeOf(WebKitNavigationAction* action)
{
    switch (webkit_navigation_action_get_navigation_type(action)) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
        return NavigationAction::Type::linkActivated;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
        return NavigationAction::Type::formSubmitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
        return NavigationAction::Type::backForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD:
        return NavigationAction::Type::reload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
        return NavigationAction::Type::formResubmitted;
    // There is no default label, so a compiler can warn about an enum value not handled; at run
    // time such a value also becomes other.
    case WEBKIT_NAVIGATION_TYPE_OTHER:
        break;
    }
    return NavigationAction::Type::other;
}

} // namespace tavro
