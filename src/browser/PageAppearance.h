// The light or dark style a web page is shown in, and putting it on a web
// view. Pages follow the desktop's style, not the window's own dark look.
//
// The engine takes the style from the toolkit's dark preference, which
// libadwaita keeps in step with the desktop: it answers the page's
// `prefers-color-scheme` from it, and paints the dark canvas of a page that
// asks for a dark scheme (`color-scheme`) itself. What is left to set here is
// the web view's own background colour, which this engine uses as the canvas
// of every page that paints none (it has no separate under-page colour): it
// stays white under both styles, as in every browser, or a page that declares
// no colours would draw its black text on a dark canvas. The pane's colour
// shows only around the page.
#pragma once

#include <gdk/gdk.h>

typedef struct _WebKitWebView WebKitWebView;

namespace tavro {

struct PageAppearance {
    enum class Style { light, dark };

    static void apply(Style, WebKitWebView*);
    // The canvas a web view shows until its page paints.
    static const GdkRGBA& canvas();
};

} // namespace tavro
