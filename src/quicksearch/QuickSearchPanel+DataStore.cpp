// The Quick Search website data store: cookies and site data of the results
// pages, kept apart from the browser tabs' under folders named by its
// identifier.
#include "quicksearch/QuickSearchPanel.h"

#include "engine/WebViewConfiguration.h"
#include "platform/Logger.h"
#include "platform/Paths.h"

#include <webkit/webkit.h>

namespace tavro {

namespace {

GRef<WebKitNetworkSession> makeQuickSearchDataStore()
{
    auto data = dataDirectory() / "WebsiteData" / quickSearchDataStoreID;
    auto cache = cacheDirectory() / "WebsiteData" / quickSearchDataStoreID;
    GRef<WebKitNetworkSession> session;
    if (ensurePrivateDirectory(data.parent_path()) && ensurePrivateDirectory(data)
        && ensurePrivateDirectory(cache.parent_path()) && ensurePrivateDirectory(cache)) {
        session = GRef<WebKitNetworkSession>::adopt(webkit_network_session_new(data.c_str(), cache.c_str()));
    } else {
        // Results still load; their cookies just do not outlive the run.
        static const Logger logger("QuickSearch");
        logger.error("Quick Search website data folders unavailable; its website data is kept in memory only");
        session = GRef<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
    }
    prepareNetworkSession(session.get());
    return session;
}

} // namespace

GRef<WebKitNetworkSession> quickSearchDataStore()
{
    // Never released: the results view may still use it while the program ends.
    static const auto* session = new GRef<WebKitNetworkSession>(makeQuickSearchDataStore());
    return *session;
}

} // namespace tavro
