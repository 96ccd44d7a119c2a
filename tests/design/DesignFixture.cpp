/*
 * Brings up gtkmm and the kit's style sheet once per process, and gives widget tests a shown
 * window plus colours read from it. A test presents its window first, then renders it and samples
 * points in a widget's own coordinates.
 */
#include "DesignFixture.h"

#include "support/GtkTestEnvironment.h"

#include <gtk/gtk.h>
#include <gtkmm/init.h>

namespace tavro::testing {

void initialiseGtkmmOnce()
{
    static const bool initialised = [] {
        Gtk::init_gtkmm_internals();
        return true;
    }();
    (void)initialised;
}

const std::string& loadDesignSheet()
{
    static const std::string errors = loadStyleSheets({ "css/design.css" });
    return errors;
}

std::optional<GdkRGBA> namedColor(Gtk::Widget& widget, const char* name)
{
    // Filled in only when the lookup succeeds, so it must not be read before found is checked.
    GdkRGBA color;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    bool found = gtk_style_context_lookup_color(gtk_widget_get_style_context(widget.gobj()), name, &color);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (!found)
        return std::nullopt;
    return color;
}

std::optional<GdkRGBA> renderedPixel(Gtk::Window& window, Gtk::Widget& widget, double x, double y)
{
    auto rendered = renderWindow(window);
    if (!rendered)
        return std::nullopt;
    return rendered->at(widget, x, y);
}

void DesignWidgetTest::present()
{
    window->present();
    GtkWidget* root = GTK_WIDGET(window->gobj());
    // Being mapped is not enough: until the first allocation the width is 0 and a render would
    // have nothing to show.
    ASSERT_TRUE(runMainLoopUntil([root] { return gtk_widget_get_mapped(root) && gtk_widget_get_width(root) > 0; }));
    // One more frame so that size allocation and style have settled.
    EXPECT_TRUE(settleWindows());
}

} // namespace tavro::testing
