#include "design/CornerRadius.h"

#include <fmt/format.h>
#include <gtk/gtk.h>

#include <cmath>

namespace tavro {

namespace {

constexpr const char* providerKey = "tavro-corner-radius";
constexpr const char* classKey = "tavro-corner-radius-class";
// design.css defines a class for each whole radius up to this one.
constexpr int largestClassRadius = 24;

void forgetPrevious(Gtk::Widget& widget)
{
    GObject* object = G_OBJECT(widget.gobj());
    if (auto* previous = static_cast<GtkStyleProvider*>(g_object_get_data(object, providerKey))) {
        gtk_style_context_remove_provider(gtk_widget_get_style_context(widget.gobj()), previous);
        g_object_set_data(object, providerKey, nullptr);
    }
    if (auto* previous = static_cast<const char*>(g_object_get_data(object, classKey))) {
        widget.remove_css_class(previous);
        g_object_set_data(object, classKey, nullptr);
    }
}

} // namespace

void setCornerRadius(Gtk::Widget& widget, double radius)
{
    forgetPrevious(widget);
    // A shared class keeps rows that share a radius sharing their style
    // (hundreds of sidebar rows); only odd radii get a provider of their own.
    double whole = std::round(radius);
    if (whole == radius && whole >= 0 && whole <= largestClassRadius) {
        std::string name = fmt::format("kit-radius-{}", static_cast<int>(whole));
        widget.add_css_class(name);
        g_object_set_data_full(G_OBJECT(widget.gobj()), classKey, g_strdup(name.c_str()), g_free);
        return;
    }
    GtkCssProvider* provider = gtk_css_provider_new();
    std::string css = fmt::format("* {{ border-radius: {}px; }}", radius);
    gtk_css_provider_load_from_data(provider, css.c_str(), -1);
    // A provider added to one widget's style context styles that widget only,
    // above the application's sheets: the caller's shape beats a class's.
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget.gobj()), GTK_STYLE_PROVIDER(provider),
        GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 2);
    g_object_set_data_full(G_OBJECT(widget.gobj()), providerKey, provider, g_object_unref);
}

} // namespace tavro
