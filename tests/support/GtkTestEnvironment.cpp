#include "support/GtkTestEnvironment.h"

#include <gtk/gtk.h>

namespace tavro::testing {

bool initialiseGtkOnce()
{
    static const bool initialised = gtk_init_check();
    return initialised;
}

} // namespace tavro::testing
