#include "commandbar/FocusingTextField.h"

#include <glibmm/main.h>
#include <gtkmm/eventcontrollerkey.h>

namespace tavro {

FocusingTextField::FocusingTextField()
{
    // A bare text widget is left out of the accessibility tree, as it is
    // meant to sit inside an entry that speaks for it: standing alone, it is
    // the text box a screen reader finds, with its value, while typing.
    g_object_set(G_OBJECT(Gtk::Widget::gobj()), "accessible-role", GTK_ACCESSIBLE_ROLE_TEXT_BOX, nullptr);
    add_css_class("focusing-text-field");
    auto keys = Gtk::EventControllerKey::create();
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint, guint, Gdk::ModifierType) {
            keyArrived_ = true;
            return false;
        },
        false);
    add_controller(keys);
}

FocusingTextField::~FocusingTextField() = default;

void FocusingTextField::root_vfunc()
{
    Gtk::Text::root_vfunc();
    takeFocus();
}

void FocusingTextField::takeFocus()
{
    // The focus comes at once, so that what the person types while the
    // window is still busy with the change that asked for it (a panel's first
    // layout can take a while) reaches this field and not the page. The text
    // is selected, or the caret put at its end, on a later turn, once that
    // change has set the text; not if a key arrived meanwhile, so nothing
    // typed is selected and then typed over.
    keyArrived_ = false;
    focusedAtOnce_ = get_root() && grab_focus();
    // A slot on this widget is dropped with it, so a field destroyed before
    // the idle turn is never touched.
    Glib::signal_idle().connect_once(sigc::mem_fun(*this, &FocusingTextField::focusNow), Glib::PRIORITY_HIGH_IDLE);
}

void FocusingTextField::focusNow()
{
    if (keyArrived_ || !get_root())
        return;
    // Focus taken at once and given away since stays where it went.
    if (focusedAtOnce_ ? !has_focus() : !grab_focus())
        return;
    if (selectsAllOnFocus_)
        select_region(0, -1);
    else
        set_position(-1);
}

} // namespace tavro
