#include "commandbar/FocusingTextField.h"

#include <glibmm/main.h>

namespace tavro {

FocusingTextField::FocusingTextField()
{
    add_css_class("focusing-text-field");
}

FocusingTextField::~FocusingTextField() = default;

void FocusingTextField::root_vfunc()
{
    Gtk::Text::root_vfunc();
    takeFocus();
}

void FocusingTextField::takeFocus()
{
    // A slot on this widget is dropped with it, so a field destroyed before
    // the idle turn is never touched.
    Glib::signal_idle().connect_once(sigc::mem_fun(*this, &FocusingTextField::focusNow));
}

void FocusingTextField::focusNow()
{
    if (!get_root() || !grab_focus())
        return;
    if (selectsAllOnFocus_)
        select_region(0, -1);
    else
        set_position(-1);
}

} // namespace tavro
