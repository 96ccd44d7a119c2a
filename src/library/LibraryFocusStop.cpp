/*
 * Ties one widget to the keyboard router of the panel it is shown in. Mapping the view finds the
 * router among its ancestors and registers the stop; unmapping it or switching it off takes the
 * stop out again. Focus changes and the router's requests both end in refresh(), which works out a
 * single flag and announces it only when it flips. Key presses go through the key table and are
 * handled here, passed to the router or left to GTK. The router is held weakly, so once it has
 * gone these paths do nothing.
 */
#include "library/LibraryFocusStop.h"

#include "library/LibraryKeyboard.h"

#include <gtk/gtk.h>
#include <gtkmm/root.h>

namespace tavro {

namespace {

constexpr const char* keyboardKey = "tavro-library-keyboard";

// The nearest ancestor with a router wins, starting at the widget itself. A router that has died
// ends the walk with null; the search doesn't go on to an outer panel.
std::shared_ptr<LibraryKeyboard> keyboardAround(GtkWidget* widget)
{
    for (; widget; widget = gtk_widget_get_parent(widget)) {
        if (auto* found = static_cast<std::weak_ptr<LibraryKeyboard>*>(g_object_get_data(G_OBJECT(widget), keyboardKey)))
            return found->lock();
    }
    return nullptr;
}

} // namespace

void LibraryFocusStop::install(Gtk::Widget& panel, const std::shared_ptr<LibraryKeyboard>& keyboard)
{
    // The panel's widget owns this heap copy, and GObject deletes it with the widget or when the
    // key is set again. Being weak, it doesn't keep the router alive.
    g_object_set_data_full(G_OBJECT(panel.gobj()), keyboardKey, new std::weak_ptr<LibraryKeyboard>(keyboard),
        [](gpointer data) { delete static_cast<std::weak_ptr<LibraryKeyboard>*>(data); });
}

LibraryFocusStop::LibraryFocusStop(Gtk::Widget& view, LibraryFocus stop)
    : view_(view), stop_(stop)
{
    view_.set_focusable(true);
    view_.set_focus_on_click(false);
    view_.add_css_class("library-focus-stop");
    // Keys reach the stop before anything inside it, and before the menus'
    // shortcuts (Ctrl+R renames here rather than reloads the page).
    keys_ = Gtk::EventControllerKey::create();
    keys_->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys_->signal_key_pressed().connect(sigc::mem_fun(*this, &LibraryFocusStop::onKey), false);
    view_.add_controller(keys_);
    focus_ = Gtk::EventControllerFocus::create();
    viewConnections_.push_back(focus_->property_is_focus().signal_changed().connect([this] { refresh(); }));
    // The router hears of the new holder before refresh(), which compares this stop with the
    // router's target.
    viewConnections_.push_back(focus_->property_contains_focus().signal_changed().connect([this] {
        if (auto keyboard = keyboard_.lock(); keyboard && isFocused())
            keyboard->setHolder(stop_);
        refresh();
    }));
    view_.add_controller(focus_);
    viewConnections_.push_back(view_.signal_map().connect([this] { attach(); }));
    viewConnections_.push_back(view_.signal_unmap().connect([this] { detach(); }));
    // A view that is already mapped sends no map signal for this stop to hear.
    if (view_.get_mapped())
        attach();
}

LibraryFocusStop::~LibraryFocusStop()
{
    // May emit keyboardChanged one last time, if the stop held the keyboard.
    detach();
    viewConnections_.clear();
    // The key handler is bound to this object and its connection isn't kept, so taking the
    // controller off the view is what ends its calls.
    view_.remove_controller(keys_);
    view_.remove_controller(focus_);
}

void LibraryFocusStop::setIsOn(bool isOn)
{
    if (isOn == isOn_)
        return;
    isOn_ = isOn;
    view_.set_focusable(isOn);
    if (!view_.get_mapped())
        return;
    // Off, the stop leaves Tab's walk as if its view had gone.
    if (isOn)
        attach();
    else
        detach();
}

void LibraryFocusStop::attach()
{
    if (registered_ || !isOn_)
        return;
    auto keyboard = keyboardAround(view_.gobj());
    keyboard_ = keyboard;
    if (!keyboard)
        return;
    keyboard->registerStop(stop_);
    registered_ = true;
    // A request reaches all registered stops: the target takes the focus, and the others refresh
    // so that the former holder drops its ring.
    requestConnection_ = keyboard->focusRequested.connect([this] {
        auto keyboard = keyboard_.lock();
        if (keyboard && keyboard->target() == stop_ && !isFocused())
            view_.grab_focus();
        refresh();
    });
    refresh();
}

void LibraryFocusStop::detach()
{
    requestConnection_.disconnect();
    if (registered_) {
        // Cleared first, so whatever unregistering sets off already finds this stop gone.
        registered_ = false;
        if (auto keyboard = keyboard_.lock())
            keyboard->unregisterStop(stop_);
    }
    refresh();
}

bool LibraryFocusStop::isFocused() const
{
    auto* root = view_.get_root();
    auto* focus = root ? root->get_focus() : nullptr;
    if (!focus)
        return false;
    if (focus == &view_)
        return true;
    // A click may leave the focus on a row inside the list: the list still
    // has it. A field inside (a bookmark's name) keeps its own keys.
    return focus->is_ancestor(view_) && !GTK_IS_EDITABLE(focus->gobj());
}

void LibraryFocusStop::refresh()
{
    auto keyboard = keyboard_.lock();
    bool hasKeyboard = registered_ && keyboard && keyboard->target() == stop_ && isFocused();
    if (hasKeyboard == hasKeyboard_)
        return;
    hasKeyboard_ = hasKeyboard;
    if (hasKeyboard)
        view_.add_css_class("has-keyboard");
    else
        view_.remove_css_class("has-keyboard");
    keyboardChanged.emit();
}

bool LibraryFocusStop::onKey(guint keyval, guint, Gdk::ModifierType state)
{
    auto keyboard = keyboard_.lock();
    if (!keyboard || !registered_)
        return false;
    bool renaming = keyboard->isRenaming && keyboard->isRenaming();
    auto action = libraryStopAction(stop_, keyval, GdkModifierType(state), isFocused(), renaming);
    if (!action)
        return false;
    using Kind = LibraryStopAction::Kind;
    switch (action->kind) {
    case Kind::tab:
        if (auto next = nextLibraryStop(stop_, action->backward, keyboard->stops()))
            keyboard->focus(*next);
        break;
    case Kind::activate:
        if (onActivate)
            onActivate();
        break;
    case Kind::nothing:
        break;
    default:
        if (keyboard->onAction)
            keyboard->onAction(*action);
        break;
    }
    // A Tab with nowhere else to go and a key mapped to nothing are swallowed too, so neither
    // reaches the view or the menus.
    return true;
}

} // namespace tavro
