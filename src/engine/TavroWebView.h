// The program's web view: one WebKitWebView with the shape the page session
// drives. It keeps our own identity for every main-frame navigation (the
// engine's load calls return nothing and its load events carry no id), turns
// the engine's signals into the steps of its delegate, runs the request
// time-outs the engine lacks, and reports its observable state through
// signals. Which frame asked for something the engine does not say; one
// place fills that in (FrameAttribution.h).
//
// Ownership: the page session owns the web view (a shared_ptr); containers
// only borrow its widget, so moving it between windows never destroys it.
#pragma once

#include "engine/BackForwardItem.h"
#include "engine/Navigation.h"
#include "engine/PageScriptReceivers.h"
#include "engine/URLRequest.h"
#include "engine/WebViewConfiguration.h"
#include "engine/WebViewDelegate.h"
#include "platform/GObjectRef.h"
#include "store/Tab.h"

#include <sigc++/signal.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;

namespace tavro {

class TavroWebView : public std::enable_shared_from_this<TavroWebView> {
public:
    // `schedule` runs the request time-outs (tests pass a manual one). A
    // configuration without a network session gets the default one, and one
    // without a user-content manager, or whose manager already serves another
    // web view, gets a fresh one: page-script reports are routed by manager.
    static std::shared_ptr<TavroWebView> make(const WebViewConfiguration&, ScheduleFunction schedule = scheduleOnMainLoop);
    ~TavroWebView();

    WebKitWebView* engineView() const;
    GtkWidget* widget() const;
    const WebViewConfiguration& configuration() const { return configuration_; }
    WebKitUserContentManager* userContentManager() const;
    // The web view that engine handed us for `engineView`, if it is one of ours.
    static std::shared_ptr<TavroWebView> from(WebKitWebView*);

    // The delegate is not owned; the owner clears it before it goes.
    void setDelegate(WebViewDelegate*);
    WebViewDelegate* delegate() const { return delegate_; }

    // Receivers of the page scripts' reports (held weakly; the page-script
    // relays). Clearing them drops the web view from the relays.
    void setReceivers(std::weak_ptr<FirstPaintReceiver>, std::weak_ptr<InputReceiver>, std::weak_ptr<IconReceiver>);
    void clearReceivers();

    // Loads. Each gives the navigation that its events will carry; none when
    // the engine will not start one (nothing to reload, no such item).
    NavigationRef loadRequest(const URLRequest&);
    NavigationRef reload();
    NavigationRef reloadFromOrigin();
    NavigationRef goToBackForwardItem(const BackForwardItem&);
    NavigationRef goBack();
    NavigationRef goForward();
    void stopLoading();

    // Observable state, read now.
    std::optional<Url> url() const;
    std::string title() const;
    double estimatedProgress() const;
    bool isLoading() const;
    bool canGoBack() const;
    bool canGoForward() const;
    bool hasOnlySecureContent() const;
    bool isFullScreen() const { return isFullScreen_; }
    MediaCaptureState cameraCaptureState() const;
    MediaCaptureState microphoneCaptureState() const;
    void setCameraCaptureState(MediaCaptureState);
    void setMicrophoneCaptureState(MediaCaptureState);

    // The back/forward list: the current item, and the items behind and
    // ahead of it, nearest first.
    std::optional<BackForwardItem> currentItem() const;
    std::vector<BackForwardItem> backList() const;
    std::vector<BackForwardItem> forwardList() const;

    // The saved interaction state (history and page positions), and restoring
    // one, which replaces the history and loads nothing. False when the data
    // cannot be read.
    std::optional<Bytes> interactionState() const;
    bool restoreInteractionState(const Bytes&);

    // A retired web view is silenced: media paused and muted.
    void pauseAllMedia();
    void setMediaSuspended(bool);
    void closeAllMediaPresentations();
    // Leaves the page's element full screen, if any.
    void exitFullScreen();

    // For the web view of a window a page opened: the size the page asked
    // for, when it gave both width and height. The engine hands it over only
    // after the view is made (after `createWebView` returned), so it arrives
    // through `requestedWindowSizeChanged`, never in the new window's
    // NavigationAction.
    std::optional<std::pair<int, int>> requestedWindowSize() const;

    // While beneath the shown web view during a swap, the view takes no
    // keyboard focus and is hidden from accessibility.
    void setIsBeneath(bool);
    bool isBeneath() const { return isBeneath_; }

    // Signals for the page session's observations.
    sigc::signal<void()> urlChanged;
    sigc::signal<void()> titleChanged;
    sigc::signal<void()> estimatedProgressChanged;
    sigc::signal<void()> isLoadingChanged;
    sigc::signal<void()> backForwardChanged; // canGoBack, canGoForward, items
    sigc::signal<void()> hasOnlySecureContentChanged;
    sigc::signal<void()> cameraCaptureStateChanged;
    sigc::signal<void()> microphoneCaptureStateChanged;
    sigc::signal<void()> fullScreenChanged;
    sigc::signal<void()> requestedWindowSizeChanged;

    // The private half: the engine's view and what is tied to it. Opaque
    // outside the web view's own source files.
    struct Engine;

private:
    TavroWebView() = default;
    std::unique_ptr<Engine> engine_;
    WebViewConfiguration configuration_;
    WebViewDelegate* delegate_ = nullptr; // not owned: the session clears it before it goes
    bool isBeneath_ = false;
    bool isFullScreen_ = false;
};

} // namespace tavro
