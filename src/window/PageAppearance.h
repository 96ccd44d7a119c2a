// The light or dark style a web page is shown in, and putting it on a web
// view. Pages follow the desktop's style, not the window's own dark look:
// the engine picks the page's colour scheme from the application's style,
// and the colour under the page (seen before the first paint and past its
// edges) is set here to match.
#pragma once

typedef struct _WebKitWebView WebKitWebView;

namespace tavro {

struct PageAppearance {
    enum class Style { light, dark };

    static void apply(Style, WebKitWebView*);
};

} // namespace tavro
