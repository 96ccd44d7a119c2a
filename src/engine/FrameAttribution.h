// Which frame a page's request comes from. The engine asks for navigation
// decisions, dialogs and permissions without saying which frame asked; this
// is the one place that fills those facts in. Until the frame attribution is
// built, every request counts as the top frame's, with the host of the page
// shown, and a navigation's source and target stay the top frame.
#pragma once

#include "engine/NavigationAction.h"
#include "engine/WebViewDelegate.h"

typedef struct _WebKitNavigationAction WebKitNavigationAction;

namespace tavro {

class TavroWebView;

// Fills `sourceIsMainFrame`, `targetIsMainFrame` and `sourceHost`.
void attributeFrames(const TavroWebView&, WebKitNavigationAction*, NavigationAction&);

// The frame of a dialog, file choice or permission request.
FrameInfo frameOfPageRequest(const TavroWebView&);

} // namespace tavro
