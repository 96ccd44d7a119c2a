/*
 * Switches the program's named colours to their high-contrast versions while the style manager
 * reports high contrast, and tells listeners when a look setting changes. install subscribes to
 * the manager and applies the current state once; later notifications go through applyContrast and
 * then out on changed. setReduceTransparency ends in the same signal, and the flags both paths
 * compare against live in one LookState.
 */
#include "design/KitLook.h"

#include "design/AccessibleRoles.h"

#include <adwaita.h>
#include <gtk/gtk.h>

namespace tavro {

namespace {

struct LookState {
    bool installed = false;
    bool reduceTransparency = false;
    GtkCssProvider* highContrastProvider = nullptr; // lives as long as the program
    bool highContrastApplied = false;
};

LookState& state()
{
    static LookState lookState;
    return lookState;
}

AdwStyleManager* styleManager()
{
    GdkDisplay* display = gdk_display_get_default();
    return display ? adw_style_manager_get_for_display(display) : nullptr;
}

void applyContrast()
{
    LookState& look = state();
    GdkDisplay* display = gdk_display_get_default();
    bool high = KitLook::contrast() == Contrast::high;
    // highContrastApplied keeps adding and removing in pairs: a repeated notification stops here.
    // It starts false, so a program that begins at normal contrast returns before a provider is
    // made.
    if (!display || high == look.highContrastApplied)
        return;
    if (!look.highContrastProvider) {
        look.highContrastProvider = gtk_css_provider_new();
        gtk_css_provider_load_from_data(look.highContrastProvider, KitLook::highContrastCss(), -1);
    }
    // Above the application's sheets, so these definitions win over the
    // normal ones in design.css.
    if (high)
        gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(look.highContrastProvider),
            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
    else
        gtk_style_context_remove_provider_for_display(display, GTK_STYLE_PROVIDER(look.highContrastProvider));
    look.highContrastApplied = high;
}

void onHighContrastChanged(GObject*, GParamSpec*, gpointer)
{
    // The provider is switched before the signal goes out, so listeners that respond to it find
    // the new definitions in place.
    applyContrast();
    KitLook::changed().emit();
}

} // namespace

void KitLook::install()
{
    installAccessibleRoles();
    LookState& look = state();
    if (look.installed)
        return;
    AdwStyleManager* manager = styleManager();
    if (!manager)
        return;
    // Set only once a manager was found, so a call made before there is a display leaves install
    // free to try again.
    look.installed = true;
    g_signal_connect(manager, "notify::high-contrast", G_CALLBACK(onHighContrastChanged), nullptr);
    applyContrast();
}

Contrast KitLook::contrast()
{
    AdwStyleManager* manager = styleManager();
    return manager && adw_style_manager_get_high_contrast(manager) ? Contrast::high : Contrast::normal;
}

bool KitLook::reduceTransparency()
{
    return state().reduceTransparency;
}

void KitLook::setReduceTransparency(bool value)
{
    if (state().reduceTransparency == value)
        return;
    state().reduceTransparency = value;
    changed().emit();
}

sigc::signal<void()>& KitLook::changed()
{
    static sigc::signal<void()> signal;
    return signal;
}

const char* KitLook::highContrastCss()
{
    return "@define-color kit_text_secondary @kit_text_secondary_high_contrast;\n"
           "@define-color kit_text_tertiary @kit_text_tertiary_high_contrast;\n"
           "@define-color kit_hairline @kit_hairline_high_contrast;\n";
}

} // namespace tavro
