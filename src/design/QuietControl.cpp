/*
 * Turns GTK's state flags into a pressed value with its own signal, and shows the owner's hover
 * value as a CSS class. Each control also leaves a pointer to itself on its GObject, by which
 * isPressedAround finds it.
 */
#include "design/QuietControl.h"

#include "design/CornerRadius.h"

namespace tavro {

namespace {

constexpr const char* controlKey = "tavro-quiet-control";

} // namespace

QuietControl::QuietControl(double cornerRadius)
{
    add_css_class("quiet-control");
    setCornerRadius(*this, cornerRadius);
    g_object_set_data(G_OBJECT(gobj()), controlKey, this);
    signal_state_flags_changed().connect(sigc::mem_fun(*this, &QuietControl::onStateFlagsChanged));
}

void QuietControl::setHovered(bool hovered)
{
    if (hovered_ == hovered)
        return;
    hovered_ = hovered;
    if (hovered_)
        add_css_class("hovered");
    else
        remove_css_class("hovered");
}

void QuietControl::onStateFlagsChanged(Gtk::StateFlags)
{
    // GTK marks a button active exactly while it is pressed with the pointer
    // or the keyboard.
    bool pressed = (get_state_flags() & Gtk::StateFlags::ACTIVE) == Gtk::StateFlags::ACTIVE;
    // Other flags, such as focus, also bring the handler here; only a change of press goes on to
    // listeners.
    if (pressed == pressed_)
        return;
    pressed_ = pressed;
    pressedChanged.emit();
}

bool QuietControl::isPressedAround(const Gtk::Widget& widget)
{
    // The walk starts at the widget itself, so a control passed in answers for itself.
    for (GtkWidget* current = const_cast<GtkWidget*>(widget.gobj()); current;
         current = gtk_widget_get_parent(current)) {
        if (auto* control = static_cast<QuietControl*>(g_object_get_data(G_OBJECT(current), controlKey)))
            return control->isPressed();
    }
    return false;
}

} // namespace tavro
