#include "browser/WebViewHost.h"

#include "engine/PageSession.h"
#include "engine/TavroWebView.h"
#include "host/LivePages.h"
#include "store/BrowserStore.h"
#include "store/SidebarEntry.h"
#include "browser/PageAppearance.h"
#include "browser/SystemAppearance.h"

#include <glibmm/main.h>
#include <gtkmm/snapshot.h>
#include <gtk/gtk.h>

namespace tavro {

WebViewHost::WebViewHost(std::shared_ptr<PageSession> session, std::shared_ptr<LivePages> livePages,
    PageHostTarget target, int focusRequest, bool isCovered)
    : Glib::ObjectBase("TavroWebViewHost")
    , WebViewContainer(SystemAppearance::shared())
    , session_(std::move(session))
    , livePages_(std::move(livePages))
    , store_(livePages_->store())
    , target_(target)
    , focusRequest_(focusRequest)
    , isCovered_(isCovered)
    , webViewGeneration_(session_->webViewGeneration.get())
{
    // A host made for the generation a swap revealed takes the reveal over:
    // its page keeps the focus it had, and it asks for none of its own.
    if (session_->swap().awaitedGeneration() == webViewGeneration_) {
        session_->noteGenerationShown(webViewGeneration_);
        actedFocusRequest_ = focusRequest_;
        hasArrived_ = true;
    }

    // Disposed before it is destroyed: it stops following at once.
    disposal_ = signal_destroy().connect([this] {
        connections_.clear();
        stopAwaitingFrame();
    });
    auto refresh = [this] { update(); };
    connections_.emplace_back(store_->entriesChanged.connect(refresh));
    connections_.emplace_back(store_->isHibernatingChanged.connect(refresh));
    connections_.emplace_back(livePages_->popupsChanged.connect(refresh));
    connections_.emplace_back(session_->webViewGeneration.changed.connect(refresh));
    connections_.emplace_back(session_->isPageFullScreen.changed.connect(refresh));
    // A swap's fresh web view, or one made again after the page was unloaded,
    // shows up through the session's page state.
    connections_.emplace_back(session_->isAwaitingFirstPaint.changed.connect(refresh));
    connections_.emplace_back(session_->loadingAsRead.changed.connect(refresh));
    connections_.emplace_back(session_->url.changed.connect(refresh));
}

WebViewHost::~WebViewHost()
{
    connections_.clear();
    stopAwaitingFrame();
    if (!isDisposed())
        detachAll();
}

void WebViewHost::setFocusRequest(int request)
{
    if (request == focusRequest_)
        return;
    focusRequest_ = request;
    update();
}

void WebViewHost::setCovered(bool covered)
{
    if (covered == isCovered_)
        return;
    isCovered_ = covered;
    update();
}

std::shared_ptr<TavroWebView> WebViewHost::webViewToShow() const
{
    auto shown = [](PageSession& session) {
        session.ensureWebView(std::nullopt);
        auto& kept = session.swap().retiredUntilRevealed();
        return kept ? kept : session.webView();
    };
    if (target_ == PageHostTarget::tab) {
        auto entry = store_->entryForTab(session_->id());
        return entry ? shown(*livePages_->session(*entry)) : nullptr;
    }
    // A pop-up moved into a tab of its own is shown by that tab's host now.
    bool movedToTab = [&] {
        auto registered = livePages_->sessions().find(session_->id());
        return registered != livePages_->sessions().end() && registered->second == session_;
    }();
    if (!session_->isPopup() || movedToTab)
        return nullptr;
    if (!livePages_->entryOwning(*session_) && !livePages_->isLeavingPopup(*session_))
        return nullptr;
    if (!session_->webView())
        return nullptr;
    return shown(*session_);
}

void WebViewHost::update()
{
    std::shared_ptr<PageSession> resolved;
    if (target_ == PageHostTarget::popup) {
        resolved = session_;
    } else if (auto entry = store_->entryForTab(session_->id())) {
        resolved = livePages_->session(*entry);
    }
    if (resolved == session_ && resolved->webViewGeneration.get() != webViewGeneration_)
        return; // a newer page layer replaces this host

    if (store_->isHibernating()) {
        detachAll();
        return;
    }
    if (leavesWebViewForFrame(resolved))
        return;
    auto view = webViewToShow();
    if (!view) {
        detachAll();
        return;
    }
    // The page's element full screen has the web view to itself.
    if (view->isFullScreen())
        return;

    if (!holds(view->widget())) {
        host(view->widget());
        if (retiredHadFocus())
            wantFocus();
    }
    if (resolved && resolved->swap().retiredUntilRevealed()) {
        auto& fresh = resolved->webView();
        if (fresh && fresh != view && !holds(fresh->widget()))
            placeBeneath(fresh->widget());
    }

    if (target_ == PageHostTarget::tab) {
        updateFocus();
        return;
    }
    std::weak_ptr<LivePages> weakPages = livePages_;
    std::weak_ptr<PageSession> weakSession = session_;
    setIsLeaving([weakPages, weakSession] {
        auto pages = weakPages.lock();
        auto session = weakSession.lock();
        return !pages || !session || pages->isLeavingPopup(*session);
    });
    if (hasArrived_) {
        updateFocus();
        return;
    }
    // A pop-up takes the focus when it first shows, unless covered.
    hasArrived_ = true;
    actedFocusRequest_ = focusRequest_;
    if (isCovered_)
        resignPageFocus();
    else
        wantFocus();
}

bool WebViewHost::leavesWebViewForFrame(const std::shared_ptr<PageSession>& resolved)
{
    if (!waitsForFrame_)
        return false;
    if (target_ != PageHostTarget::tab || !resolved || resolved->webView()) {
        // Nothing to make: the page shows what it has at once.
        stopAwaitingFrame();
        return false;
    }
    awaitingSession_ = resolved;
    resolved->setWebViewAwaitsFrame(true);
    if (awaitedClock_ || afterFrame_.connected())
        return true;
    // Not in a window yet: the page runs the update again once it is.
    auto* clock = gtk_widget_get_frame_clock(GTK_WIDGET(gobj()));
    if (!clock)
        return true;
    awaitedClock_ = GDK_FRAME_CLOCK(g_object_ref(clock));
    afterPaintHandler_ = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](WebViewHost* self) {
        // The web view is made once the frame is out, in a turn of its own
        // ahead of the ordinary idle work the switch left for later.
        g_signal_handler_disconnect(self->awaitedClock_, self->afterPaintHandler_);
        self->afterPaintHandler_ = 0;
        g_clear_object(&self->awaitedClock_);
        self->afterFrame_ = Glib::signal_idle().connect(
            [self] {
                self->endAwaiting();
                self->update();
                return false;
            },
            Glib::PRIORITY_HIGH_IDLE);
    }), this);
    // Drawn with the canvas, which also brings the frame awaited.
    queue_draw();
    return true;
}

void WebViewHost::endAwaiting()
{
    waitsForFrame_ = false;
    if (auto session = awaitingSession_.lock()) {
        session->setWebViewAwaitsFrame(false);
        if (!isDisposed())
            queue_draw();
    }
    awaitingSession_.reset();
}

bool WebViewHost::paintsCanvas() const
{
    return waitsForFrame_ && !awaitingSession_.expired();
}

void WebViewHost::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot)
{
    // Until the web view comes, the blank canvas it will show first.
    if (paintsCanvas()) {
        graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, float(get_width()), float(get_height()));
        gtk_snapshot_append_color(snapshot->gobj(), &PageAppearance::canvas(), &bounds);
    }
    WebViewContainer::snapshot_vfunc(snapshot);
}

void WebViewHost::stopAwaitingFrame()
{
    endAwaiting();
    afterFrame_.disconnect();
    if (awaitedClock_) {
        g_signal_handler_disconnect(awaitedClock_, afterPaintHandler_);
        afterPaintHandler_ = 0;
        g_clear_object(&awaitedClock_);
    }
}

void WebViewHost::updateFocus()
{
    if (isCovered_) {
        actedFocusRequest_ = focusRequest_;
        resignPageFocus();
        return;
    }
    if (focusRequest_ == actedFocusRequest_)
        return;
    actedFocusRequest_ = focusRequest_;
    wantFocus();
}

bool WebViewHost::retiredHadFocus() const
{
    auto retired = session_->swap().retired().lock();
    auto* root = gtk_widget_get_root(const_cast<GtkWidget*>(GTK_WIDGET(gobj())));
    if (!retired || !root)
        return false;
    auto* focus = gtk_root_get_focus(root);
    auto* old = retired->widget();
    return focus && (focus == old || gtk_widget_is_ancestor(focus, old));
}

} // namespace tavro
