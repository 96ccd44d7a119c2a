#include "window/PageAppearance.h"

#include "design/KitColor.h"

#include <webkit/webkit.h>

namespace tavro {

void PageAppearance::apply(Style style, WebKitWebView* webView)
{
    if (!webView)
        return;
    // The engine takes no CSS here: the kit's page floor for dark pages,
    // white for light ones.
    KitRGBA under = style == Style::dark ? KitColor::pageFloor : KitRGBA::white(1);
    GdkRGBA colour { float(under.red), float(under.green), float(under.blue), float(under.alpha) };
    webkit_web_view_set_background_color(webView, &colour);
}

} // namespace tavro
