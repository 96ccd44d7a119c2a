#include "commandbar/CommandBarField.h"

#include "commandbar/CommandBarFont.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

namespace tavro {

CommandBarField::CommandBarField(Value value)
    : parent_(std::move(value))
    , focusRequest_(parent_.focusRequest)
{
    add_css_class("command-bar-field");
    add_css_class(CommandBarFont::field.cssClass);
    setSelectsAllOnFocus(parent_.selectsAll);
    set_placeholder_text(placeholder);
    gtk_accessible_update_property(GTK_ACCESSIBLE(Gtk::Widget::gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, placeholder, -1);
    set_hexpand(true);
    // Its row gives the width; the field itself asks for none.
    set_width_chars(1);

    // The first value's selection is not applied: the focus step decides
    // what is selected when the field first takes the focus.
    apply({ parent_.shown.text, std::nullopt });
    shown_ = parent_.shown;

    edited.connect(sigc::mem_fun(*this, &CommandBarField::onEdited));
    caretMoveRequested.connect(sigc::mem_fun(*this, &CommandBarField::onCaretMove));

    // In the capture phase the keys reach the bar before the text's own key
    // bindings (Up and Down would move the focus, Tab leave the field).
    keys_ = Gtk::EventControllerKey::create();
    keys_->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys_->signal_key_pressed().connect(sigc::mem_fun(*this, &CommandBarField::onKeyPressed), false);
    add_controller(keys_);
}

CommandBarField::~CommandBarField() = default;

void CommandBarField::update(Value value)
{
    parent_ = std::move(value);
    setSelectsAllOnFocus(parent_.selectsAll);
    if (parent_.focusRequest != focusRequest_) {
        focusRequest_ = parent_.focusRequest;
        takeFocus();
    }
    if (shouldApply(parent_.shown, shown_))
        apply(parent_.shown);
    shown_ = parent_.shown;
}

std::optional<CommandBarField::Key> CommandBarField::keyFor(guint keyval, Gdk::ModifierType state, bool composing)
{
    if (composing)
        return std::nullopt;
    using Modifier = Gdk::ModifierType;
    if ((state & (Modifier::CONTROL_MASK | Modifier::ALT_MASK | Modifier::SUPER_MASK | Modifier::META_MASK))
        != Modifier(0))
        return std::nullopt;
    bool shift = (state & Modifier::SHIFT_MASK) != Modifier(0);
    switch (keyval) {
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
        return Key::up;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
        return Key::down;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
        return Key::return_;
    case GDK_KEY_Escape:
        return Key::escape;
    case GDK_KEY_Tab:
    case GDK_KEY_KP_Tab:
        return shift ? Key::backtab : Key::tab;
    case GDK_KEY_ISO_Left_Tab:
        return Key::backtab;
    default:
        return std::nullopt;
    }
}

bool CommandBarField::onKeyPressed(guint keyval, guint, Gdk::ModifierType state)
{
    auto key = keyFor(keyval, state, isComposing());
    if (!key)
        return false;
    // Last: what the key does may close the bar and end this field.
    auto onKey = parent_.onKey;
    if (onKey)
        onKey(*key);
    return true;
}

void CommandBarField::onEdited()
{
    auto typed = typedText();
    auto onEdit = parent_.onEdit;
    if (onEdit)
        onEdit(typed.text, typed.mayComplete);
}

void CommandBarField::onCaretMove(Gtk::MovementStep step, int, bool)
{
    if (!shown_ || !shown_->selection || !isCaretMove(step))
        return;
    auto accept = parent_.onAcceptCompletion;
    if (accept)
        accept();
}

} // namespace tavro
