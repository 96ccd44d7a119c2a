#include "deepsearch/OffscreenPageReader.h"

#include "engine/WebViewConfiguration.h"

#include <nlohmann/json.hpp>
#include <webkit/webkit.h>

#include <vector>

namespace tavro {

namespace {

using Handler = std::function<void(std::optional<PageContent>)>;

bool isWebAddress(const char* address)
{
    const char* scheme = address ? g_uri_peek_scheme(address) : nullptr;
    return scheme && (g_str_equal(scheme, "http") || g_str_equal(scheme, "https"));
}

// Frames may still show an empty document of their own; nothing else but
// web addresses is followed.
bool isFollowedMove(const char* address)
{
    const char* scheme = address ? g_uri_peek_scheme(address) : nullptr;
    return isWebAddress(address) || (scheme && g_str_equal(scheme, "about"));
}

WebKitUserScript* pageTextScript()
{
    static WebKitUserScript* script = webkit_user_script_new_for_world(OffscreenPageReader::pageTextSource().c_str(),
        WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, OffscreenPageReader::scriptWorld,
        nullptr, nullptr);
    return script;
}

// A view is let go on an idle: its signals may still be emitting.
void releaseLater(GRef<WebKitWebView> view, GRef<WebKitUserContentManager> manager)
{
    struct Held {
        GRef<WebKitWebView> view;
        GRef<WebKitUserContentManager> manager;
    };
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, [](gpointer) { return gboolean(G_SOURCE_REMOVE); },
        new Held { std::move(view), std::move(manager) }, [](gpointer held) { delete static_cast<Held*>(held); });
}

} // namespace

// One page read: its never-shown web view, the signals that can end the
// read, and its time limit. It lives until the read ends.
class OffscreenPageReader::PageLoad {
public:
    PageLoad(OffscreenPageReader& reader, std::uint64_t id, Handler handler)
        : reader_(reader)
        , id_(id)
        , handler_(std::move(handler))
    {
        reader.prepare();
        makeView(true);
    }

    ~PageLoad()
    {
        if (timer_)
            timer_();
        if (stallCheck_)
            stallCheck_();
        letGoOfView();
    }

    void start(const std::string& address)
    {
        address_ = address;
        timer_ = later(reader_.timeout_, [](PageLoad& load) { load.finish(std::nullopt); });
        stallCheck_ = later(stallLimit, [](PageLoad& load) { load.checkStall(); });
        webkit_web_view_load_uri(view_.get(), address.c_str());
    }

    // A content process can go away without a word while the pages that
    // share it wait for their first answer: those pages then never load. A
    // page that has not begun to arrive is asked for again, once, in a view
    // with a process of its own.
    void checkStall()
    {
        stallCheck_ = nullptr;
        if (committed_)
            return;
        letGoOfView();
        makeView(false);
        webkit_web_view_load_uri(view_.get(), address_.c_str());
    }

    // Ends the read and calls its handler; nothing of the load is touched
    // after that.
    void finish(std::optional<PageContent> content)
    {
        auto self = reader_.take(id_);
        if (!self)
            return;
        Handler handler = std::move(handler_);
        self.reset();
        if (handler)
            handler(std::move(content));
    }

private:
    // Runs `step` on this load after `delay`, when it is still under way.
    CancelFunction later(Duration delay, void (*step)(PageLoad&))
    {
        std::weak_ptr<bool> alive = reader_.alive_;
        OffscreenPageReader* reader = &reader_;
        std::uint64_t id = id_;
        return reader_.schedule_(delay, [alive, reader, id, step] {
            if (!alive.lock())
                return;
            auto found = reader->loads_.find(id);
            if (found != reader->loads_.end())
                step(*found->second);
        });
    }

    // A view sharing the reader's content process, or one with its own.
    void makeView(bool sharesProcess)
    {
        auto configuration = makeWebViewConfiguration(true, reader_.session_, false);
        // Only the reader's script and its handler, in their own world.
        manager_ = GRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
        webkit_user_content_manager_add_script(manager_.get(), pageTextScript());
        webkit_user_content_manager_register_script_message_handler(manager_.get(), messageHandler, scriptWorld);
        webkit_settings_set_media_playback_requires_user_gesture(configuration.settings.get(), TRUE);
        // The pages of one reader share one web content process (and the
        // reader's session): starting a process for each page would cost
        // more than reading it. A page asked for again has its own.
        view_ = GRef<WebKitWebView>::retain(WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW,
            sharesProcess ? "related-view" : "network-session",
            sharesProcess ? gpointer(reader_.processAnchor_.get()) : gpointer(reader_.session_.get()),
            "user-content-manager", manager_.get(),
            "settings", configuration.settings.get(),
            nullptr)));
        committed_ = false;

        std::string message = std::string("script-message-received::") + messageHandler;
        connect(manager_.get(), message.c_str(), G_CALLBACK(onPageText));
        connect(view_.get(), "load-changed", G_CALLBACK(onLoadChanged));
        connect(view_.get(), "load-failed", G_CALLBACK(onLoadFailed));
        connect(view_.get(), "web-process-terminated", G_CALLBACK(onProcessTerminated));
        connect(view_.get(), "decide-policy", G_CALLBACK(onDecidePolicy));
        connect(view_.get(), "create", G_CALLBACK(onCreate));
        connect(view_.get(), "permission-request", G_CALLBACK(onPermissionRequest));
        connect(view_.get(), "query-permission-state", G_CALLBACK(onQueryPermissionState));
        connect(view_.get(), "script-dialog", G_CALLBACK(onHandled));
        connect(view_.get(), "show-notification", G_CALLBACK(onHandled));
        connect(view_.get(), "enter-fullscreen", G_CALLBACK(onHandled));
        connect(view_.get(), "run-file-chooser", G_CALLBACK(onFileChooser));
        connect(view_.get(), "run-color-chooser", G_CALLBACK(onColorChooser));
        connect(view_.get(), "authenticate", G_CALLBACK(onAuthenticate));
    }

    void letGoOfView()
    {
        signals_.clear();
        webkit_web_view_stop_loading(view_.get());
        webkit_user_content_manager_unregister_script_message_handler(manager_.get(), messageHandler, scriptWorld);
        releaseLater(std::move(view_), std::move(manager_));
    }

    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self)
    {
        if (event == WEBKIT_LOAD_COMMITTED)
            static_cast<PageLoad*>(self)->committed_ = true;
    }

    void connect(gpointer instance, const char* signal, GCallback callback)
    {
        signals_.emplace_back(instance, g_signal_connect(instance, signal, callback, this));
    }

    void pageText(JSCValue* body)
    {
        gchar* json = jsc_value_to_json(body, 0);
        auto parsed = json ? nlohmann::json::parse(json, nullptr, false) : nlohmann::json();
        g_free(json);
        const char* address = webkit_web_view_get_uri(view_.get());
        auto content = PageContent::fromMessageBody(parsed);
        if (content)
            content->url = address ? std::optional<std::string>(address) : std::nullopt;
        finish(std::move(content));
    }

    static void onPageText(WebKitUserContentManager*, JSCValue* body, gpointer self)
    {
        static_cast<PageLoad*>(self)->pageText(body);
    }

    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, const char*, GError* error, gpointer self)
    {
        // A load that a newer one replaced (a move made by the page) does
        // not end the read: the newer page answers.
        if (!g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED))
            static_cast<PageLoad*>(self)->finish(std::nullopt);
        return TRUE; // no error page
    }

    static void onProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self)
    {
        static_cast<PageLoad*>(self)->finish(std::nullopt);
    }

    // Moves only to web addresses; never a new window, never a download.
    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer)
    {
        switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            WebKitURIRequest* request = webkit_navigation_action_get_request(action);
            if (isFollowedMove(request ? webkit_uri_request_get_uri(request) : nullptr))
                webkit_policy_decision_use(decision);
            else
                webkit_policy_decision_ignore(decision);
            break;
        }
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            webkit_policy_decision_ignore(decision);
            break;
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
            if (webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(decision)))
                webkit_policy_decision_use(decision);
            else
                webkit_policy_decision_ignore(decision);
            break;
        }
        return TRUE;
    }

    static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

    static gboolean onPermissionRequest(WebKitWebView*, WebKitPermissionRequest* request, gpointer)
    {
        webkit_permission_request_deny(request);
        return TRUE;
    }

    static gboolean onQueryPermissionState(WebKitWebView*, WebKitPermissionStateQuery* query, gpointer)
    {
        webkit_permission_state_query_finish(query, WEBKIT_PERMISSION_STATE_DENIED);
        return TRUE;
    }

    // Dialogs, notifications and full screen: taken as shown, nothing shows.
    static gboolean onHandled(WebKitWebView*, gpointer, gpointer) { return TRUE; }

    static gboolean onFileChooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer)
    {
        webkit_file_chooser_request_cancel(request);
        return TRUE;
    }

    static gboolean onColorChooser(WebKitWebView*, WebKitColorChooserRequest* request, gpointer)
    {
        webkit_color_chooser_request_cancel(request);
        return TRUE;
    }

    static gboolean onAuthenticate(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer)
    {
        webkit_authentication_request_cancel(request);
        return TRUE;
    }

    OffscreenPageReader& reader_; // not owned: the reader owns this load
    std::uint64_t id_;
    Handler handler_;
    GRef<WebKitUserContentManager> manager_;
    GRef<WebKitWebView> view_;
    std::vector<SignalHandler> signals_;
    std::string address_;
    bool committed_ = false;
    CancelFunction timer_;
    CancelFunction stallCheck_;
};

OffscreenPageReader::OffscreenPageReader(Duration timeout, ScheduleFunction schedule)
    : timeout_(timeout)
    , schedule_(std::move(schedule))
{
}

OffscreenPageReader::~OffscreenPageReader()
{
    *alive_ = false;
    loads_.clear();
    if (processAnchor_) {
        anchorLoaded_.disconnect();
        webkit_web_view_stop_loading(processAnchor_.get());
        releaseLater(std::move(processAnchor_), nullptr);
    }
}

void OffscreenPageReader::prepare()
{
    if (processAnchor_)
        return;
    session_ = GRef<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
    webkit_network_session_set_tls_errors_policy(session_.get(), WEBKIT_TLS_ERRORS_POLICY_FAIL);
    webkit_network_session_set_persistent_credential_storage_enabled(session_.get(), FALSE);
    // Nothing a page starts is ever saved.
    downloadStarted_ = SignalHandler(session_.get(),
        g_signal_connect(session_.get(), "download-started",
            G_CALLBACK(+[](WebKitNetworkSession*, WebKitDownload* download, gpointer) { webkit_download_cancel(download); }),
            nullptr));
    // The session's network process starts on its first question, and the
    // content process on the anchor's first load: both get going while the
    // search runs. The anchor shows an empty document and nothing else.
    webkit_website_data_manager_fetch(webkit_network_session_get_website_data_manager(session_.get()),
        WEBKIT_WEBSITE_DATA_COOKIES, nullptr,
        +[](GObject* manager, GAsyncResult* result, gpointer started) {
            GList* data = webkit_website_data_manager_fetch_finish(WEBKIT_WEBSITE_DATA_MANAGER(manager), result, nullptr);
            g_list_free_full(data, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
            std::unique_ptr<std::shared_ptr<int>> counted(static_cast<std::shared_ptr<int>*>(started));
            ++**counted;
        },
        new std::shared_ptr<int>(processesStarted_));
    auto configuration = makeWebViewConfiguration(true, session_, false);
    auto manager = GRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    processAnchor_ = GRef<WebKitWebView>::retain(WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW,
        "network-session", session_.get(),
        "user-content-manager", manager.get(),
        "settings", configuration.settings.get(),
        nullptr)));
    anchorLoaded_ = SignalHandler(processAnchor_.get(),
        g_signal_connect(processAnchor_.get(), "load-changed",
            G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer started) {
                if (event == WEBKIT_LOAD_FINISHED)
                    ++*static_cast<int*>(started);
            }),
            processesStarted_.get()));
    webkit_web_view_load_uri(processAnchor_.get(), "about:blank");
}

bool OffscreenPageReader::isPrepared() const
{
    return *processesStarted_ >= 2;
}

std::unique_ptr<OffscreenPageReader::PageLoad> OffscreenPageReader::take(std::uint64_t id)
{
    auto found = loads_.find(id);
    if (found == loads_.end())
        return nullptr;
    auto load = std::move(found->second);
    loads_.erase(found);
    return load;
}

CancelFunction OffscreenPageReader::read(const std::string& address, std::function<void(std::optional<PageContent>)> handler)
{
    if (!isWebAddress(address.c_str())) {
        handler(std::nullopt);
        return [] {};
    }
    std::uint64_t id = nextLoad_++;
    auto [entry, added] = loads_.emplace(id, std::make_unique<PageLoad>(*this, id, std::move(handler)));
    entry->second->start(address);
    std::weak_ptr<bool> alive = alive_;
    return [this, alive, id] {
        if (alive.lock())
            take(id).reset();
    };
}

} // namespace tavro
