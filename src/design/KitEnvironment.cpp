#include "design/KitEnvironment.h"

#include "design/KitColor.h"

#include <optional>

namespace tavro {

namespace {

// The values one widget sets for itself and its descendants; unset keys
// inherit from further up.
struct OwnValues {
    std::optional<WindowStyle> windowStyle;
    std::optional<bool> drawsOpaqueGlass;
    std::optional<bool> onFloatingSurface;
    std::optional<bool> rowControlsTakeKeyboard;
    std::optional<std::string> rowHoverFill;
    std::optional<bool> selectionFillByLayer;
};

constexpr const char* valuesKey = "tavro-kit-environment";

const OwnValues* ownValues(const Gtk::Widget& widget)
{
    return static_cast<const OwnValues*>(g_object_get_data(G_OBJECT(widget.gobj()), valuesKey));
}

OwnValues& ownValuesToChange(Gtk::Widget& widget)
{
    auto* values = static_cast<OwnValues*>(g_object_get_data(G_OBJECT(widget.gobj()), valuesKey));
    if (!values) {
        values = new OwnValues;
        g_object_set_data_full(G_OBJECT(widget.gobj()), valuesKey, values,
            [](gpointer data) { delete static_cast<OwnValues*>(data); });
    }
    return *values;
}

// The nearest value set on the widget or an ancestor.
template <typename T>
T lookUp(const Gtk::Widget& widget, std::optional<T> OwnValues::*key, T fallback)
{
    for (GtkWidget* current = const_cast<GtkWidget*>(widget.gobj()); current;
         current = gtk_widget_get_parent(current)) {
        auto* values = static_cast<const OwnValues*>(g_object_get_data(G_OBJECT(current), valuesKey));
        if (values && (values->*key))
            return *(values->*key);
    }
    return fallback;
}

template <typename T>
void store(Gtk::Widget& widget, std::optional<T> OwnValues::*key, T value)
{
    OwnValues& values = ownValuesToChange(widget);
    if (values.*key == value)
        return;
    values.*key = std::move(value);
    KitEnvironment::changed().emit(widget);
}

} // namespace

void KitEnvironment::setWindowStyle(Gtk::Widget& widget, WindowStyle style)
{
    store(widget, &OwnValues::windowStyle, style);
}

WindowStyle KitEnvironment::windowStyle(const Gtk::Widget& widget)
{
    return lookUp(widget, &OwnValues::windowStyle, WindowStyle(WindowStyle::solid));
}

void KitEnvironment::setDrawsOpaqueGlass(Gtk::Widget& widget, bool value)
{
    store(widget, &OwnValues::drawsOpaqueGlass, value);
}

bool KitEnvironment::drawsOpaqueGlass(const Gtk::Widget& widget)
{
    return lookUp(widget, &OwnValues::drawsOpaqueGlass, false);
}

void KitEnvironment::setOnFloatingSurface(Gtk::Widget& widget, bool value)
{
    store(widget, &OwnValues::onFloatingSurface, value);
}

bool KitEnvironment::onFloatingSurface(const Gtk::Widget& widget)
{
    return lookUp(widget, &OwnValues::onFloatingSurface, false);
}

void KitEnvironment::setRowControlsTakeKeyboard(Gtk::Widget& widget, bool value)
{
    store(widget, &OwnValues::rowControlsTakeKeyboard, value);
}

bool KitEnvironment::rowControlsTakeKeyboard(const Gtk::Widget& widget)
{
    return lookUp(widget, &OwnValues::rowControlsTakeKeyboard, true);
}

void KitEnvironment::setRowHoverFill(Gtk::Widget& widget, std::string cssClass)
{
    store(widget, &OwnValues::rowHoverFill, std::move(cssClass));
}

std::string KitEnvironment::rowHoverFill(const Gtk::Widget& widget)
{
    return lookUp(widget, &OwnValues::rowHoverFill, std::string(KitColor::Fill::hover));
}

void KitEnvironment::setSelectionFillByLayer(Gtk::Widget& widget, bool value)
{
    store(widget, &OwnValues::selectionFillByLayer, value);
}

bool KitEnvironment::selectionFillByLayer(const Gtk::Widget& widget)
{
    return lookUp(widget, &OwnValues::selectionFillByLayer, false);
}

void KitEnvironment::clear(Gtk::Widget& widget)
{
    if (!ownValues(widget))
        return;
    g_object_set_data(G_OBJECT(widget.gobj()), valuesKey, nullptr);
    changed().emit(widget);
}

sigc::signal<void(Gtk::Widget&)>& KitEnvironment::changed()
{
    static sigc::signal<void(Gtk::Widget&)> signal;
    return signal;
}

} // namespace tavro
