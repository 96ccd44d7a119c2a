// What the command bar's widget tests need before they make a widget: GTK
// and gtkmm started, the design kit's and the command bar's style sheets
// loaded as the program loads them (so that sizes are the real ones), and
// animations off so that springs land at once.
#pragma once

#include "platform/Resources.h"
#include "support/GtkTestEnvironment.h"

#include <gtk/gtk.h>
#include <gtkmm/init.h>

#include <string>

namespace tavro::testing {

inline const std::string& loadCommandBarStyle();

// False when there is no display.
inline bool prepareWidgets(bool animated = false)
{
    if (!initialiseGtkOnce())
        return false;
    static const bool gtkmm = [] {
        Gtk::init_gtkmm_internals();
        return true;
    }();
    (void)gtkmm;
    loadCommandBarStyle();
    g_object_set(gtk_settings_get_default(), "gtk-enable-animations", gboolean(animated), nullptr);
    return true;
}

// Loads the sheets once; gives what GTK could not parse in them.
inline const std::string& loadCommandBarStyle()
{
    static const std::string errors = loadStyleSheets({ "css/design.css", "css/commandbar.css" });
    return errors;
}

} // namespace tavro::testing
