// The web view's navigations: the engine's load events bound to our own
// navigation identity (see NavigationTracker for what the engine does and how
// each case reaches the delegate), and the navigation and response decisions
// the engine asks for, with their facts read once.
//
// Which class answers which decision: the delegate (the page session) answers
// both navigation actions (including the new-window ones) and responses; the
// web view only gathers the facts and applies the answer. Without a delegate
// every decision is refused: the engine's own default would load anything and
// save downloads straight into the Downloads folder.
#include "engine/FrameAttribution.h"
#include "engine/TavroWebViewEngine.h"
#include "platform/Logger.h"

#include <cstdint>
#include <limits>

namespace tavro {

namespace {

void loadChangedTrampoline(WebKitWebView*, WebKitLoadEvent event, gpointer engine)
{
    static_cast<TavroWebView::Engine*>(engine)->onLoadChanged(event);
}

gboolean loadFailedTrampoline(WebKitWebView*, WebKitLoadEvent event, gchar* failingURI, GError* error, gpointer engine)
{
    return static_cast<TavroWebView::Engine*>(engine)->onLoadFailed(event, failingURI, error);
}

gboolean loadFailedWithTLSErrorsTrampoline(WebKitWebView*, gchar* failingURI, GTlsCertificate*,
    GTlsCertificateFlags errors, gpointer engine)
{
    return static_cast<TavroWebView::Engine*>(engine)->onLoadFailedWithTLSErrors(failingURI, errors);
}

gboolean decidePolicyTrampoline(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
    gpointer engine)
{
    return static_cast<TavroWebView::Engine*>(engine)->onDecidePolicy(decision, type);
}

std::optional<Url> parsedAddress(const char* address)
{
    if (!address || !*address)
        return std::nullopt;
    return Url::parse(address);
}

const char* header(SoupMessageHeaders* headers, const char* name)
{
    return headers ? soup_message_headers_get_one(headers, name) : nullptr;
}

// The engine does not hand out a request's body; it announces one with its
// type or length, which a form's request always carries.
bool announcesBody(SoupMessageHeaders* headers)
{
    if (header(headers, "Content-Type"))
        return true;
    const char* length = header(headers, "Content-Length");
    return length && g_ascii_strtoull(length, nullptr, 10) > 0;
}

bool isAttachment(SoupMessageHeaders* headers)
{
    if (!headers)
        return false;
    char* disposition = nullptr;
    GHashTable* parameters = nullptr;
    bool attachment = soup_message_headers_get_content_disposition(headers, &disposition, &parameters)
        && disposition && g_ascii_strcasecmp(disposition, "attachment") == 0;
    g_free(disposition);
    if (parameters)
        g_hash_table_destroy(parameters);
    return attachment;
}

std::optional<NavigationResponse> responseFacts(WebKitResponsePolicyDecision* decision)
{
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    auto url = parsedAddress(webkit_uri_response_get_uri(response));
    if (!url)
        return std::nullopt;
    NavigationResponse facts { .url = *url };
    facts.isForMainFrame = webkit_response_policy_decision_is_main_frame_main_resource(decision);
    facts.canShowMIMEType = webkit_response_policy_decision_is_mime_type_supported(decision);
    if (const char* type = webkit_uri_response_get_mime_type(response); type && *type)
        facts.mimeType = type;
    if (url->isHTTPOrHTTPS())
        facts.statusCode = static_cast<int>(webkit_uri_response_get_status_code(response));
    if (const char* name = webkit_uri_response_get_suggested_filename(response))
        facts.suggestedFilename = name;
    // An unknown length comes as −1 turned unsigned.
    guint64 length = webkit_uri_response_get_content_length(response);
    if (length <= static_cast<guint64>(std::numeric_limits<int64_t>::max()))
        facts.expectedContentLength = static_cast<int64_t>(length);
    facts.isAttachment = isAttachment(webkit_uri_response_get_http_headers(response));
    return facts;
}

} // namespace

void TavroWebView::Engine::connectNavigationSignals()
{
    connect(view.get(), "load-changed", G_CALLBACK(loadChangedTrampoline));
    connect(view.get(), "load-failed", G_CALLBACK(loadFailedTrampoline));
    connect(view.get(), "load-failed-with-tls-errors", G_CALLBACK(loadFailedWithTLSErrorsTrampoline));
    connect(view.get(), "decide-policy", G_CALLBACK(decidePolicyTrampoline));
}

void TavroWebView::Engine::deliver(const NavigationTracker::Step& step)
{
    WebViewDelegate* delegate = owner.delegate_;
    if (!delegate)
        return;
    using Kind = NavigationTracker::Step::Kind;
    switch (step.kind) {
    case Kind::started:
        delegate->didStartProvisionalNavigation(owner, step.navigation);
        break;
    case Kind::redirected:
        delegate->didReceiveServerRedirect(owner, step.navigation);
        break;
    case Kind::committed:
        delegate->didCommitNavigation(owner, step.navigation);
        break;
    case Kind::finished:
        delegate->didFinishNavigation(owner, step.navigation);
        break;
    case Kind::failedProvisional:
        delegate->didFailProvisionalNavigation(owner, step.navigation, step.error.value_or(LoadError {}));
        break;
    case Kind::failed:
        delegate->didFailNavigation(owner, step.navigation, step.error.value_or(LoadError {}));
        break;
    }
}

void TavroWebView::Engine::onLoadChanged(WebKitLoadEvent event)
{
    auto keepAlive = owner.weak_from_this().lock();
    const char* address = webkit_web_view_get_uri(view.get());
    std::string_view uri = address ? address : "";
    switch (event) {
    case WEBKIT_LOAD_STARTED:
        tracker.engineStarted(uri);
        break;
    case WEBKIT_LOAD_REDIRECTED:
        tracker.engineRedirected(uri);
        break;
    case WEBKIT_LOAD_COMMITTED:
        // The new page's security is known before anyone hears of the commit.
        insecureContentSinceCommit = false;
        refreshSecureContent();
        tracker.engineCommitted(uri);
        break;
    case WEBKIT_LOAD_FINISHED:
        tracker.engineFinished();
        break;
    }
}

gboolean TavroWebView::Engine::onLoadFailed(WebKitLoadEvent, const char* failingURI, GError* error)
{
    auto keepAlive = owner.weak_from_this().lock();
    tracker.engineFailed(LoadError::fromGError(error, parsedAddress(failingURI)));
    // Handled: the page session shows the failure itself, so the engine must
    // not load its own error page.
    return TRUE;
}

gboolean TavroWebView::Engine::onLoadFailedWithTLSErrors(const char* failingURI, GTlsCertificateFlags errors)
{
    auto keepAlive = owner.weak_from_this().lock();
    // The load has failed (the network session never lets certificate errors
    // through); the engine's plain failure signal does not follow.
    tracker.engineFailed(LoadError::fromTLSErrors(errors, parsedAddress(failingURI)));
    return TRUE;
}

std::optional<NavigationAction> TavroWebView::Engine::navigationFacts(WebKitNavigationAction* action,
    bool opensNewWindow, bool isIssued) const
{
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    auto url = parsedAddress(webkit_uri_request_get_uri(request));
    if (!url)
        return std::nullopt;
    SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
    NavigationAction facts { .request = URLRequest { .url = *url } };
    if (const char* method = webkit_uri_request_get_http_method(request))
        facts.request.method = method;
    facts.request.hasBody = announcesBody(headers);
    facts.request.referrer = parsedAddress(header(headers, "Referer"));
    facts.type = navigationTypeOf(action);
    facts.mouseButton = webkit_navigation_action_get_mouse_button(action);
    auto modifiers = static_cast<GdkModifierType>(webkit_navigation_action_get_modifiers(action));
    // A middle click opens in the background as Ctrl does; the policy can
    // still tell them apart by the button.
    facts.commandKey = (modifiers & GDK_CONTROL_MASK) || facts.mouseButton == 2;
    facts.shiftKey = modifiers & GDK_SHIFT_MASK;
    facts.optionKey = modifiers & GDK_ALT_MASK;
    facts.isUserGesture = webkit_navigation_action_is_user_gesture(action);
    facts.isRedirect = webkit_navigation_action_is_redirect(action);
    facts.opensNewWindow = opensNewWindow;
    if (const char* frameName = webkit_navigation_action_get_frame_name(action))
        facts.frameName = frameName;
    attributeFrames(owner, action, isIssued, facts);
    return facts;
}

PolicyDecision TavroWebView::Engine::heldDecision(WebKitPolicyDecision* decision, NavigationRef claimed)
{
    auto engineDecision = std::make_shared<PolicyDecision>(decision);
    if (claimed)
        undecidedIssuedLoad = engineDecision;
    std::weak_ptr<TavroWebView> weakOwner = owner.weak_from_this();
    return PolicyDecision([engineDecision, weakOwner, claimed](PolicyDecision::Answer answer) {
        engineDecision->answer(answer);
        if (auto webView = weakOwner.lock())
            webView->engine_->tracker.decisionAnswered(claimed, answer);
    });
}

gboolean TavroWebView::Engine::onDecidePolicy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type)
{
    auto keepAlive = owner.weak_from_this().lock();
    WebViewDelegate* delegate = owner.delegate_;
    if (!delegate) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }

    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto facts = responseFacts(WEBKIT_RESPONSE_POLICY_DECISION(decision));
        PolicyDecision held(decision);
        if (!facts) {
            tabsLog().error("Refused a response whose address cannot be read");
            held.ignore();
            return TRUE;
        }
        delegate->decidePolicyForNavigationResponse(owner, *facts, std::move(held));
        return TRUE;
    }

    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    bool opensNewWindow = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
    NavigationRef claimed;
    if (!opensNewWindow) {
        const char* address = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        claimed = tracker.claimDecision(navigationTypeOf(action),
            address ? address : "", webkit_navigation_action_is_redirect(action));
    }
    PolicyDecision held = heldDecision(decision, claimed);
    // A navigation no report of the page explains yet waits for the page's
    // reports before anyone decides (see FrameAttribution).
    auto attribution = FrameAttribution::of(view.get());
    if (attribution && attribution->mustSettle(action, bool(claimed), opensNewWindow)) {
        auto waiting = std::make_shared<PolicyDecision>(std::move(held));
        auto copy = std::shared_ptr<WebKitNavigationAction>(webkit_navigation_action_copy(action),
            webkit_navigation_action_free);
        std::weak_ptr<TavroWebView> weakOwner = owner.weak_from_this();
        attribution->settle([weakOwner, waiting, copy, opensNewWindow] {
            // A web view gone meanwhile drops the decision: the negative answer.
            if (auto webView = weakOwner.lock())
                webView->engine_->decideNavigation(copy.get(), opensNewWindow, false, std::move(*waiting));
        });
        return TRUE;
    }
    decideNavigation(action, opensNewWindow, bool(claimed), std::move(held));
    return TRUE;
}

void TavroWebView::Engine::decideNavigation(WebKitNavigationAction* action, bool opensNewWindow, bool isIssued,
    PolicyDecision held)
{
    auto keepAlive = owner.weak_from_this().lock();
    WebViewDelegate* delegate = owner.delegate_;
    if (!delegate) {
        // The delegate went while the decision waited for the page: the
        // negative answer, as for any decision whose session is gone.
        held.ignore();
        return;
    }
    auto facts = navigationFacts(action, opensNewWindow, isIssued);
    if (!facts) {
        tabsLog().error("Refused a navigation whose address cannot be read");
        held.ignore();
        return;
    }
    delegate->decidePolicyForNavigationAction(owner, *facts, std::move(held));
}

} // namespace tavro
