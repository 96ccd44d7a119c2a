#include "browser/PageAppearance.h"

#include <webkit/webkit.h>

namespace tavro {

const GdkRGBA& PageAppearance::canvas()
{
    // White under either style: a page that wants a dark canvas says so, and
    // the engine draws that canvas itself.
    static const GdkRGBA white { 1, 1, 1, 1 };
    return white;
}

void PageAppearance::apply(Style, WebKitWebView* webView)
{
    if (!webView)
        return;
    webkit_web_view_set_background_color(webView, &canvas());
}

} // namespace tavro
