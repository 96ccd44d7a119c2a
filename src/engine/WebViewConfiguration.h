// How a web view is made: its network session (website data), its own
// user-content manager with the page scripts, its settings and, for a window
// a page opened, the web view that opened it. The engine takes all of these
// only when the view is made.
#pragma once

#include "platform/GObjectRef.h"

#include <memory>

typedef struct _WebKitNetworkSession WebKitNetworkSession;
typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitSettings WebKitSettings;
typedef struct _WebKitWebView WebKitWebView;

namespace tavro {

class PageContentRules;

struct WebViewConfiguration {
    GRef<WebKitNetworkSession> networkSession;
    GRef<WebKitUserContentManager> userContentManager;
    GRef<WebKitSettings> settings;
    // Set for the web view of a window a page opened: the opener's engine view.
    GRef<WebKitWebView> relatedView;
    // The page relays (input, declared icon) are in the user-content manager.
    bool hasPageRelays = false;
    // The content rules the user-content managers made for this view, and for
    // the windows its page opens, start with (for no host); none: no rules.
    std::shared_ptr<PageContentRules> contentRules;
};

// A new configuration on every call: a fresh user-content manager holding the
// page scripts (with the input and icon relays when `pageRelays`) and the
// content rules for no host, settings that let scripts open windows only when
// `pageRelays`, and the given network session, else an ephemeral one for a
// private tab, else the default one.
WebViewConfiguration makeWebViewConfiguration(bool isPrivate, GRef<WebKitNetworkSession> dataStore, bool pageRelays,
    std::shared_ptr<PageContentRules> contentRules = nullptr);

// A fresh user-content manager with the page scripts and relays, and the
// content rules for no host when given.
GRef<WebKitUserContentManager> makeUserContentController(bool pageRelays, const PageContentRules* = nullptr);

// The program's one persistent network session (cookies, caches and site
// data under the data folder).
GRef<WebKitNetworkSession> defaultNetworkSession();
// What every session of the program keeps to: certificate errors fail the
// load, and sign-in credentials are never written to disk.
void prepareNetworkSession(WebKitNetworkSession*);

// "Version/<major>.<minor> Safari/605.1.15", added to the engine's user agent.
const char* userAgentApplicationName();

} // namespace tavro
