#include "sidebar/SpacePageRestyle.h"

#include <gtk/gtk.h>

namespace tavro {

namespace {

// No rule names it: adding and taking it away leaves the row as it was,
// while GTK counts it as a change of the row's classes, which has it work
// out anew what the row's look depends on.
constexpr const char* markClass = "tavro-restyle-mark";

} // namespace

// The row, weakly: a row taken away before the frame is left alone.
struct SpacePageRestyle::Held {
    explicit Held(Gtk::Widget& row) { g_weak_ref_init(&ref, row.gobj()); }
    ~Held() { g_weak_ref_clear(&ref); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    GWeakRef ref;
};

SpacePageRestyle::SpacePageRestyle(Gtk::Widget& owner) : owner_(owner) { }

SpacePageRestyle::~SpacePageRestyle()
{
    if (tick_ && owner_.gobj())
        owner_.remove_tick_callback(tick_);
}

void SpacePageRestyle::add(Gtk::Widget& row)
{
    rows_.push_back(std::make_unique<Held>(row));
    if (!tick_)
        tick_ = owner_.add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) { return restyle(); });
}

bool SpacePageRestyle::restyle()
{
    // Frame callbacks run before the frame styles and lays out the window.
    for (auto& held : rows_) {
        if (auto* object = g_weak_ref_get(&held->ref)) {
            gtk_widget_add_css_class(GTK_WIDGET(object), markClass);
            gtk_widget_remove_css_class(GTK_WIDGET(object), markClass);
            g_object_unref(object);
        }
    }
    rows_.clear();
    tick_ = 0;
    return false;
}

} // namespace tavro
