// GTK for the sidebar's widget tests (here and in tests/input): gtkmm's own
// start-up and the style sheets loaded as the application loads them, so that
// rows have the sizes and looks they have in the program.
#pragma once

#include "platform/Resources.h"
#include "support/GtkTestEnvironment.h"

#include <gtk/gtk.h>
#include <gtkmm/init.h>

#include <string>

namespace tavro::testing {

// The parse errors met loading design.css, drag.css, sidebar.css and pinned.css (none
// expected).
inline const std::string& sidebarStyleSheetErrors()
{
    static const std::string errors = loadStyleSheets({ "css/design.css", "css/drag.css", "css/sidebar.css", "css/pinned.css" });
    return errors;
}

// False when there is no display to open.
inline bool initialiseSidebarWidgetsOnce()
{
    static const bool initialised = [] {
        if (!initialiseGtkOnce())
            return false;
        Gtk::init_gtkmm_internals();
        sidebarStyleSheetErrors();
        return true;
    }();
    return initialised;
}

} // namespace tavro::testing
