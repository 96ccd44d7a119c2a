// How a web view is made: its network session (website data), its own
// user-content manager with the page scripts, its settings and, for a window
// a page opened, the web view that opened it. The engine takes all of these
// only when the view is made.
#pragma once

#include "platform/GObjectRef.h"

#include <filesystem>
#include <memory>
#include <string>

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

// A persistent session with its website data in `data` and its cache in
// `cache`, both made private when absent, and its cookies in the SQLite file
// `cookieFileName` in `data` (readable by this user only). When a folder
// cannot be made private, an ephemeral session stands in; when the cookie
// file cannot, the cookies stay in memory.
inline constexpr const char* cookieFileName = "cookies.sqlite";
GRef<WebKitNetworkSession> makePersistentNetworkSession(const std::filesystem::path& data,
    const std::filesystem::path& cache);

// From now on the program's own sessions (the default one and Quick
// Search's) keep everything in memory, as the test host keeps all its data.
// Asked before the first of them is made.
void keepWebsiteDataInMemory();

// Quick Search's own persistent network session, apart from the tabs': its
// cookies and site data live in folders named by its fixed identifier. Made
// once, on first use.
inline constexpr const char* quickSearchDataStoreID = "5A0B6E2C-7D1F-4C38-9E4A-2B8F0D6C1A93";
GRef<WebKitNetworkSession> quickSearchDataStore();

// The user agent of every web view, which requests made outside a web view
// on a page's behalf send too.
const std::string& webViewUserAgent();

// "Version/<major>.<minor> Safari/605.1.15", added to the engine's user agent.
const char* userAgentApplicationName();

} // namespace tavro
