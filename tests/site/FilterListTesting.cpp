/*
 * Runs the real engine for tests written as plain sequential code: each operation starts something
 * asynchronous in WebKit and then turns the main loop until it answers or a time limit passes.
 * Lists are compiled through one store that lasts for the whole program, and the result can be put
 * on a page's content manager before that page is loaded and queried by script. Since a wait may
 * give up before the engine does, whatever a late callback writes to is either shared with it or
 * disconnected first.
 */
#include "FilterListTesting.h"

#include "platform/Task.h"
#include "site/WebKitRuleListStore.h"
#include "support/MainLoop.h"
#include "support/TemporaryDirectory.h"

#include <glib.h>
#include <webkit/webkit.h>

#include <chrono>

namespace tavro::testing {

namespace {

// Limits a page load and a script's answer; a compile has its own limit from the caller.
constexpr auto longestWait = std::chrono::seconds(60);

} // namespace

RuleListStore::Compiled compileWithEngine(const std::string& json, const std::string& identifier, Duration limit)
{
    static TemporaryDirectory folder;
    // The folder is declared first, so at exit it is removed after the store that uses it.
    static WebKitRuleListStore store(folder.path() / "Compiled");
    // Shared with the task, which may outlive a wait that gave up.
    auto answer = std::make_shared<std::optional<RuleListStore::Compiled>>();
    spawn([answer, identifier, json]() -> Task<void> { *answer = co_await store.compile(identifier, json); });
    if (!runMainLoopUntil([&] { return answer->has_value(); }, limit))
        return { nullptr, "the engine did not answer in time" };
    return std::move(**answer);
}

std::filesystem::path sampleListPath()
{
    return std::filesystem::path(__FILE__).parent_path() / "FilterListSample.txt";
}

std::optional<std::filesystem::path> debianListPath(const std::string& fileName)
{
    std::filesystem::path path
        = std::filesystem::path("/usr/share/chromium/extensions/ublock-origin/assets/thirdparties/easylist") / fileName;
    std::error_code error;
    // With the error code given, a path that is missing or can't be examined yields false and no
    // exception.
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    return path;
}

ProbedPage::ProbedPage(const TestProxy& proxy)
    : manager_(GRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new()))
{
    auto session = proxy.networkSession();
    // Both properties can be set only while the view is being constructed, hence g_object_new().
    view_ = GRef<WebKitWebView>::retain(WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW,
        "user-content-manager", manager_.get(), "network-session", session.get(), nullptr)));
}

ProbedPage::~ProbedPage()
{
    webkit_web_view_stop_loading(view_.get());
}

void ProbedPage::addRules(const RuleList& list)
{
    webkit_user_content_manager_add_filter(manager_.get(), list.get());
}

bool ProbedPage::load(const std::string& url)
{
    bool finished = false;
    auto onChanged = +[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        if (event == WEBKIT_LOAD_FINISHED)
            *static_cast<bool*>(data) = true;
    };
    // The handler writes to a local variable, so it must be disconnected before returning, on a
    // timeout too. The finished event also follows a failed load: true means that loading ended,
    // not that it succeeded.
    gulong handler = g_signal_connect(view_.get(), "load-changed", G_CALLBACK(onChanged), &finished);
    webkit_web_view_load_uri(view_.get(), url.c_str());
    bool loaded = runMainLoopUntil([&] { return finished; }, longestWait);
    g_signal_handler_disconnect(view_.get(), handler);
    return loaded;
}

std::optional<std::string> ProbedPage::evaluate(const std::string& script)
{
    struct Answer {
        bool done = false;
        std::optional<std::string> json;
    };
    auto answer = std::make_shared<Answer>();
    // The callback owns this heap copy and frees it. If the wait below gives up, a late answer
    // still finds a live Answer to write to.
    auto* held = new std::shared_ptr<Answer>(answer);
    webkit_web_view_evaluate_javascript(view_.get(), script.c_str(), -1, nullptr, nullptr, nullptr,
        +[](GObject* view, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::shared_ptr<Answer>> answer(static_cast<std::shared_ptr<Answer>*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
            if (value) {
                // A value with no JSON form gives null here. The answer then stays empty, but
                // `done` is still set, so the wait ends at once.
                gchar* json = jsc_value_to_json(value, 0);
                if (json)
                    (*answer)->json = json;
                g_free(json);
                g_object_unref(value);
            }
            g_clear_error(&error);
            (*answer)->done = true;
        },
        held);
    if (!runMainLoopUntil([&] { return answer->done; }, longestWait))
        return std::nullopt;
    return answer->json;
}

} // namespace tavro::testing
