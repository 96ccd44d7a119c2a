/*
 * Shows one page session: a web view host at the bottom, with notices and a load line laid over
 * it. The session and window are the source of truth; their change signals lead to
 * refreshLayers(), replaceHost() or refreshLineColor(), which bring the widgets in line with the
 * current state. A null view pointer means that layer is absent. The host is covered when the
 * owner says so or an insecure warning is up, a rule applied wherever its cover is set.
 */
#include "browser/SessionPage.h"

#include "design/AccessibleState.h"
#include "engine/PageSession.h"
#include "store/BrowserStore.h"
#include "store/SpaceTheme.h"
#include "window/FrontSession.h"
#include "browser/HeldMoveNotice.h"
#include "browser/InsecureWarningView.h"
#include "browser/LoadFailureView.h"
#include "browser/LoadLine.h"
#include "browser/WebViewHost.h"
#include "window/WindowState.h"

#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/root.h>

namespace tavro {

SessionPage::SessionPage(std::shared_ptr<PageSession> session, std::shared_ptr<WindowState> window,
    PageHostTarget target, bool isCovered, bool webViewAfterFirstFrame)
    : Glib::ObjectBase("TavroSessionPage")
    , session_(std::move(session))
    , window_(std::move(window))
    , target_(target)
    , isCovered_(isCovered)
    , webViewAfterFirstFrame_(webViewAfterFirstFrame)
{
    add_css_class("session-page");
    setGenericAccessibleRole(*this);
    // Disposed before it is destroyed: it stops following the state at once.
    disposal_ = signal_destroy().connect([this] { connections_.clear(); });
    set_hexpand(true);
    set_vexpand(true);

    replaceHost();
    loadLine_ = Gtk::make_managed<LoadLine>(session_, window_->currentTheme().colors.front().color());
    add_overlay(*loadLine_);

    auto layersChanged = [this] { refreshLayers(); };
    connections_.emplace_back(session_->failure.changed.connect(layersChanged));
    connections_.emplace_back(session_->insecureWarning.changed.connect(layersChanged));
    connections_.emplace_back(session_->pageNotes.changed.connect(layersChanged));
    connections_.emplace_back(session_->webViewGeneration.changed.connect([this] { replaceHost(); }));
    // Forwarded through host_ and not bound to one host, so a request reaches whichever host is
    // current after a replacement.
    connections_.emplace_back(window_->pageFocusRequest.changed.connect([this] {
        if (host_)
            host_->setFocusRequest(window_->pageFocusRequest.get());
    }));
    auto themeChanged = [this] { refreshLineColor(); };
    connections_.emplace_back(window_->currentSpaceID.changed.connect(themeChanged));
    connections_.emplace_back(window_->themePreview.changed.connect(themeChanged));
    connections_.emplace_back(window_->store()->spacesChanged.connect(themeChanged));

    // Seen before the web view sees it, so that Return reaches a notice that
    // covers the page even while the page holds the keyboard focus.
    auto keys = Gtk::EventControllerKey::create();
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(sigc::mem_fun(*this, &SessionPage::onKeyPressed), false);
    add_controller(keys);

    // Runs last because it orders the load line and covers the host, both created above; it also
    // picks up notices the session already had.
    refreshLayers();
}

SessionPage::~SessionPage() = default;

void SessionPage::on_map()
{
    Gtk::Overlay::on_map();
    if (host_)
        host_->update();
}

// Used for the first host and again whenever the session's web view generation changes.
void SessionPage::replaceHost()
{
    bool hostCovered = isCovered_ || session_->insecureWarning.get().has_value();
    auto* fresh = Gtk::make_managed<WebViewHost>(session_, window_->livePages(), target_,
        window_->pageFocusRequest.get(), hostCovered);
    // The old host stays alive until the new one has taken its web views
    // over, so that the focus they held is seen.
    GtkWidget* old = host_ ? GTK_WIDGET(g_object_ref(host_->gobj())) : nullptr;
    if (old)
        gtk_widget_set_visible(old, false);
    // Only the very first host may delay its web view; a replacement must take over at once, while
    // the old host is still alive.
    if (webViewAfterFirstFrame_ && !old)
        fresh->makeWebViewAfterFirstFrame();
    set_child(*fresh);
    host_ = fresh;
    // Has to run between mounting the new host and releasing the old one, since this is when the
    // web views change hands.
    host_->update();
    if (old)
        g_object_unref(old);
}

std::vector<SessionPageLayers::Layer> SessionPage::layers() const
{
    return SessionPageLayers::layers(session_->failure.get().has_value(),
        session_->pageNotes.get().heldMove.has_value(), session_->insecureWarning.get().has_value());
}

// Reconciles each notice with the session in two steps: remove a view that is no longer wanted,
// then create one that is missing. It can be called at any time, and a view whose state has not
// changed is kept as it is.
void SessionPage::refreshLayers()
{
    // The button handlers capture these weak pointers, so a notice does not keep its session or
    // window alive.
    std::weak_ptr<PageSession> weakSession = session_;
    std::weak_ptr<WindowState> weakWindow = window_;
    auto& failure = session_->failure.get();
    auto& warning = session_->insecureWarning.get();
    auto& held = session_->pageNotes.get().heldMove;

    // When failure A gives way to failure B, the old view is removed and its pointer cleared here,
    // and the next step builds the view for B in the same call.
    if (failure_ && (!failure || failure_->failure() != *failure)) {
        remove_overlay(*failure_);
        failure_ = nullptr;
    }
    if (failure && !failure_) {
        failure_ = Gtk::make_managed<LoadFailureView>(*failure, [weakSession] {
            if (auto session = weakSession.lock())
                session->reload();
        });
        add_overlay(*failure_);
    }

    // Unlike the other two notices, this one is not rebuilt when its content changes; the existing
    // view is updated further down.
    if (heldMove_ && !held) {
        remove_overlay(*heldMove_);
        heldMove_ = nullptr;
    }
    if (held && !heldMove_) {
        auto stay = [weakSession, weakWindow] {
            auto session = weakSession.lock();
            auto window = weakWindow.lock();
            if (!session || !window)
                return;
            session->stayOnPage();
            requestPageFocus(*window);
        };
        auto go = [weakSession, weakWindow] {
            auto session = weakSession.lock();
            auto window = weakWindow.lock();
            // Going on is refused while the store hibernates; staying has no such condition.
            if (!session || !window || window->store()->isHibernating())
                return;
            session->goToHeldMove();
            requestPageFocus(*window);
        };
        // The warning lies above this notice, so the notice is reachable only while there is no
        // warning.
        heldMove_ = Gtk::make_managed<HeldMoveNotice>(*held, !warning, window_->announcedHeldMoves, stay, go);
        heldMove_->set_halign(Gtk::Align::FILL);
        add_overlay(*heldMove_);
    } else if (held) {
        heldMove_->setHeld(*held);
        heldMove_->setReachable(!warning);
    }

    if (warning_ && (!warning || warning_->warning() != *warning)) {
        remove_overlay(*warning_);
        warning_ = nullptr;
    }
    if (warning && !warning_) {
        auto goBack = [weakSession] {
            if (auto session = weakSession.lock()) {
                session->resetNavigationState();
                session->clearInsecureWarning();
            }
        };
        // Continuing depends on the session and the store, not on the window, so only those two
        // are captured.
        std::weak_ptr<BrowserStore> weakStore = window_->store();
        auto continueAnyway = [weakSession, weakStore] {
            auto session = weakSession.lock();
            auto store = weakStore.lock();
            if (session && store && !store->isHibernating())
                session->continueInsecurely();
        };
        warning_ = Gtk::make_managed<InsecureWarningView>(*warning, goBack, continueAnyway);
        add_overlay(*warning_);
    }

    // Back to front, whatever order the layers arrived in.
    for (auto* layer : std::initializer_list<Gtk::Widget*> { failure_, heldMove_, warning_, loadLine_ }) {
        // With no next sibling given, the layer moves to the end of the children, which GTK draws
        // last. Doing this in turn leaves the failure lowest, then the held move, the warning, and
        // the load line on top.
        if (layer)
            gtk_widget_insert_before(GTK_WIDGET(layer->gobj()), GTK_WIDGET(gobj()), nullptr);
    }
    // A failure or a held move does not count as covering the host.
    if (host_)
        host_->setCovered(isCovered_ || warning.has_value());
}

void SessionPage::setCovered(bool covered)
{
    if (covered == isCovered_)
        return;
    // Stores only the owner's wish. If the command bar closes while a warning is up, this becomes
    // false but the host stays covered through the second condition.
    isCovered_ = covered;
    if (host_)
        host_->setCovered(isCovered_ || session_->insecureWarning.get().has_value());
}

void SessionPage::refreshLineColor()
{
    auto theme = window_->currentTheme();
    // A theme without colours leaves the line in the colour it had.
    if (!theme.colors.empty())
        loadLine_->setColor(theme.colors.front().color());
}

bool SessionPage::activateDefaultNotice()
{
    // Follows the stacking order: the warning lies over the failure, so it answers first. The held
    // move notice takes no part.
    if (warning_)
        return warning_->activateDefault();
    if (failure_)
        return failure_->activateDefault();
    return false;
}

bool SessionPage::onKeyPressed(guint keyval, guint, Gdk::ModifierType state)
{
    if (keyval != GDK_KEY_Return && keyval != GDK_KEY_KP_Enter && keyval != GDK_KEY_ISO_Enter)
        return false;
    // Keeps only these four modifiers, so Caps Lock or Num Lock does not stop Return from working.
    auto modifiers = state & (Gdk::ModifierType::SHIFT_MASK | Gdk::ModifierType::CONTROL_MASK
                                 | Gdk::ModifierType::ALT_MASK | Gdk::ModifierType::SUPER_MASK);
    if (modifiers != Gdk::ModifierType(0))
        return false;
    // A button of the notice that holds the focus answers Return itself.
    auto* root = get_root();
    auto* focus = root ? gtk_root_get_focus(GTK_ROOT(root->gobj())) : nullptr;
    for (Gtk::Widget* notice : { static_cast<Gtk::Widget*>(warning_), static_cast<Gtk::Widget*>(failure_) }) {
        // Returning false lets the key travel on to the focused button; handling it here would
        // trigger the default action instead of that button's.
        if (notice && focus && gtk_widget_is_ancestor(focus, GTK_WIDGET(notice->gobj())))
            return false;
    }
    // Without a notice this is false, and Return goes on to the page.
    return activateDefaultNotice();
}

} // namespace tavro
