#include "quicksearch/QuickSearchField.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

namespace tavro {

QuickSearchField::QuickSearchField(Value value)
    : parent_(std::move(value))
    , focusRequest_(parent_.focusRequest)
{
    add_css_class("quick-search-field");
    // Showing the card again finds the previous text, all of it selected, so
    // that typing replaces it.
    setSelectsAllOnFocus(true);
    set_placeholder_text(placeholder);
    gtk_accessible_update_property(GTK_ACCESSIBLE(Gtk::Widget::gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, placeholder, -1);
    set_hexpand(true);
    // The row gives the width; the field takes what is left and asks for none.
    set_width_chars(1);

    apply({ parent_.shown.text, std::nullopt });
    shown_ = parent_.shown;

    edited.connect(sigc::mem_fun(*this, &QuickSearchField::onEdited));
    caretMoveRequested.connect(sigc::mem_fun(*this, &QuickSearchField::onCaretMove));

    // In the capture phase the keys reach the card before the text's own
    // bindings and the window's (Up and Down would move the focus away).
    keys_ = Gtk::EventControllerKey::create();
    keys_->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys_->signal_key_pressed().connect(sigc::mem_fun(*this, &QuickSearchField::onKeyPressed), false);
    add_controller(keys_);
}

QuickSearchField::~QuickSearchField() = default;

void QuickSearchField::update(Value value)
{
    parent_ = std::move(value);
    if (parent_.focusRequest != focusRequest_) {
        focusRequest_ = parent_.focusRequest;
        takeFocus();
    }
    if (shouldApply(parent_.shown, shown_))
        apply(parent_.shown);
    shown_ = parent_.shown;
}

QuickSearchField::KeyHandling QuickSearchField::handlingFor(guint keyval, Gdk::ModifierType state, bool composing)
{
    if (composing)
        return {};
    using Modifier = Gdk::ModifierType;
    bool isReturn = keyval == GDK_KEY_Return || keyval == GDK_KEY_KP_Enter || keyval == GDK_KEY_ISO_Enter;
    auto held = state & (Modifier::SHIFT_MASK | Modifier::CONTROL_MASK | Modifier::ALT_MASK | Modifier::SUPER_MASK
                            | Modifier::META_MASK);
    // Ctrl and nothing else with Return (or the keypad's Enter) asks for Deep
    // Search; Ctrl with Shift or Alt is left to the window.
    if (isReturn && held == Modifier::CONTROL_MASK)
        return { Handling::key, Key::deepSearch };
    // Keys held with Ctrl, Alt or Super are the window's or the desktop's.
    if ((state & (Modifier::CONTROL_MASK | Modifier::ALT_MASK | Modifier::SUPER_MASK | Modifier::META_MASK))
        != Modifier(0))
        return {};
    if (isReturn)
        return { Handling::key, Key::return_ };
    switch (keyval) {
    case GDK_KEY_Escape:
        return { Handling::key, Key::escape };
    // A one-line field has no line above or below: Up and Down leave the
    // text, its completion and the focus as they are.
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
        if ((state & Modifier::SHIFT_MASK) != Modifier(0))
            return {};
        return { Handling::keep, std::nullopt };
    default:
        return {};
    }
}

bool QuickSearchField::onKeyPressed(guint keyval, guint, Gdk::ModifierType state)
{
    auto handling = handlingFor(keyval, state, isComposing());
    if (handling.handling == Handling::none)
        return false;
    if (handling.key) {
        // Last: the key may hide the card and end this field.
        auto onKey = parent_.onKey;
        if (onKey)
            onKey(*handling.key);
    }
    return true;
}

void QuickSearchField::onEdited()
{
    auto typed = typedText();
    auto onEdit = parent_.onEdit;
    if (onEdit)
        onEdit(typed.text, typed.mayComplete);
}

// A move of the caret over a shown completion makes it typed text; the
// field then performs the move, so Right leaves the caret at the end.
void QuickSearchField::onCaretMove(Gtk::MovementStep step, int, bool)
{
    if (!shown_ || !shown_->selection || !isCaretMove(step))
        return;
    auto accept = parent_.onAcceptCompletion;
    if (accept)
        accept();
}

} // namespace tavro
