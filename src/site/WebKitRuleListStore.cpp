#include "site/WebKitRuleListStore.h"

#include "platform/Paths.h"
#include "site/StoredFilterList.h"

#include <webkit/webkit.h>

#include <memory>

namespace tavro {

namespace {

RuleList adoptRuleList(WebKitUserContentFilter* filter)
{
    return RuleList(filter, webkit_user_content_filter_unref);
}

} // namespace

WebKitRuleListStore::WebKitRuleListStore(std::filesystem::path folder)
    : folder_(std::move(folder))
    , store_(GRef<WebKitUserContentFilterStore>::adopt(webkit_user_content_filter_store_new(folder_.c_str())))
{
}

std::filesystem::path WebKitRuleListStore::standardFolder()
{
    return filterListsDirectory() / "Compiled";
}

Task<std::optional<RuleList>> WebKitRuleListStore::lookUp(std::string identifier)
{
    // Held by the task: the store may be let go while a call is under way.
    auto store = store_;
    auto result = co_await gAsync([&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        webkit_user_content_filter_store_load(store.get(), identifier.c_str(), cancellable, done, data);
    });
    if (!result)
        co_return std::nullopt;
    GError* error = nullptr;
    WebKitUserContentFilter* filter = webkit_user_content_filter_store_load_finish(store.get(), result->get(), &error);
    if (!filter) {
        g_clear_error(&error);
        co_return std::nullopt;
    }
    co_return adoptRuleList(filter);
}

Task<RuleListStore::Compiled> WebKitRuleListStore::compile(std::string identifier, std::string json)
{
    auto store = store_;
    // The engine writes the compiled list into the folder; it must exist and
    // be ours before anything is written there.
    if (!ensurePrivateDirectory(folder_))
        co_return Compiled { nullptr, "The folder of compiled rule lists could not be made." };
    std::unique_ptr<GBytes, decltype(&g_bytes_unref)> source(g_bytes_new(json.data(), json.size()), g_bytes_unref);
    auto result = co_await gAsync([&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        webkit_user_content_filter_store_save(store.get(), identifier.c_str(), source.get(), cancellable, done, data);
    });
    if (!result)
        co_return Compiled { nullptr, "The web engine did not answer." };
    GError* error = nullptr;
    WebKitUserContentFilter* filter = webkit_user_content_filter_store_save_finish(store.get(), result->get(), &error);
    if (!filter) {
        Compiled failed { nullptr, error ? error->message : "Unknown error" };
        g_clear_error(&error);
        co_return failed;
    }
    co_return Compiled { adoptRuleList(filter), {} };
}

} // namespace tavro
