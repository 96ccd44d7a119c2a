/*
 * Works out which frame asked for a navigation and which frame it moves, by matching the engine's
 * actions with reports posted by scripts in the frames. The script messages fill a short queue of
 * reports, while load events track the main frame and discard what departed documents reported.
 * For each navigation, attribute gathers the facts, has attributeFrames judge them and writes the
 * result into the NavigationAction. A report may arrive later than its navigation, so mustSettle
 * tells whether waiting could help and settle does the waiting; both belong before attribute.
 */
#include "engine/FrameAttribution.h"

#include "engine/PageScripts.h"
#include "engine/TavroWebView.h"
#include "platform/Logger.h"

#include <webkit/webkit.h>

#include <cstring>

namespace tavro {

namespace {

GQuark attributionQuark()
{
    static const GQuark quark = g_quark_from_static_string("tavro-frame-attribution");
    return quark;
}

// Gives up the view's share only; a caller still holding one from FrameAttribution::of keeps the
// object alive.
void deleteAttribution(gpointer data)
{
    delete static_cast<std::shared_ptr<FrameAttribution>*>(data);
}

// The frame script listens to the Navigation API's "navigate" event; the
// engine offers the API only when asked. Without it every navigation that no
// link, form or frame element explains counts as a move of the top frame.
void enableNavigationAPI(WebKitWebView* view)
{
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    // This function owns the list and releases it at the end. If no feature has the wanted
    // identifier, the settings stay unchanged.
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        if (std::strcmp(webkit_feature_get_identifier(feature), "NavigationAPI") == 0)
            webkit_settings_set_feature_enabled(settings, feature, TRUE);
    }
    webkit_feature_list_unref(features);
}

std::optional<Url> referrerOf(WebKitURIRequest* request)
{
    // A request without HTTP headers, or with an empty Referer, gives no referrer.
    SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
    const char* referrer = headers ? soup_message_headers_get_one(headers, "Referer") : nullptr;
    return referrer && *referrer ? Url::parse(referrer) : std::nullopt;
}

std::optional<Url> requestedAddress(WebKitNavigationAction* action)
{
    const char* address = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    return address && *address ? Url::parse(address) : std::nullopt;
}

// The answer of a settle, given once: by the page's round trip or the limit.
struct Settling {
    std::function<void()> then;
    CancelFunction cancelLimit;
    // Each function is moved out before it is called, so a second finish does nothing. If the
    // limit fires first, it runs the continuation, and the later round trip merely frees its
    // pointer.
    void finish()
    {
        if (auto cancel = std::exchange(cancelLimit, nullptr))
            cancel();
        if (auto next = std::exchange(then, nullptr))
            next();
    }
};

// Finishes the settle even when the script failed, because the moment of the answer matters and
// its value does not. The data is the heap-allocated share made in settle, freed here.
void roundTripFinished(GObject* view, GAsyncResult* result, gpointer data)
{
    auto* settling = static_cast<std::shared_ptr<Settling>*>(data);
    if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr))
        g_object_unref(value);
    (*settling)->finish();
    delete settling;
}

} // namespace

// The manager is retained explicitly. The view owns this object through its data, so a strong
// reference back to the view would form a cycle.
FrameAttribution::FrameAttribution(WebKitWebView* view, WebKitUserContentManager* manager)
    : view_(view)
    , manager_(GRef<WebKitUserContentManager>::retain(manager))
{
}

FrameAttribution::~FrameAttribution() = default;

// Does nothing for a null argument or a view that already has its object, so scripts and handlers
// are not added twice.
void FrameAttribution::install(WebKitWebView* view, WebKitUserContentManager* manager)
{
    if (!view || !manager || g_object_get_qdata(G_OBJECT(view), attributionQuark()))
        return;
    std::shared_ptr<FrameAttribution> attribution(new FrameAttribution(view, manager));
    webkit_user_content_manager_add_script(manager, frameReportScript());
    webkit_user_content_manager_register_script_message_handler(manager, frameReportHandler, pageScriptWorld);
    webkit_user_content_manager_add_script(manager, frameAskWrapperScript());
    webkit_user_content_manager_add_script(manager, frameAskScript());
    webkit_user_content_manager_register_script_message_handler(manager, frameAskHandler, pageScriptWorld);
    enableNavigationAPI(view);
    std::string signal = std::string("script-message-received::") + frameReportHandler;
    // The handlers get a plain pointer and hold no share. The share stored on the view at the end
    // keeps the object alive after install returns.
    attribution->messageHandler_ = SignalHandler(manager,
        g_signal_connect(manager, signal.c_str(), G_CALLBACK(messageTrampoline), attribution.get()));
    std::string askSignal = std::string("script-message-received::") + frameAskHandler;
    attribution->askHandler_ = SignalHandler(manager,
        g_signal_connect(manager, askSignal.c_str(), G_CALLBACK(askTrampoline), attribution.get()));
    attribution->loadHandler_ = SignalHandler(view,
        g_signal_connect(view, "load-changed", G_CALLBACK(loadChangedTrampoline), attribution.get()));
    g_object_set_qdata_full(G_OBJECT(view), attributionQuark(), new std::shared_ptr<FrameAttribution>(attribution),
        deleteAttribution);
}

// Returns a share of its own to the caller, or null for a null view or one without an installed
// object.
std::shared_ptr<FrameAttribution> FrameAttribution::of(WebKitWebView* view)
{
    if (!view)
        return nullptr;
    auto* held = static_cast<std::shared_ptr<FrameAttribution>*>(g_object_get_qdata(G_OBJECT(view), attributionQuark()));
    return held ? *held : nullptr;
}

void FrameAttribution::messageTrampoline(WebKitUserContentManager*, JSCValue* body, void* self)
{
    if (auto report = frameReportFrom(body))
        static_cast<FrameAttribution*>(self)->noteReport(*report);
}

void FrameAttribution::askTrampoline(WebKitUserContentManager*, JSCValue* body, void* self)
{
    if (auto report = frameAskFrom(body))
        static_cast<FrameAttribution*>(self)->asks_.note(*report);
}

void FrameAttribution::loadChangedTrampoline(WebKitWebView*, int event, void* self)
{
    auto* attribution = static_cast<FrameAttribution*>(self);
    switch (static_cast<WebKitLoadEvent>(event)) {
    case WEBKIT_LOAD_STARTED:
        attribution->noteMainFrameStarted();
        break;
    case WEBKIT_LOAD_COMMITTED:
        attribution->noteMainFrameCommitted();
        break;
    case WEBKIT_LOAD_FINISHED:
        // Every failure of the main frame is followed by a finish.
        attribution->noteMainFrameEnded();
        break;
    case WEBKIT_LOAD_REDIRECTED:
        break;
    }
}

// A document report is state, not an announcement: the main frame's replaces topDocument_, a
// subframe's is ignored, and neither enters the queue. Other reports are queued with their arrival
// time, and the oldest go first once the queue exceeds reportLimit.
void FrameAttribution::noteReport(const FrameReport& report)
{
    if (report.kind == FrameReport::Kind::document) {
        if (report.isMainFrame)
            topDocument_ = FrameAttributionFacts::TopDocument { report.frameHost, report.hasNavigationAPI };
        return;
    }
    dropStaleReports();
    reports_.push_back({ report, continuousNow() });
    while (reports_.size() > reportLimit)
        reports_.pop_front();
}

void FrameAttribution::noteMainFrameStarted()
{
    mainFrameIsLoading_ = true;
    // Takes the referrer that attribute left for this load and empties the slot, so a later load
    // that leaves none does not inherit it.
    mainLoadReferrer_ = std::exchange(nextMainLoadReferrer_, std::nullopt);
}

void FrameAttribution::noteMainFrameCommitted()
{
    mainFrameIsLoading_ = false;
    // The documents that reported are gone; the new one reports as it starts.
    forgetDocuments();
}

// Without topDocument_, mustSettle answers false until a new main document has reported.
void FrameAttribution::forgetDocuments()
{
    topDocument_.reset();
    reports_.clear();
}

// Unlike a commit, this keeps the reports, since a load that failed before committing leaves the
// earlier documents in place.
void FrameAttribution::noteMainFrameEnded()
{
    mainFrameIsLoading_ = false;
}

// Reports are appended in order of arrival, so the front is the oldest and the loop can stop at
// the first fresh one. A report exactly reportLifetime old still stays.
void FrameAttribution::dropStaleReports()
{
    auto now = continuousNow();
    while (!reports_.empty() && now - reports_.front().at > reportLifetime)
        reports_.pop_front();
}

// Returns the index of the newest fresh report that announces the address, so a repeated
// navigation is explained by its latest report. The index holds only until reports_ changes.
std::optional<size_t> FrameAttribution::matchingReport(const Url& address, bool opensNewWindow) const
{
    auto now = continuousNow();
    // The test comes before the decrement, so the unsigned index does not wrap: three reports are
    // visited as 2, 1, 0, and an empty queue is skipped.
    for (size_t index = reports_.size(); index-- > 0;) {
        const auto& received = reports_[index];
        // Everything further down is older still, so the search can end here.
        if (now - received.at > reportLifetime)
            break;
        if (!reportAnnounces(received.report, address))
            continue;
        // A new window is asked for by a link or form; a frame's "navigate"
        // for the same address is a navigation of its own.
        bool opensWindow = received.report.target == FrameReport::Target::newWindow
            || received.report.target == FrameReport::Target::named;
        if (opensNewWindow && !opensWindow)
            continue;
        return index;
    }
    return std::nullopt;
}

// Collects facts without changing anything, which lets a new window's report be read more than
// once. An address that is missing or does not parse leaves facts.url empty.
FrameAttributionFacts FrameAttribution::factsFor(WebKitNavigationAction* action, bool isIssued, bool opensNewWindow) const
{
    FrameAttributionFacts facts;
    if (auto address = requestedAddress(action))
        facts.url = *address;
    facts.type = navigationTypeOf(action);
    facts.isRedirect = webkit_navigation_action_is_redirect(action);
    facts.opensNewWindow = opensNewWindow;
    facts.isIssued = isIssued;
    facts.referrer = referrerOf(webkit_navigation_action_get_request(action));
    // A load issued by the program itself takes no report, even if a frame announced the same
    // address.
    if (!facts.url.isEmpty() && !isIssued) {
        if (auto index = matchingReport(facts.url, opensNewWindow))
            facts.report = reports_[*index].report;
    }
    facts.topDocument = topDocument_;
    if (const char* shown = webkit_web_view_get_uri(view_)) {
        if (auto address = Url::parse(shown))
            facts.shownHost = address->lowercasedHost();
    }
    facts.mainFrameIsLoading = mainFrameIsLoading_;
    facts.mainLoadReferrer = mainLoadReferrer_;
    return facts;
}

// True when a report could still be on its way: the main document's script has reported, the
// navigation is of a kind that reports may explain, and none matches yet. Issued loads, new
// windows, redirects, history moves, reloads and resubmitted forms go ahead without waiting.
bool FrameAttribution::mustSettle(WebKitNavigationAction* action, bool isIssued, bool opensNewWindow) const
{
    auto type = navigationTypeOf(action);
    if (isIssued || opensNewWindow || !topDocument_ || webkit_navigation_action_is_redirect(action)
        || type == NavigationAction::Type::backForward || type == NavigationAction::Type::reload
        || type == NavigationAction::Type::formResubmitted)
        return false;
    auto address = requestedAddress(action);
    if (!address || address->scheme() == "about")
        return false;
    return !matchingReport(*address, false);
}

// Runs the continuation once, after a script round trip or after settleLimit, whichever comes
// first. It is called later from the main loop, so whatever it captures must live until then.
void FrameAttribution::settle(std::function<void()> then)
{
    auto settling = std::make_shared<Settling>();
    settling->then = std::move(then);
    std::weak_ptr<Settling> weakSettling = settling;
    // The timer holds a weak pointer and so does not keep the state alive after the round trip has
    // released it. The cancel function is stored before the evaluation starts, ready for finish.
    settling->cancelLimit = scheduleOnMainLoop(settleLimit, [weakSettling] {
        if (auto pending = weakSettling.lock())
            pending->finish();
    });
    // Evaluated in our world, so the page sees nothing. Its answer comes after
    // every message the page posted before the engine ran it.
    webkit_web_view_evaluate_javascript(view_, "0", -1, pageScriptWorld, nullptr, nullptr, roundTripFinished,
        new std::shared_ptr<Settling>(settling));
}

// Call this once per navigation, since it uses up the matching report. Of the navigation's fields
// it reads opensNewWindow and overwrites the source and target ones.
void FrameAttribution::attribute(WebKitNavigationAction* action, bool isIssued, NavigationAction& navigation)
{
    dropStaleReports();
    auto facts = factsFor(action, isIssued, navigation.opensNewWindow);
    auto result = attributeFrames(facts);
    // The host only: an address may carry what its query holds.
    tabsLog().debug("Frames of a navigation to {}: source {} ({}), target {}, from basis {}",
        facts.url.lowercasedHost().value_or(facts.url.scheme()),
        result.sourceIsMainFrame ? "main frame" : "frame", result.sourceHost.value_or("no host"),
        result.targetIsMainFrame ? "main frame" : "frame", int(result.basis));
    navigation.sourceIsMainFrame = result.sourceIsMainFrame;
    navigation.targetIsMainFrame = result.targetIsMainFrame;
    navigation.sourceHost = result.sourceHost;
    // A report explains one navigation; a new window's is read again when
    // the engine asks for the window, and then ages out.
    if (facts.report && !navigation.opensNewWindow) {
        // Repeats the search made in factsFor to get the position. Erasing the report keeps a
        // second navigation to the same address from being explained by it.
        if (auto index = matchingReport(facts.url, false))
            reports_.erase(reports_.begin() + static_cast<long>(*index));
    }
    // Left here for noteMainFrameStarted, which makes it the running load's referrer. A redirect
    // continues a load that already has one, and a new window's load does not belong to this view.
    if (result.targetIsMainFrame && !navigation.opensNewWindow && !facts.isRedirect)
        nextMainLoadReferrer_ = facts.referrer;
}

FrameInfo FrameAttribution::askingFrame(FrameAttributionAsks::Request request) const
{
    return asks_.askingFrame(request);
}

void attributeFrames(const TavroWebView& webView, WebKitNavigationAction* action, bool isIssued, NavigationAction& facts)
{
    if (auto attribution = FrameAttribution::of(webView.engineView())) {
        attribution->attribute(action, isIssued, facts);
        return;
    }
    // A web view without page relays runs no frame script: every navigation
    // counts as the top frame's own.
    facts.sourceIsMainFrame = true;
    facts.targetIsMainFrame = true;
}

// A view without an installed object gives a default FrameInfo, the same value whatever the
// request.
FrameInfo frameAskingFor(const TavroWebView& webView, FrameAttributionAsks::Request request)
{
    if (auto attribution = FrameAttribution::of(webView.engineView()))
        return attribution->askingFrame(request);
    return FrameInfo {};
}

} // namespace tavro
