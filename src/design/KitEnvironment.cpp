/*
 * Stores optional values on GTK widgets and resolves a read by walking from a widget up through
 * its parents until one holds the key. Most setters write the widget's own value and, if it
 * differs, notify watchers under the widget, then selection-fill followers, then the global
 * signal. The selection-fill setter takes a shorter path and tells followers alone. Values and
 * reactions hang on the widgets as object data and are freed with them; the set of followers is
 * shared by all windows. Notifications carry no value, so a reaction has to read it again.
 */
#include "design/KitEnvironment.h"

#include "design/KitColor.h"

#include <optional>
#include <set>
#include <vector>

namespace tavro {

namespace {

// The values one widget sets for itself and its descendants; unset keys
// inherit from further up.
struct OwnValues {
    // Empty means inherit, which differs from a stored false: a false here ends the search and
    // overrides a true further up.
    std::optional<WindowStyle> windowStyle;
    std::optional<bool> drawsOpaqueGlass;
    std::optional<bool> onFloatingSurface;
    std::optional<bool> rowControlsTakeKeyboard;
    std::optional<std::string> rowHoverFill;
    std::optional<bool> selectionFillByLayer;
};

constexpr const char* valuesKey = "tavro-kit-environment";
constexpr const char* watchersKey = "tavro-kit-environment-watchers";

using Watchers = sigc::signal<void()>;

// Tells the watchers under `widget`, itself included. They are found
// first and told after, each holding a reference, as a watcher may change
// the widgets around it.
void tellWatchersUnder(Gtk::Widget& widget)
{
    std::vector<GtkWidget*> found;
    std::vector<GtkWidget*> toVisit { widget.gobj() };
    while (!toVisit.empty()) {
        GtkWidget* current = toVisit.back();
        toVisit.pop_back();
        if (g_object_get_data(G_OBJECT(current), watchersKey))
            found.push_back(GTK_WIDGET(g_object_ref(current)));
        for (GtkWidget* child = gtk_widget_get_first_child(current); child; child = gtk_widget_get_next_sibling(child))
            toVisit.push_back(child);
    }
    for (GtkWidget* watched : found) {
        if (auto* watchers = static_cast<Watchers*>(g_object_get_data(G_OBJECT(watched), watchersKey)))
            watchers->emit();
        g_object_unref(watched);
    }
}

// The widgets that follow the selection-fill value, few at any time (the
// rows showing a selected fill), so a change looks only at them.
constexpr const char* followersKey = "tavro-kit-environment-selection-fill-followers";

std::set<GtkWidget*>& followingWidgets()
{
    static std::set<GtkWidget*> widgets;
    return widgets;
}

struct Followers {
    GtkWidget* widget;
    Watchers signal;
};

// Walks the follower set and tests ancestry rather than visiting the subtree. The matches are
// copied out first because dropping a record erases its widget from the set, which would disturb a
// loop over it.
void tellFollowersUnder(Gtk::Widget& widget)
{
    std::vector<GtkWidget*> found;
    for (GtkWidget* following : followingWidgets()) {
        if (following == widget.gobj() || gtk_widget_is_ancestor(following, widget.gobj()))
            found.push_back(GTK_WIDGET(g_object_ref(following)));
    }
    for (GtkWidget* following : found) {
        // Looked up again because an earlier reaction may have led to this record being dropped
        // since the widgets were gathered.
        if (auto* followers = static_cast<Followers*>(g_object_get_data(G_OBJECT(following), followersKey))) {
            followers->signal.emit();
            // A widget that stopped following leaves the set.
            if (followers->signal.empty())
                g_object_set_data(G_OBJECT(following), followersKey, nullptr);
        }
        g_object_unref(following);
    }
}

// Called once the new value is in place, so reactions read it. Followers are told whichever key
// changed, because clear drops the selection fill through here too; a follower must tolerate a
// call with nothing changed for it.
void announce(Gtk::Widget& widget)
{
    tellWatchersUnder(widget);
    tellFollowersUnder(widget);
    KitEnvironment::changed().emit(widget);
}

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
    // With true set on a window and false on a row inside it, a button in the row gets false, as
    // the row is reached first.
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
    // Compares with the widget's own value, not the inherited one: setting false where nothing is
    // set stores it and announces, even if reads already gave false.
    if (values.*key == value)
        return;
    values.*key = std::move(value);
    announce(widget);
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
    // Does not go through store, whose announce would also reach watchers and the global signal.
    OwnValues& values = ownValuesToChange(widget);
    if (values.selectionFillByLayer == value)
        return;
    values.selectionFillByLayer = value;
    tellFollowersUnder(widget);
}

bool KitEnvironment::selectionFillByLayer(const Gtk::Widget& widget)
{
    return lookUp(widget, &OwnValues::selectionFillByLayer, false);
}

void KitEnvironment::clear(Gtk::Widget& widget)
{
    if (!ownValues(widget))
        return;
    // Setting null runs the destroy function, so the record is gone before the announcement and
    // reactions read inherited values.
    g_object_set_data(G_OBJECT(widget.gobj()), valuesKey, nullptr);
    announce(widget);
}

sigc::signal<void(Gtk::Widget&)>& KitEnvironment::changed()
{
    static sigc::signal<void(Gtk::Widget&)> signal;
    return signal;
}

// Reactions on one widget share a signal. Nothing is called at connection time or when the widget
// moves to another parent, so the caller must read the values itself at those moments.
sigc::connection KitEnvironment::watch(Gtk::Widget& widget, sigc::slot<void()> react)
{
    auto* watchers = static_cast<Watchers*>(g_object_get_data(G_OBJECT(widget.gobj()), watchersKey));
    if (!watchers) {
        watchers = new Watchers;
        g_object_set_data_full(G_OBJECT(widget.gobj()), watchersKey, watchers,
            [](gpointer data) { delete static_cast<Watchers*>(data); });
    }
    return watchers->connect(std::move(react));
}

// The record and its entry in the set are made together and removed together by the destroy
// function. Disconnecting leaves both until a later notification finds the signal empty or the
// widget goes away; following again before that reuses the record.
sigc::connection KitEnvironment::followSelectionFillByLayer(Gtk::Widget& widget, sigc::slot<void()> react)
{
    auto* followers = static_cast<Followers*>(g_object_get_data(G_OBJECT(widget.gobj()), followersKey));
    if (!followers) {
        followers = new Followers { widget.gobj(), {} };
        g_object_set_data_full(G_OBJECT(widget.gobj()), followersKey, followers, [](gpointer data) {
            auto* followers = static_cast<Followers*>(data);
            followingWidgets().erase(followers->widget);
            delete followers;
        });
        followingWidgets().insert(widget.gobj());
    }
    return followers->signal.connect(std::move(react));
}

} // namespace tavro
