#include "engine/FrameAttribution.h"

#include "engine/TavroWebView.h"

namespace tavro {

void attributeFrames(const TavroWebView&, WebKitNavigationAction*, NavigationAction&)
{
    // The defaults of NavigationAction stand: top frame to top frame, no
    // source host.
}

FrameInfo frameOfPageRequest(const TavroWebView& webView)
{
    FrameInfo frame;
    if (auto url = webView.url())
        frame.host = url->host();
    return frame;
}

} // namespace tavro
