// The private half of TavroWebView: the engine's view and everything tied to
// it (signal handlers, the navigation tracker, reports waiting for the next
// turn of the main loop, the page-script receivers). Only the web view's own
// source files include it; each of them handles one group of the engine's
// signals:
//   TavroWebView.cpp              making, loads, state read now, history, media, focus
//   TavroWebView+Navigation.cpp   load events and policy decisions
//   TavroWebView+Requests.cpp     windows, dialogs, files, capture, sign-in, downloads
//   TavroWebView+Observation.cpp  observed properties and page-script reports
#pragma once

#include "engine/NavigationTracker.h"
#include "engine/TavroWebView.h"
#include "platform/GObjectRef.h"

#include <webkit/webkit.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tavro {

struct TavroWebView::Engine {
    Engine(TavroWebView& owner, GRef<WebKitWebView> view, ScheduleFunction schedule);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Each group connects its own handlers.
    void connectNavigationSignals();
    void connectRequestSignals();
    void connectObservationSignals();
    void connectMenuSignals();
    void connect(gpointer instance, const char* signal, GCallback);
    // Runs an action on the next turn of the main loop, ahead of the engine's
    // own events. Actions still queued when the engine goes are dropped.
    void post(Action);
    gboolean runPosted();

    // Navigation (TavroWebView+Navigation.cpp).
    void deliver(const NavigationTracker::Step&);
    void onLoadChanged(WebKitLoadEvent);
    gboolean onLoadFailed(WebKitLoadEvent, const char* failingURI, GError*);
    gboolean onLoadFailedWithTLSErrors(const char* failingURI, GTlsCertificateFlags);
    gboolean onDecidePolicy(WebKitPolicyDecision*, WebKitPolicyDecisionType);
    // None when the engine names an address we cannot read. `isIssued`: the
    // decision is that of a load this web view issued.
    std::optional<NavigationAction> navigationFacts(WebKitNavigationAction*, bool opensNewWindow, bool isIssued) const;
    void decideNavigation(WebKitNavigationAction*, bool opensNewWindow, bool isIssued, PolicyDecision);
    PolicyDecision heldDecision(WebKitPolicyDecision*, NavigationRef claimed);

    // Requests of the page (TavroWebView+Requests.cpp).
    GtkWidget* onCreate(WebKitNavigationAction*);
    void onClose();
    gboolean onScriptDialog(WebKitScriptDialog*);
    gboolean onRunFileChooser(WebKitFileChooserRequest*);
    gboolean onPermissionRequest(WebKitPermissionRequest*);
    gboolean onAuthenticate(WebKitAuthenticationRequest*);
    void onDownloadStarted(WebKitDownload*);
    void onWebProcessTerminated();

    // The context menu (TavroWebView+Menu.cpp).
    gboolean onContextMenu(WebKitContextMenu*, WebKitHitTestResult*);
    // A download item of the last menu, sent through the menu's open item.
    struct MenuDownloadForwarder {
        Engine* engine;
        MenuDownload kind;
        GRef<GAction> openAction;   // the engine's open item's
        GRef<GSimpleAction> action; // the download item put in the menu
        SignalHandler activated;
    };
    // The forwarders of the last menu opened; a menu item does not hold them.
    std::vector<std::unique_ptr<MenuDownloadForwarder>> menuDownloadForwarders;
    // An open-in-new-window item of the last menu, watched so that the
    // delegate learns the person chose it before the engine asks for the
    // window.
    struct MenuOpenWatcher {
        Engine* engine;
        Url address;
        GRef<GAction> action; // the engine's item's
        SignalHandler activated;
    };
    std::vector<std::unique_ptr<MenuOpenWatcher>> menuOpenWatchers;
    void watchMenuOpenItems(const std::vector<WebKitContextMenuItem*>&,
        const std::vector<std::optional<std::string>>& identifiers, WebKitHitTestResult*);

    // Observation (TavroWebView+Observation.cpp).
    void onPropertyChanged(const char* name);
    void onBackForwardChanged();
    void onRequestedWindowSizeChanged();
    void onInsecureContent();
    gboolean onFullScreenChanged(bool entering);
    void refreshSecureContent();
    void onScriptMessage(const char* handler, JSCValue* body);

    TavroWebView& owner; // not owned: the web view owns this
    GRef<WebKitWebView> view;
    // Held here too so that the handlers on them can always be disconnected.
    GRef<WebKitUserContentManager> userContentManager;
    GRef<WebKitNetworkSession> networkSession;
    NavigationTracker tracker;
    // The engine's decision on the issued load that waits for its delegate.
    // Stopping must refuse it first: the engine, stopped while a decision is
    // pending, would otherwise count itself as loading until that decision
    // came, and a late "use" no longer starts anything.
    std::weak_ptr<PolicyDecision> undecidedIssuedLoad;
    void stopEngine();

    std::deque<Action> posted;
    GSource* postSource = nullptr; // owned reference while actions wait

    std::weak_ptr<FirstPaintReceiver> firstPaintReceiver;
    std::weak_ptr<InputReceiver> inputReceiver;
    std::weak_ptr<IconReceiver> iconReceiver;

    bool hasOnlySecureContent = false;
    bool insecureContentSinceCommit = false;
    // The engine only says whether a sign-in is a retry; the count of
    // failures in a row is ours, per host, port, realm and proxy.
    std::map<std::string, int> signInFailures;

    // Declared last: they go first, while the objects they watch still live.
    std::vector<SignalHandler> handlers;
};

} // namespace tavro
