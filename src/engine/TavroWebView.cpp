/*
 * Wraps one WebKitWebView and drives it through WebKit's C interface. The make function completes
 * the configuration, creates the engine's view, builds the private Engine around it, connects the
 * signal groups and then marks the view and its content manager with a weak link back. Loads and
 * history steps follow one order: the tracker issues a navigation first, then WebKit is told to
 * start, and the caller gets that navigation. Reports made up on our side wait in a queue that one
 * idle source empties. Most state is read from WebKit at the moment of the call.
 */
#include "engine/TavroWebView.h"

#include "engine/PageScripts.h"
#include "engine/TavroWebViewEngine.h"
#include "platform/Logger.h"

namespace tavro {

namespace {

// Names the slot in which a WebKitWebView carries the weak link that from() follows back to its
// TavroWebView.
GQuark webViewQuark()
{
    // GLib keeps the pointer to this text and makes no copy, so it must be a literal that lives as
    // long as the program.
    static const GQuark quark = g_quark_from_static_string("tavro-web-view");
    return quark;
}

// Marks a user-content manager as serving one web view: the engine's script
// messages name no web view, so a manager shared by two could not tell whose
// page posted.
GQuark managerOwnerQuark()
{
    static const GQuark quark = g_quark_from_static_string("tavro-manager-owner");
    return quark;
}

// GLib calls this when a mark is replaced, cleared or dies with its object. It frees the heap-held
// weak_ptr and leaves the web view itself alone.
void deleteWeakWebView(gpointer data)
{
    delete static_cast<std::weak_ptr<TavroWebView>*>(data);
}

// Gives null in two cases: the object was never marked, or the web view it was marked with is
// gone. A manager that outlived its web view therefore counts as free again in make.
std::shared_ptr<TavroWebView> webViewMarkedOn(gpointer object, GQuark quark)
{
    auto* weak = static_cast<std::weak_ptr<TavroWebView>*>(g_object_get_qdata(G_OBJECT(object), quark));
    return weak ? weak->lock() : nullptr;
}

// The link is weak because the web view already holds these objects; a strong one would form a
// cycle that keeps both alive for good. Marking again frees the earlier link.
void markWebView(gpointer object, GQuark quark, const std::shared_ptr<TavroWebView>& webView)
{
    g_object_set_qdata_full(G_OBJECT(object), quark, new std::weak_ptr<TavroWebView>(webView), deleteWeakWebView);
}

// Scripts the web view runs for itself, in its own content world so that the
// page's scripts neither see nor disturb them. The engine has no call of its
// own for pausing media or leaving element full screen.
constexpr const char* pauseMediaScript
    = "document.querySelectorAll('video, audio').forEach(function (media) { media.pause(); });";
// The test comes first because exitFullscreen gives a rejected promise when no element is full
// screen.
constexpr const char* exitFullScreenScript
    = "if (document.fullscreenElement) document.exitFullscreen();";
constexpr const char* closeMediaPresentationsScript
    = "if (document.fullscreenElement) document.exitFullscreen();"
      " if (document.pictureInPictureElement && document.exitPictureInPicture) document.exitPictureInPicture();";

// Turns WebKit's state into ours; a value that matches no case falls through to none.
MediaCaptureState captureState(WebKitMediaCaptureState state)
{
    switch (state) {
    case WEBKIT_MEDIA_CAPTURE_STATE_ACTIVE:
        return MediaCaptureState::active;
    case WEBKIT_MEDIA_CAPTURE_STATE_MUTED:
        return MediaCaptureState::muted;
    case WEBKIT_MEDIA_CAPTURE_STATE_NONE:
        break;
    }
    return MediaCaptureState::none;
}

WebKitMediaCaptureState engineCaptureState(MediaCaptureState state)
{
    switch (state) {
    case MediaCaptureState::active:
        return WEBKIT_MEDIA_CAPTURE_STATE_ACTIVE;
    case MediaCaptureState::muted:
        return WEBKIT_MEDIA_CAPTURE_STATE_MUTED;
    case MediaCaptureState::none:
        break;
    }
    return WEBKIT_MEDIA_CAPTURE_STATE_NONE;
}

// The pointer is the raw Engine. It stays valid because the Engine's destructor destroys the idle
// source before the object goes.
gboolean runPostedTrampoline(gpointer engine)
{
    return static_cast<TavroWebView::Engine*>(engine)->runPosted();
}

// A time-out's report may lead the delegate to let go of the web view; the
// web view then lives until the timer's action has returned.
ScheduleFunction keepingAlive(std::weak_ptr<TavroWebView> webView, ScheduleFunction schedule)
{
    // The timer holds a weak link, so a pending time-out of 60 seconds does not keep a closed web
    // view alive. When it fires after the web view has gone, the lock fails and the action, which
    // may reach into the dead Engine, is skipped.
    return [webView = std::move(webView), schedule = std::move(schedule)](Duration delay, Action action) {
        return schedule(delay, [webView, action = std::move(action)] {
            if (auto keepAlive = webView.lock())
                action();
        });
    };
}

} // namespace

// The owner must already be held by a shared_ptr, or weak_from_this() yields an empty link and the
// time-outs would never run their actions. The view is declared ahead of the manager and the
// session because their initialisers read it.
TavroWebView::Engine::Engine(TavroWebView& owner, GRef<WebKitWebView> engineView, ScheduleFunction schedule)
    : owner(owner)
    , view(std::move(engineView))
    , userContentManager(GRef<WebKitUserContentManager>::retain(webkit_web_view_get_user_content_manager(view.get())))
    , networkSession(GRef<WebKitNetworkSession>::retain(webkit_web_view_get_network_session(view.get())))
    , tracker(NavigationTracker::Collaborators {
          [this](const NavigationTracker::Step& step) { deliver(step); },
          [this](Action action) { post(std::move(action)); },
          keepingAlive(owner.weak_from_this(), std::move(schedule)),
          [this] { stopEngine(); },
      })
{
}

TavroWebView::Engine::~Engine()
{
    // Signals carry a raw pointer to this object, so the handlers go before any other member is
    // touched.
    handlers.clear();
    // Destroying the source takes it off the main context, so it cannot call into a dead Engine;
    // the unref gives back the reference held in postSource. Queued actions vanish with the deque.
    if (GSource* source = std::exchange(postSource, nullptr)) {
        g_source_destroy(source);
        g_source_unref(source);
    }
}

// Serves both stopLoading and the tracker's own stop callback, so either way a pending decision is
// refused before WebKit stops.
void TavroWebView::Engine::stopEngine()
{
    if (auto decision = undecidedIssuedLoad.lock())
        decision->ignore();
    webkit_web_view_stop_loading(view.get());
}

// Passes this Engine as the callback's last argument and keeps the handler id, so that the
// destructor can disconnect it.
void TavroWebView::Engine::connect(gpointer instance, const char* signal, GCallback callback)
{
    handlers.emplace_back(instance, g_signal_connect(instance, signal, callback, this));
}

void TavroWebView::Engine::post(Action action)
{
    posted.push_back(std::move(action));
    // One source serves the whole queue: a second action posted before it runs joins the first and
    // keeps its place in the order.
    if (postSource)
        return;
    postSource = g_idle_source_new();
    // Ahead of the engine's own events, so that a report made up for an
    // earlier navigation never arrives after the engine's news of a later one.
    g_source_set_priority(postSource, G_PRIORITY_HIGH);
    g_source_set_callback(postSource, runPostedTrampoline, this, nullptr);
    g_source_attach(postSource, g_main_context_default());
}

// Runs what was queued when the source fired. If A and B are waiting and A posts C, then A and B
// run now and C waits for a new source.
gboolean TavroWebView::Engine::runPosted()
{
    // Cleared before the actions run, so that an action which posts again creates a new source and
    // does not count on this one, which is about to be removed.
    if (GSource* source = std::exchange(postSource, nullptr))
        g_source_unref(source);
    // An action may make the session drop its last reference to the web view. Without this one,
    // the Engine would be destroyed in the middle of the loop.
    auto keepAlive = owner.weak_from_this().lock();
    // The queue is moved out so that posting during the loop cannot invalidate its iterators.
    auto actions = std::move(posted);
    // A moved-from deque has unspecified contents; clearing it guarantees that an action does not
    // run twice.
    posted.clear();
    for (auto& action : actions)
        action();
    return G_SOURCE_REMOVE;
}

std::shared_ptr<TavroWebView> TavroWebView::make(const WebViewConfiguration& given, ScheduleFunction schedule)
{
    // A copy, since the caller's configuration is const and the gaps are filled in below.
    WebViewConfiguration configuration = given;
    // The session is settled first because the default settings are made from it.
    if (!configuration.networkSession)
        configuration.networkSession = defaultNetworkSession();
    if (!configuration.settings)
        configuration.settings = makeWebViewConfiguration(false, configuration.networkSession, configuration.hasPageRelays).settings;
    // A manager is replaced when it is missing or when its mark leads to a web view that still
    // lives; the fault is logged in the second case.
    if (!configuration.userContentManager
        || webViewMarkedOn(configuration.userContentManager.get(), managerOwnerQuark())) {
        if (configuration.userContentManager)
            tabsLog().fault("A user-content manager was handed to a second web view; it gets a fresh one");
        configuration.userContentManager =
            makeUserContentController(configuration.hasPageRelays, configuration.contentRules.get());
    }

    // A related view takes its opener's network session; the engine refuses
    // to be given both.
    auto* created = configuration.relatedView
        ? g_object_new(WEBKIT_TYPE_WEB_VIEW,
            "related-view", configuration.relatedView.get(),
            "user-content-manager", configuration.userContentManager.get(),
            "settings", configuration.settings.get(),
            nullptr)
        : g_object_new(WEBKIT_TYPE_WEB_VIEW,
            "network-session", configuration.networkSession.get(),
            "user-content-manager", configuration.userContentManager.get(),
            "settings", configuration.settings.get(),
            nullptr);
    auto engineView = GRef<WebKitWebView>::retain(WEBKIT_WEB_VIEW(created));

    // The opener matters only while the view is made; holding on to it would
    // keep the opener's view alive as long as this one.
    configuration.relatedView.reset();
    // The constructor is private, which rules out make_shared. The shared_ptr has to exist before
    // the Engine is built, because the Engine's constructor takes a weak link to its owner.
    std::shared_ptr<TavroWebView> webView(new TavroWebView());
    webView->configuration_ = std::move(configuration);
    webView->engine_ = std::make_unique<Engine>(*webView, engineView, std::move(schedule));
    webView->engine_->connectNavigationSignals();
    webView->engine_->connectRequestSignals();
    webView->engine_->connectObservationSignals();
    webView->engine_->connectMenuSignals();
    // From here on, from() can find this web view.
    markWebView(engineView.get(), webViewQuark(), webView);
    // Marks the manager that the view reports as its own, which is the one make checks when it is
    // offered again.
    markWebView(webView->engine_->userContentManager.get(), managerOwnerQuark(), webView);
    return webView;
}

TavroWebView::~TavroWebView()
{
    // The Engine is absent if its construction threw inside make.
    if (!engine_)
        return;
    WebKitWebView* engineView = engine_->view.get();
    // The view and the manager may be referenced elsewhere and outlive this object, so their marks
    // are cleared here and the weak links freed.
    g_object_set_qdata(G_OBJECT(engineView), webViewQuark(), nullptr);
    g_object_set_qdata(G_OBJECT(engine_->userContentManager.get()), managerOwnerQuark(), nullptr);
    // The engine's handlers go before anything else of this object does.
    engine_.reset();
}

// Gives null for a null view, for one that make did not create, and for one whose TavroWebView has
// gone.
std::shared_ptr<TavroWebView> TavroWebView::from(WebKitWebView* engineView)
{
    return engineView ? webViewMarkedOn(engineView, webViewQuark()) : nullptr;
}

// The pointer is borrowed: a caller that keeps it beyond the life of this web view must take its
// own reference.
WebKitWebView* TavroWebView::engineView() const
{
    return engine_->view.get();
}

GtkWidget* TavroWebView::widget() const
{
    return GTK_WIDGET(engine_->view.get());
}

WebKitUserContentManager* TavroWebView::userContentManager() const
{
    return engine_->userContentManager.get();
}

void TavroWebView::setDelegate(WebViewDelegate* delegate)
{
    delegate_ = delegate;
}

// Replaces the three receivers together; an empty weak_ptr in any place removes that receiver.
void TavroWebView::setReceivers(std::weak_ptr<FirstPaintReceiver> firstPaint, std::weak_ptr<InputReceiver> input,
    std::weak_ptr<IconReceiver> icon)
{
    engine_->firstPaintReceiver = std::move(firstPaint);
    engine_->inputReceiver = std::move(input);
    engine_->iconReceiver = std::move(icon);
}

void TavroWebView::clearReceivers()
{
    setReceivers({}, {}, {});
}

// Loads.

NavigationRef TavroWebView::loadRequest(const URLRequest& request)
{
    // The engine's request takes the address only: its method is always GET
    // and it has no body or time-out of its own (the time-out is ours).
    const std::string& address = request.url.string();
    // Issued before WebKit is told, so that the tracker already knows the navigation when the
    // engine's first events for it arrive.
    auto navigation = engine_->tracker.issue(NavigationTracker::Issue::load, request.url, address, request.timeout);
    auto engineRequest = GRef<WebKitURIRequest>::adopt(webkit_uri_request_new(address.c_str()));
    webkit_web_view_load_request(engine_->view.get(), engineRequest.get());
    return navigation;
}

NavigationRef TavroWebView::reload()
{
    // With nothing loaded the engine reloads nothing (also after a restored
    // history that has not been loaded yet).
    if (!webkit_web_view_get_uri(engine_->view.get()))
        return nullptr;
    // No address is passed for a reload, and the default time-out of 60 seconds applies.
    auto navigation = engine_->tracker.issue(NavigationTracker::Issue::reload, std::nullopt, std::nullopt, defaultRequestTimeout);
    webkit_web_view_reload(engine_->view.get());
    return navigation;
}

// Differs from reload in the engine call, which fetches the page without using cached data.
NavigationRef TavroWebView::reloadFromOrigin()
{
    if (!webkit_web_view_get_uri(engine_->view.get()))
        return nullptr;
    auto navigation = engine_->tracker.issue(NavigationTracker::Issue::reload, std::nullopt, std::nullopt, defaultRequestTimeout);
    webkit_web_view_reload_bypass_cache(engine_->view.get());
    return navigation;
}

NavigationRef TavroWebView::goToBackForwardItem(const BackForwardItem& item)
{
    WebKitBackForwardListItem* engineItem = item.engineItem();
    // Compares engine items by identity, not by address, since one address can stand in the
    // history several times. The current item counts as being in the list.
    auto isInList = [&] {
        if (auto current = currentItem(); current && current->engineItem() == engineItem)
            return true;
        for (const auto& other : backList()) {
            if (other.engineItem() == engineItem)
                return true;
        }
        for (const auto& other : forwardList()) {
            if (other.engineItem() == engineItem)
                return true;
        }
        return false;
    };
    // A caller may have kept an item that has since left the history. It is turned away before the
    // tracker issues anything, so no navigation is left waiting for events.
    if (!engineItem || !isInList())
        return nullptr;
    const char* address = webkit_back_forward_list_item_get_uri(engineItem);
    auto navigation = engine_->tracker.issue(NavigationTracker::Issue::backForward, std::nullopt,
        address ? std::optional<std::string>(address) : std::nullopt, defaultRequestTimeout);
    webkit_web_view_go_to_back_forward_list_item(engine_->view.get(), engineItem);
    return navigation;
}

NavigationRef TavroWebView::goBack()
{
    // The list runs nearest first, so its front is one step back. The step goes through
    // goToBackForwardItem and is tracked like a jump to a chosen item.
    auto back = backList();
    return back.empty() ? nullptr : goToBackForwardItem(back.front());
}

NavigationRef TavroWebView::goForward()
{
    auto forward = forwardList();
    return forward.empty() ? nullptr : goToBackForwardItem(forward.front());
}

void TavroWebView::stopLoading()
{
    // The tracker hears of the stop before the engine does, because stopping can make WebKit
    // report the load as cancelled.
    engine_->tracker.stopRequested();
    engine_->stopEngine();
}

// State read now.

std::optional<Url> TavroWebView::url() const
{
    const char* address = webkit_web_view_get_uri(engine_->view.get());
    // WebKit gives null before anything is loaded; an empty address is treated the same way, and
    // one that cannot be parsed also yields no value.
    if (!address || !*address)
        return std::nullopt;
    return Url::parse(address);
}

std::string TavroWebView::title() const
{
    const char* title = webkit_web_view_get_title(engine_->view.get());
    // WebKit may have no title to give, and building a std::string from null is undefined.
    return title ? title : "";
}

double TavroWebView::estimatedProgress() const
{
    return webkit_web_view_get_estimated_load_progress(engine_->view.get());
}

bool TavroWebView::isLoading() const
{
    return webkit_web_view_is_loading(engine_->view.get());
}

bool TavroWebView::canGoBack() const
{
    return webkit_web_view_can_go_back(engine_->view.get());
}

bool TavroWebView::canGoForward() const
{
    return webkit_web_view_can_go_forward(engine_->view.get());
}

// Reads a flag stored in the Engine, which starts as false, whereas the neighbouring getters ask
// WebKit.
bool TavroWebView::hasOnlySecureContent() const
{
    return engine_->hasOnlySecureContent;
}

MediaCaptureState TavroWebView::cameraCaptureState() const
{
    return captureState(webkit_web_view_get_camera_capture_state(engine_->view.get()));
}

MediaCaptureState TavroWebView::microphoneCaptureState() const
{
    return captureState(webkit_web_view_get_microphone_capture_state(engine_->view.get()));
}

// Setting none ends the capture for good: WebKit does not let it be set back to active, and the
// page has to ask again. Use muted for a pause.
void TavroWebView::setCameraCaptureState(MediaCaptureState state)
{
    webkit_web_view_set_camera_capture_state(engine_->view.get(), engineCaptureState(state));
}

void TavroWebView::setMicrophoneCaptureState(MediaCaptureState state)
{
    webkit_web_view_set_microphone_capture_state(engine_->view.get(), engineCaptureState(state));
}

// The back/forward list.

std::optional<BackForwardItem> TavroWebView::currentItem() const
{
    auto* list = webkit_web_view_get_back_forward_list(engine_->view.get());
    auto* item = webkit_back_forward_list_get_current_item(list);
    if (!item)
        return std::nullopt;
    return BackForwardItem(item);
}

// Item by item from the current one outwards: the order of the engine's own
// list calls is not promised.
std::vector<BackForwardItem> TavroWebView::backList() const
{
    auto* list = webkit_web_view_get_back_forward_list(engine_->view.get());
    std::vector<BackForwardItem> items;
    // Index 0 is the current item and negative ones lie behind it. With A, B, C in the history and
    // C current, -1 gives B, -2 gives A and -3 gives null, so the result is B, A.
    for (int index = -1; auto* item = webkit_back_forward_list_get_nth_item(list, index); --index)
        items.emplace_back(item);
    return items;
}

std::vector<BackForwardItem> TavroWebView::forwardList() const
{
    auto* list = webkit_web_view_get_back_forward_list(engine_->view.get());
    std::vector<BackForwardItem> items;
    // The mirror of backList: with A current in the history A, B, C, index 1 gives B, 2 gives C
    // and 3 ends the loop.
    for (int index = 1; auto* item = webkit_back_forward_list_get_nth_item(list, index); ++index)
        items.emplace_back(item);
    return items;
}

std::optional<Bytes> TavroWebView::interactionState() const
{
    WebKitWebViewSessionState* state = webkit_web_view_get_session_state(engine_->view.get());
    if (!state)
        return std::nullopt;
    GBytes* bytes = webkit_web_view_session_state_serialize(state);
    // The serialised bytes stand on their own, so the state is released before they are checked
    // and neither way out leaks it.
    webkit_web_view_session_state_unref(state);
    if (!bytes)
        return std::nullopt;
    gsize size = 0;
    auto* data = static_cast<const uint8_t*>(g_bytes_get_data(bytes, &size));
    // Copied because the memory belongs to the GBytes released on the next line.
    Bytes result(data, data + size);
    g_bytes_unref(bytes);
    return result;
}

bool TavroWebView::restoreInteractionState(const Bytes& data)
{
    // g_bytes_new copies the data, so the caller's buffer need not outlive this call.
    GBytes* bytes = g_bytes_new(data.data(), data.size());
    WebKitWebViewSessionState* state = webkit_web_view_session_state_new(bytes);
    // Released before the check so that the failing path frees it too; on failure the present
    // history stays as it was.
    g_bytes_unref(bytes);
    if (!state)
        return false;
    // Replaces the list and loads nothing: the session decides what to load.
    webkit_web_view_restore_session_state(engine_->view.get(), state);
    webkit_web_view_session_state_unref(state);
    return true;
}

// Media and full screen.

void TavroWebView::pauseAllMedia()
{
    // The -1 says that the script ends at its null byte. With no callback the result is dropped,
    // and the script runs asynchronously, so media may still be playing when this returns.
    webkit_web_view_evaluate_javascript(engine_->view.get(), pauseMediaScript, -1, pageScriptWorld, nullptr,
        nullptr, nullptr, nullptr);
}

void TavroWebView::setMediaSuspended(bool suspended)
{
    // Suspended media is silent and paused; lifting the suspension gives the
    // sound back and leaves paused media paused.
    webkit_web_view_set_is_muted(engine_->view.get(), suspended);
    // Muting covers the sound while the pausing script is still on its way to the page.
    if (suspended)
        pauseAllMedia();
}

void TavroWebView::closeAllMediaPresentations()
{
    webkit_web_view_evaluate_javascript(engine_->view.get(), closeMediaPresentationsScript, -1, pageScriptWorld,
        nullptr, nullptr, nullptr, nullptr);
}

void TavroWebView::exitFullScreen()
{
    webkit_web_view_evaluate_javascript(engine_->view.get(), exitFullScreenScript, -1, pageScriptWorld, nullptr,
        nullptr, nullptr, nullptr);
}

std::optional<std::pair<int, int>> TavroWebView::requestedWindowSize() const
{
    // Starts as all zeros. A page that asked for a width of 800 and no height leaves 800 by 0,
    // which counts as no size.
    GdkRectangle geometry {};
    webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(engine_->view.get()), &geometry);
    // A size the page did not give is zero.
    if (geometry.width <= 0 || geometry.height <= 0)
        return std::nullopt;
    return std::pair(geometry.width, geometry.height);
}

// Beneath the shown web view.

void TavroWebView::setIsBeneath(bool beneath)
{
    // A repeated call with the same value leaves the widget's focus and accessibility state
    // untouched.
    if (isBeneath_ == beneath)
        return;
    isBeneath_ = beneath;
    GtkWidget* engineWidget = widget();
    // The first setting bars focus from the widget and its descendants, the second from the widget
    // itself; both are given back when the view is shown.
    gtk_widget_set_can_focus(engineWidget, !beneath);
    gtk_widget_set_focusable(engineWidget, !beneath);
    // Coming back resets the hidden state to the widget's default instead of setting it to false.
    // The -1 ends the variable argument list.
    if (beneath)
        gtk_accessible_update_state(GTK_ACCESSIBLE(engineWidget), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    else
        gtk_accessible_reset_state(GTK_ACCESSIBLE(engineWidget), GTK_ACCESSIBLE_STATE_HIDDEN);
}

} // namespace tavro
