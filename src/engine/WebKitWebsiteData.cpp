#include "engine/WebKitWebsiteData.h"

#include "engine/WebViewConfiguration.h"
#include "platform/Logger.h"

#include <webkit/webkit.h>

namespace tavro {

WebKitWebsiteData::Stores WebKitWebsiteData::defaultStores()
{
    return [] { return std::vector<GRef<WebKitNetworkSession>> { defaultNetworkSession(), quickSearchDataStore() }; };
}

Task<bool> WebKitWebsiteData::removeData(Date since)
{
    auto stores = stores_ ? stores_() : std::vector<GRef<WebKitNetworkSession>>();
    bool allRemoved = true;
    for (auto& session : stores) {
        if (!session)
            continue;
        auto manager = GRef<WebKitWebsiteDataManager>::retain(webkit_network_session_get_website_data_manager(session.get()));
        // The engine counts back from the moment of the call; a moment at or
        // before the epoch means everything (a span of zero).
        GTimeSpan span = 0;
        auto sinceMicroseconds = std::chrono::duration_cast<std::chrono::microseconds>(since.time_since_epoch()).count();
        if (sinceMicroseconds > 0)
            span = std::max<GTimeSpan>(g_get_real_time() - sinceMicroseconds, 1);
        auto result = co_await gAsync([&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
            webkit_website_data_manager_clear(manager.get(), WEBKIT_WEBSITE_DATA_ALL, span, cancellable, done, data);
        });
        GError* error = nullptr;
        if (!result || !webkit_website_data_manager_clear_finish(manager.get(), result->get(), &error)) {
            persistenceLog().error("Removing website data failed: {}", error ? error->message : "no answer");
            g_clear_error(&error);
            allRemoved = false;
        }
    }
    co_return allRemoved;
}

} // namespace tavro
