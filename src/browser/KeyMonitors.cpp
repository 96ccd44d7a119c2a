/*
 * Every key press goes through handleKeyPress, which first drops a press handed back by a page,
 * then notes the key as down and lets ruleFor choose the closure to call. The result goes back to
 * GTK: true ends the key there, false lets it travel on. Alongside this, watchFocus keeps at most
 * one preedit handler, on the focused text widget, and the composing flag it feeds is handed to
 * onEscape. Releases have to arrive too, as they end a key's repeat state.
 */
#include "browser/KeyMonitors.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace tavro {

namespace {

constexpr auto consideredModifiers
    = GdkModifierType(GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK);

bool isInsideWebView(GtkWidget* widget)
{
    for (auto* current = widget; current; current = gtk_widget_get_parent(current)) {
        if (WEBKIT_IS_WEB_VIEW(current))
            return true;
    }
    return false;
}

// Walks up from the focus because the class may sit on an outer field while the focus lies on the
// text widget inside it.
bool hasClassInAncestry(GtkWidget* widget, const char* cssClass)
{
    for (auto* current = widget; current; current = gtk_widget_get_parent(current)) {
        if (gtk_widget_has_css_class(current, cssClass))
            return true;
    }
    return false;
}

} // namespace

KeyMonitors::Rule KeyMonitors::ruleFor(guint keyval, GdkModifierType state, bool isRepeat)
{
    // The rules compare modifiers for equality, so other bits must go first: Ctrl+S with Num Lock
    // on still matches, while Ctrl+Shift+S passes on.
    auto modifiers = GdkModifierType(state & consideredModifiers);
    if (keyval == GDK_KEY_Escape)
        return modifiers == 0 ? Rule::escape : Rule::passOn;
    // With Caps Lock on the key arrives as a capital S, hence the lowering.
    if (gdk_keyval_to_lower(keyval) == GDK_KEY_s && modifiers == GDK_CONTROL_MASK)
        return isRepeat ? Rule::swallowRepeat : Rule::toggleSidebar;
    // isRepeat is not consulted here, so holding the keys keeps stepping through the tabs.
    if (modifiers == (GDK_CONTROL_MASK | GDK_ALT_MASK)) {
        if (keyval == GDK_KEY_Down)
            return Rule::stepForward;
        if (keyval == GDK_KEY_Up)
            return Rule::stepBackward;
    }
    return Rule::passOn;
}

EscapeFocus KeyMonitors::escapeFocus(GtkWidget* focus, bool composing)
{
    EscapeFocus result;
    if (!focus)
        return result;
    bool inPage = isInsideWebView(focus);
    result.page = inPage;
    result.textField = !inPage && (GTK_IS_EDITABLE(focus) || GTK_IS_TEXT_VIEW(focus));
    result.librarySearch = !inPage && hasClassInAncestry(focus, librarySearchClass);
    result.composing = composing;
    return result;
}

KeyMonitors::KeyMonitors(GtkWindow* window)
    : window_(window)
{
    controller_ = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(controller_, GTK_PHASE_CAPTURE);
    g_signal_connect(controller_, "key-pressed", G_CALLBACK(onKeyPressed), this);
    g_signal_connect(controller_, "key-released", G_CALLBACK(onKeyReleased), this);
    gtk_widget_add_controller(GTK_WIDGET(window_), controller_);
    focusHandler_ = g_signal_connect(window_, "notify::focus-widget", G_CALLBACK(onFocusChanged), this);
    // The notify signal reports changes only; a text widget focused before now is picked up here.
    watchFocus();
}

KeyMonitors::~KeyMonitors()
{
    if (composingText_) {
        g_signal_handler_disconnect(composingText_, preeditHandler_);
        // Left registered, the weak pointer would later write null into this object's freed
        // memory.
        g_object_remove_weak_pointer(G_OBJECT(composingText_), reinterpret_cast<gpointer*>(&composingText_));
    }
    g_signal_handler_disconnect(window_, focusHandler_);
    // Disconnected before the removal, which drops the window's reference and may free the
    // controller.
    g_signal_handlers_disconnect_by_data(controller_, this);
    gtk_widget_remove_controller(GTK_WIDGET(window_), controller_);
}

bool KeyMonitors::handleKeyPress(guint keyval, guint keycode, GdkModifierType state, guint32 time)
{
    if (time != 0) {
        bool inPage = isInsideWebView(gtk_root_get_focus(GTK_ROOT(window_)));
        auto press = std::pair(time, keycode);
        if (inPage) {
            // For example, Tab at time 5000 with keycode 23 is stored here and goes on to the
            // page. If the same pair returns once the focus has left the page, it is swallowed
            // before keysDown_ is touched. A later Tab has another time and is handled normally.
            pagePress_ = press;
        } else if (pagePress_ == press) {
            pagePress_.reset();
            return true;
        }
    }
    // insert reports false when the code is already in the set, so the first press gives isRepeat
    // false and further ones true until the release.
    bool isRepeat = !keysDown_.insert(keycode).second;
    switch (ruleFor(keyval, state, isRepeat)) {
    case Rule::passOn:
        return false;
    case Rule::escape:
        // The input method gets Escape back unless the window used it.
        if (!onEscape)
            return false;
        return onEscape(escapeFocus(gtk_root_get_focus(GTK_ROOT(window_)), composing_));
    case Rule::toggleSidebar:
        if (onToggle)
            onToggle();
        return true;
    case Rule::swallowRepeat:
        return true;
    case Rule::stepForward:
    case Rule::stepBackward:
        // Both step rules share this branch; asking ruleFor again with the same arguments tells
        // the direction.
        if (onStep)
            onStep(ruleFor(keyval, state, isRepeat) == Rule::stepForward);
        return true;
    }
    return false;
}

void KeyMonitors::handleKeyRelease(guint keycode)
{
    keysDown_.erase(keycode);
}

gboolean KeyMonitors::onKeyPressed(GtkEventControllerKey* controller, guint keyval, guint keycode,
    GdkModifierType state, gpointer self)
{
    auto time = gtk_event_controller_get_current_event_time(GTK_EVENT_CONTROLLER(controller));
    return static_cast<KeyMonitors*>(self)->handleKeyPress(keyval, keycode, state, time);
}

void KeyMonitors::onKeyReleased(GtkEventControllerKey*, guint, guint keycode, GdkModifierType, gpointer self)
{
    static_cast<KeyMonitors*>(self)->handleKeyRelease(keycode);
}

void KeyMonitors::onFocusChanged(GObject*, GParamSpec*, gpointer self)
{
    static_cast<KeyMonitors*>(self)->watchFocus();
}

void KeyMonitors::onPreeditChanged(GtkWidget*, const char* preedit, gpointer self)
{
    static_cast<KeyMonitors*>(self)->composing_ = preedit && *preedit;
}

void KeyMonitors::watchFocus()
{
    // GTK keeps the text an input method composes to the focused text
    // widget; only its preedit signal tells whether there is any.
    if (composingText_) {
        g_signal_handler_disconnect(composingText_, preeditHandler_);
        g_object_remove_weak_pointer(G_OBJECT(composingText_), reinterpret_cast<gpointer*>(&composingText_));
        composingText_ = nullptr;
    }
    // The previous widget's signals no longer arrive, so a composition left open there would
    // otherwise keep the flag set.
    composing_ = false;
    auto* focus = gtk_root_get_focus(GTK_ROOT(window_));
    if (!focus)
        return;
    if (!GTK_IS_TEXT(focus) && !GTK_IS_TEXT_VIEW(focus))
        return;
    composingText_ = focus;
    // If the widget goes away first, this nulls the member, and no disconnect is tried on a dead
    // object.
    g_object_add_weak_pointer(G_OBJECT(composingText_), reinterpret_cast<gpointer*>(&composingText_));
    preeditHandler_ = g_signal_connect(composingText_, "preedit-changed", G_CALLBACK(onPreeditChanged), this);
}

} // namespace tavro
