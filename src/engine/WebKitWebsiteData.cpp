#include "engine/WebKitWebsiteData.h"

#include "engine/WebViewConfiguration.h"
#include "platform/Logger.h"
#include "store/HostRules.h"

#include <webkit/webkit.h>

#include <algorithm>
#include <memory>
#include <string_view>

namespace tavro {

namespace {

struct RecordsFree {
    void operator()(GList* records) const
    {
        g_list_free_full(records, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
    }
};
struct ListFree {
    void operator()(GList* list) const { g_list_free(list); }
};

// The engine counts back from the moment of the call; a moment at or before
// the epoch means everything (a span of zero).
GTimeSpan spanSince(Date since)
{
    auto sinceMicroseconds = std::chrono::duration_cast<std::chrono::microseconds>(since.time_since_epoch()).count();
    if (sinceMicroseconds <= 0)
        return 0;
    return std::max<GTimeSpan>(g_get_real_time() - sinceMicroseconds, 1);
}

// Whether the engine's data filed under `name` belongs to one of the hosts.
// The engine files data under a site's registrable domain ("example.com"
// holds the cookies of www.example.com and of .example.com), or under the
// whole host for an address or a name without a domain ("127.0.0.1",
// "localhost"): the host is that name or lies beneath it. A visit to a
// shared suffix ("github.io") takes none of the sites beneath it.
bool belongsToVisitedSite(std::string_view name, const std::vector<std::string>& visitedHosts)
{
    return std::any_of(visitedHosts.begin(), visitedHosts.end(), [&](const std::string& host) {
        return hostsAreRelated(name, host) && !lowercasedText(name).ends_with("." + lowercasedText(host));
    });
}

Task<bool> clearSince(GRef<WebKitWebsiteDataManager> manager, WebKitWebsiteDataTypes types, GTimeSpan span)
{
    auto result = co_await gAsync([&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        webkit_website_data_manager_clear(manager.get(), types, span, cancellable, done, data);
    });
    GError* error = nullptr;
    if (result && webkit_website_data_manager_clear_finish(manager.get(), result->get(), &error))
        co_return true;
    persistenceLog().error("Removing website data failed: {}", error ? error->message : "no answer");
    g_clear_error(&error);
    co_return false;
}

Task<bool> removeVisitedSites(GRef<WebKitWebsiteDataManager> manager, std::vector<std::string> hosts)
{
    if (hosts.empty())
        co_return true;
    auto fetched = co_await gAsync([&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        webkit_website_data_manager_fetch(manager.get(), WEBKIT_WEBSITE_DATA_ALL, cancellable, done, data);
    });
    GError* error = nullptr;
    std::unique_ptr<GList, RecordsFree> records(
        fetched ? webkit_website_data_manager_fetch_finish(manager.get(), fetched->get(), &error) : nullptr);
    if (!fetched || error) {
        persistenceLog().error("Reading website data failed: {}", error ? error->message : "no answer");
        g_clear_error(&error);
        co_return false;
    }
    std::unique_ptr<GList, ListFree> visited;
    for (GList* item = records.get(); item; item = item->next) {
        auto* record = static_cast<::WebKitWebsiteData*>(item->data);
        const char* name = webkit_website_data_get_name(record);
        if (name && belongsToVisitedSite(name, hosts))
            visited.reset(g_list_prepend(visited.release(), record));
    }
    if (!visited)
        co_return true;
    auto removed = co_await gAsync([&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        webkit_website_data_manager_remove(manager.get(), WEBKIT_WEBSITE_DATA_ALL, visited.get(), cancellable, done, data);
    });
    if (removed && webkit_website_data_manager_remove_finish(manager.get(), removed->get(), &error))
        co_return true;
    persistenceLog().error("Removing website data failed: {}", error ? error->message : "no answer");
    g_clear_error(&error);
    co_return false;
}

} // namespace

WebKitWebsiteData::Stores WebKitWebsiteData::defaultStores()
{
    return [] {
        return std::vector<Store> { { defaultNetworkSession(), true }, { quickSearchDataStore(), false } };
    };
}

Task<bool> WebKitWebsiteData::removeData(Date since, std::vector<std::string> visitedHosts)
{
    auto stores = stores_ ? stores_() : std::vector<Store>();
    GTimeSpan span = spanSince(since);
    bool allRemoved = true;
    for (auto& store : stores) {
        if (!store.session)
            continue;
        auto manager = GRef<WebKitWebsiteDataManager>::retain(
            webkit_network_session_get_website_data_manager(store.session.get()));
        // All time takes everything; so does a clear of a store whose
        // visits history does not know.
        if (span == 0 || !store.pagesInHistory) {
            bool cleared = co_await clearSince(manager, WEBKIT_WEBSITE_DATA_ALL, 0);
            allRemoved = allRemoved && cleared;
            continue;
        }
        // Asked by time, the engine would keep every cookie and say so.
        bool cleared = co_await clearSince(manager,
            WebKitWebsiteDataTypes(WEBKIT_WEBSITE_DATA_ALL & ~WEBKIT_WEBSITE_DATA_COOKIES), span);
        bool sitesRemoved = co_await removeVisitedSites(manager, visitedHosts);
        allRemoved = allRemoved && cleared && sitesRemoved;
    }
    co_return allRemoved;
}

} // namespace tavro
