// The facts of one proposed navigation, read from the engine's action once,
// when it asks for a decision.
#pragma once

#include "engine/URLRequest.h"

#include <optional>
#include <string>

typedef struct _WebKitNavigationAction WebKitNavigationAction;

namespace tavro {

struct NavigationAction {
    enum class Type { linkActivated, formSubmitted, backForward, reload, formResubmitted, other };

    URLRequest request;
    Type type = Type::other;
    // 0: none, 1: primary, 2: middle, 3: secondary.
    unsigned mouseButton = 0;
    bool commandKey = false; // Ctrl here
    bool shiftKey = false;
    bool optionKey = false; // Alt
    bool isUserGesture = false;
    bool isRedirect = false;
    // The engine asks for a new window (the page targeted a window that does
    // not exist, or called window.open).
    bool opensNewWindow = false;
    // The target frame name the page gave ("_blank", a window name), if any.
    std::optional<std::string> frameName;

    // Where the navigation comes from and goes. The engine does not tell
    // frames apart; the web view's frame attribution fills these in as well
    // as it can (see TavroWebView).
    bool sourceIsMainFrame = true;
    bool targetIsMainFrame = true;
    std::optional<std::string> sourceHost;

    // For a new window: the size the page asked for, when it gave both.
    std::optional<int> requestedWidth;
    std::optional<int> requestedHeight;
};

// What kind of navigation the engine says this action is.
NavigationAction::Type navigationTypeOf(WebKitNavigationAction*);

} // namespace tavro
