#include "support/GtkTestEnvironment.h"

#include <gtkmm/init.h>
#include <gtk/gtk.h>

namespace tavro::testing {

bool initialiseGtkOnce()
{
    // gtkmm's wrappers must know GTK's types before the first gtkmm widget is
    // made, or making one fails on its type check.
    static const bool initialised = [] {
        if (!gtk_init_check())
            return false;
        Gtk::init_gtkmm_internals();
        return true;
    }();
    return initialised;
}

} // namespace tavro::testing
