#include "browser/WebViewContainer.h"

#include "browser/SystemAppearance.h"
#include "design/AccessibleState.h"
#include "design/FocusStep.h"
#include "engine/WidgetParent.h"

#include <glibmm/main.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>
#include <gtkmm/root.h>

namespace tavro {

namespace {

GtkWidget* lock(GWeakRef& ref)
{
    auto* object = g_weak_ref_get(&ref);
    if (!object)
        return nullptr;
    // The web view's session holds it; the weak reference only tells us
    // whether it still exists.
    g_object_unref(object);
    return GTK_WIDGET(object);
}

} // namespace

WebViewContainer::WebViewContainer(SystemAppearance& system)
    : Glib::ObjectBase("TavroWebViewContainer")
    , system_(system)
{
    add_css_class("web-view-container");
    setGenericAccessibleRole(*this);
    setFocusStep<WebViewContainer, &WebViewContainer::moveFocus>(*this);
    set_hexpand(true);
    set_vexpand(true);
    set_overflow(Gtk::Overflow::HIDDEN);
    g_weak_ref_init(&hosted_, nullptr);
    g_weak_ref_init(&beneath_, nullptr);
    // Managed, our destructor runs after GTK finalised us: the web views,
    // which their sessions keep, must be let go when we are disposed.
    disposal_ = signal_destroy().connect([this] {
        detachAll();
        isDisposed_ = true;
    });

    // While leaving, the container answers every click and scroll itself.
    auto click = gtk_gesture_click_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), 0);
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(click), GTK_PHASE_CAPTURE);
    g_signal_connect(click, "pressed", G_CALLBACK(+[](GtkGestureClick* gesture, int, double, double, gpointer self) {
        if (static_cast<WebViewContainer*>(self)->isLeaving_())
            gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
    }), this);
    gtk_widget_add_controller(GTK_WIDGET(gobj()), GTK_EVENT_CONTROLLER(click));
    auto scroll = gtk_event_controller_scroll_new(GTK_EVENT_CONTROLLER_SCROLL_BOTH_AXES);
    gtk_event_controller_set_propagation_phase(scroll, GTK_PHASE_CAPTURE);
    g_signal_connect(scroll, "scroll", G_CALLBACK(+[](GtkEventControllerScroll*, double, double, gpointer self) -> gboolean {
        return static_cast<WebViewContainer*>(self)->isLeaving_();
    }), this);
    gtk_widget_add_controller(GTK_WIDGET(gobj()), scroll);
}

WebViewContainer::~WebViewContainer()
{
    if (!isDisposed_)
        detachAll();
    g_weak_ref_clear(&hosted_);
    g_weak_ref_clear(&beneath_);
}

GtkWidget* WebViewContainer::hosted() const
{
    auto* widget = lock(const_cast<GWeakRef&>(hosted_));
    return widget && gtk_widget_get_parent(widget) == GTK_WIDGET(gobj()) ? widget : nullptr;
}

GtkWidget* WebViewContainer::beneath() const
{
    auto* widget = lock(const_cast<GWeakRef&>(beneath_));
    return widget && gtk_widget_get_parent(widget) == GTK_WIDGET(gobj()) ? widget : nullptr;
}

bool WebViewContainer::holds(GtkWidget* widget) const
{
    return widget && gtk_widget_get_parent(widget) == GTK_WIDGET(gobj());
}

void WebViewContainer::prepare(GtkWidget* webView)
{
    // Another container may still hold it (the page moved between windows,
    // or its previous generation's host has not gone yet).
    takeOutOfParent(webView);
    gtk_widget_set_hexpand(webView, true);
    gtk_widget_set_vexpand(webView, true);
    if (WEBKIT_IS_WEB_VIEW(webView))
        PageAppearance::apply(system_.style(), WEBKIT_WEB_VIEW(webView));
}

void WebViewContainer::host(GtkWidget* webView)
{
    if (!webView || (holds(webView) && hosted() == webView))
        return;
    // A web view shown here before, and not taken away by its session, goes.
    if (auto* old = hosted(); old && old != webView)
        gtk_widget_unparent(old);
    if (hostedParentHandler_) {
        if (auto* previous = lock(hosted_))
            g_signal_handler_disconnect(previous, hostedParentHandler_);
        hostedParentHandler_ = 0;
    }
    prepare(webView);
    // Named for a screen reader, which would otherwise read its class name.
    gtk_accessible_update_property(GTK_ACCESSIBLE(webView), GTK_ACCESSIBLE_PROPERTY_LABEL, "Web Page", -1);
    gtk_widget_set_parent(webView, GTK_WIDGET(gobj()));
    g_weak_ref_set(&hosted_, webView);
    if (lock(beneath_) == webView)
        g_weak_ref_set(&beneath_, nullptr);
    // The session takes its web view back by taking it out of us; the page
    // colour goes with it.
    hostedParentHandler_ = g_signal_connect(webView, "notify::parent", G_CALLBACK(onHostedParentChanged), this);
    setFilled(true);
    observeAppearance();
    refreshLeaving();
}

void WebViewContainer::placeBeneath(GtkWidget* fresh)
{
    auto* shown = hosted();
    if (!fresh || !shown || fresh == shown || holds(fresh))
        return;
    prepare(fresh);
    gtk_widget_insert_before(fresh, GTK_WIDGET(gobj()), shown);
    g_weak_ref_set(&beneath_, fresh);
    refreshLeaving();
}

void WebViewContainer::onHostedParentChanged(GObject* object, GParamSpec*, gpointer self)
{
    auto* container = static_cast<WebViewContainer*>(self);
    if (gtk_widget_get_parent(GTK_WIDGET(object)) == GTK_WIDGET(container->gobj()))
        return;
    g_signal_handler_disconnect(object, container->hostedParentHandler_);
    container->hostedParentHandler_ = 0;
    container->setFilled(false);
}

void WebViewContainer::detachAll()
{
    if (hostedParentHandler_) {
        if (auto* previous = lock(hosted_))
            g_signal_handler_disconnect(previous, hostedParentHandler_);
        hostedParentHandler_ = 0;
    }
    for (auto* widget : { hosted(), beneath() }) {
        if (widget)
            gtk_widget_unparent(widget);
    }
    g_weak_ref_set(&hosted_, nullptr);
    g_weak_ref_set(&beneath_, nullptr);
    setFilled(false);
    wantsFocus_ = false;
    stopObservingAppearance();
}

void WebViewContainer::setFilled(bool filled)
{
    isFilled_ = filled;
    if (filled)
        add_css_class("filled");
    else
        remove_css_class("filled");
}

void WebViewContainer::observeAppearance()
{
    if (appearanceConnection_.connected())
        return;
    appearanceConnection_ = system_.styleChanged.connect([this] {
        // The web view beneath keeps the style it was given when placed.
        if (auto* shown = hosted(); shown && WEBKIT_IS_WEB_VIEW(shown))
            PageAppearance::apply(system_.style(), WEBKIT_WEB_VIEW(shown));
    });
}

void WebViewContainer::stopObservingAppearance()
{
    appearanceConnection_.disconnect();
}

void WebViewContainer::wantFocus()
{
    wantsFocus_ = true;
    Glib::signal_idle().connect_once(sigc::mem_fun(*this, &WebViewContainer::focusIfWanted));
}

void WebViewContainer::focusIfWanted()
{
    auto* shown = hosted();
    if (!wantsFocus_ || !get_root() || !shown)
        return;
    wantsFocus_ = false;
    gtk_widget_grab_focus(shown);
}

void WebViewContainer::resignPageFocus()
{
    wantsFocus_ = false;
    auto* root = get_root() ? GTK_ROOT(get_root()->gobj()) : nullptr;
    auto* shown = hosted();
    if (!root || !shown)
        return;
    auto* focus = gtk_root_get_focus(root);
    if (focus && (focus == shown || gtk_widget_is_ancestor(focus, shown)))
        gtk_root_set_focus(root, nullptr);
}

void WebViewContainer::setIsLeaving(std::function<bool()> isLeaving)
{
    isLeaving_ = std::move(isLeaving);
    refreshLeaving();
}

void WebViewContainer::refreshLeaving()
{
    // A pop-up that started leaving never comes back, so nothing undoes the
    // hiding; the fresh web view of a swap is kept hidden by its engine.
    bool leaving = isLeaving_();
    for (auto* child = gtk_widget_get_first_child(GTK_WIDGET(gobj())); child; child = gtk_widget_get_next_sibling(child)) {
        gtk_widget_set_can_target(child, !leaving);
        if (leaving)
            gtk_accessible_update_state(GTK_ACCESSIBLE(child), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    }
}

void WebViewContainer::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
    int& naturalBaseline) const
{
    // A page takes whatever room the pane gives it.
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
}

void WebViewContainer::size_allocate_vfunc(int width, int height, int baseline)
{
    for (auto* child = gtk_widget_get_first_child(GTK_WIDGET(gobj())); child; child = gtk_widget_get_next_sibling(child))
        gtk_widget_allocate(child, width, height, baseline, nullptr);
}

bool WebViewContainer::moveFocus(GtkDirectionType)
{
    // The engine keeps an unseen text view of its own inside the web view
    // (it reads key bindings there), and GTK's usual way through the web
    // view's children would give that the focus. The page is one stop: Tab
    // from outside gives the web view itself the focus, and once the page
    // hands the focus on (past its last element, or before its first), it
    // leaves the page.
    auto* shown = hosted();
    if (!shown || !takesKeyboardFocus() || !gtk_widget_is_sensitive(shown) || !gtk_widget_get_can_focus(shown))
        return false;
    auto* root = get_root() ? GTK_ROOT(get_root()->gobj()) : nullptr;
    auto* focus = root ? gtk_root_get_focus(root) : nullptr;
    if (focus && (focus == shown || gtk_widget_is_ancestor(focus, shown))) {
        // The page used the key itself, so GTK did not mark the window as
        // navigated by keyboard: without that, the next stop would show no
        // focus ring.
        if (GTK_IS_WINDOW(root))
            gtk_window_set_focus_visible(GTK_WINDOW(root), TRUE);
        return false;
    }
    return gtk_widget_grab_focus(shown);
}

void WebViewContainer::on_map()
{
    Gtk::Widget::on_map();
    if (wantsFocus_)
        wantFocus();
}

} // namespace tavro
