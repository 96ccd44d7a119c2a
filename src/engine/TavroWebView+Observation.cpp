// What the page session observes of the web view: the engine's properties
// (address, title, progress, loading, capture), its history, whether the page
// is secure, element full screen, the window size a page asked for, and the
// reports of the page scripts.
//
// The page-script relays: every web view has its own user-content manager,
// so a script message arriving on a manager belongs to the one web view that
// manager serves, and goes to that web view's receivers (held weakly: a
// receiver that is gone, or none registered, drops the message).
#include "engine/PageScripts.h"
#include "engine/TavroWebViewEngine.h"

#include <cstring>

namespace tavro {

namespace {

void notifyTrampoline(GObject*, GParamSpec* property, gpointer engine)
{
    static_cast<TavroWebView::Engine*>(engine)->onPropertyChanged(g_param_spec_get_name(property));
}

void windowGeometryTrampoline(GObject*, GParamSpec*, gpointer engine)
{
    static_cast<TavroWebView::Engine*>(engine)->onRequestedWindowSizeChanged();
}

void backForwardChangedTrampoline(WebKitBackForwardList*, WebKitBackForwardListItem*, gpointer, gpointer engine)
{
    static_cast<TavroWebView::Engine*>(engine)->onBackForwardChanged();
}

void insecureContentTrampoline(WebKitWebView*, WebKitInsecureContentEvent, gpointer engine)
{
    static_cast<TavroWebView::Engine*>(engine)->onInsecureContent();
}

gboolean enterFullScreenTrampoline(WebKitWebView*, gpointer engine)
{
    return static_cast<TavroWebView::Engine*>(engine)->onFullScreenChanged(true);
}

gboolean leaveFullScreenTrampoline(WebKitWebView*, gpointer engine)
{
    return static_cast<TavroWebView::Engine*>(engine)->onFullScreenChanged(false);
}

void firstPaintMessageTrampoline(WebKitUserContentManager*, JSCValue* body, gpointer engine)
{
    static_cast<TavroWebView::Engine*>(engine)->onScriptMessage(firstPaintHandler, body);
}

void inputMessageTrampoline(WebKitUserContentManager*, JSCValue* body, gpointer engine)
{
    static_cast<TavroWebView::Engine*>(engine)->onScriptMessage(inputHandler, body);
}

void iconMessageTrampoline(WebKitUserContentManager*, JSCValue* body, gpointer engine)
{
    static_cast<TavroWebView::Engine*>(engine)->onScriptMessage(iconHandler, body);
}

std::string messageSignal(const char* handler)
{
    return std::string("script-message-received::") + handler;
}

} // namespace

void TavroWebView::Engine::connectObservationSignals()
{
    for (const char* property : { "notify::uri", "notify::title", "notify::estimated-load-progress",
             "notify::is-loading", "notify::camera-capture-state", "notify::microphone-capture-state" })
        connect(view.get(), property, G_CALLBACK(notifyTrampoline));
    connect(webkit_web_view_get_back_forward_list(view.get()), "changed", G_CALLBACK(backForwardChangedTrampoline));
    connect(webkit_web_view_get_window_properties(view.get()), "notify::geometry", G_CALLBACK(windowGeometryTrampoline));
    connect(view.get(), "insecure-content-detected", G_CALLBACK(insecureContentTrampoline));
    connect(view.get(), "enter-fullscreen", G_CALLBACK(enterFullScreenTrampoline));
    connect(view.get(), "leave-fullscreen", G_CALLBACK(leaveFullScreenTrampoline));
    connect(userContentManager.get(), messageSignal(firstPaintHandler).c_str(), G_CALLBACK(firstPaintMessageTrampoline));
    connect(userContentManager.get(), messageSignal(inputHandler).c_str(), G_CALLBACK(inputMessageTrampoline));
    connect(userContentManager.get(), messageSignal(iconHandler).c_str(), G_CALLBACK(iconMessageTrampoline));
}

void TavroWebView::Engine::onPropertyChanged(const char* name)
{
    auto keepAlive = owner.weak_from_this().lock();
    if (std::strcmp(name, "uri") == 0) {
        owner.urlChanged.emit();
    } else if (std::strcmp(name, "title") == 0) {
        owner.titleChanged.emit();
    } else if (std::strcmp(name, "estimated-load-progress") == 0) {
        owner.estimatedProgressChanged.emit();
    } else if (std::strcmp(name, "is-loading") == 0) {
        if (!webkit_web_view_is_loading(view.get()))
            tracker.engineStoppedLoading();
        owner.isLoadingChanged.emit();
    } else if (std::strcmp(name, "camera-capture-state") == 0) {
        owner.cameraCaptureStateChanged.emit();
    } else if (std::strcmp(name, "microphone-capture-state") == 0) {
        owner.microphoneCaptureStateChanged.emit();
    }
}

void TavroWebView::Engine::onBackForwardChanged()
{
    auto keepAlive = owner.weak_from_this().lock();
    owner.backForwardChanged.emit();
}

void TavroWebView::Engine::onRequestedWindowSizeChanged()
{
    auto keepAlive = owner.weak_from_this().lock();
    owner.requestedWindowSizeChanged.emit();
}

void TavroWebView::Engine::onInsecureContent()
{
    auto keepAlive = owner.weak_from_this().lock();
    insecureContentSinceCommit = true;
    refreshSecureContent();
}

void TavroWebView::Engine::refreshSecureContent()
{
    // Secure: an https page whose connection the engine trusted, with no
    // insecure content loaded or run since it committed.
    bool secure = false;
    const char* address = webkit_web_view_get_uri(view.get());
    if (address && g_str_has_prefix(address, "https:") && !insecureContentSinceCommit) {
        GTlsCertificate* certificate = nullptr;
        GTlsCertificateFlags errors {};
        secure = webkit_web_view_get_tls_info(view.get(), &certificate, &errors) && certificate && errors == 0;
    }
    if (secure == hasOnlySecureContent)
        return;
    hasOnlySecureContent = secure;
    owner.hasOnlySecureContentChanged.emit();
}

gboolean TavroWebView::Engine::onFullScreenChanged(bool entering)
{
    auto keepAlive = owner.weak_from_this().lock();
    if (owner.isFullScreen_ != entering) {
        owner.isFullScreen_ = entering;
        owner.fullScreenChanged.emit();
    }
    // The engine's own handling (the window goes full screen) proceeds.
    return FALSE;
}

void TavroWebView::Engine::onScriptMessage(const char* handler, JSCValue* body)
{
    auto keepAlive = owner.weak_from_this().lock();
    if (std::strcmp(handler, firstPaintHandler) == 0) {
        // Neither the frame nor the body matters: the script runs in the top
        // frame only.
        if (auto receiver = firstPaintReceiver.lock())
            receiver->firstPaintArrived();
    } else if (std::strcmp(handler, inputHandler) == 0) {
        auto signal = trustedInputFrom(body);
        if (!signal)
            return;
        if (auto receiver = inputReceiver.lock())
            receiver->inputReceived(signal->isMainFrame, signal->frameHost);
    } else if (std::strcmp(handler, iconHandler) == 0) {
        auto icon = declaredIconFrom(body);
        if (!icon)
            return;
        if (auto receiver = iconReceiver.lock())
            receiver->iconDeclared(*icon);
    }
}

} // namespace tavro
