/*
 * Puts a tray icon and its flat menu on the session bus and answers the hosts that draw them.
 * Wanting the item runs connect(), which registers both objects under one connection, then asks
 * for a bus name and watches for the watcher. Registration goes out when the name is owned and the
 * watcher is present, whichever comes last, and the item counts as shown when the watcher replies
 * without an error. Host calls read appearance_, menu_ and revision_ directly, while choices go
 * back to the owner through its handlers. Everything held on the bus sits in Bus, so dropping that
 * one object undoes it all.
 */
#include "platform/StatusNotifierItem.h"

#include "platform/Logger.h"

#include <gio/gio.h>
#include <unistd.h>

#include <algorithm>

namespace tavro {

namespace {

const Logger& logger()
{
    static const Logger logger("QuickSearch");
    return logger;
}

// The signatures here and the GVariant format strings in the handlers are two halves of one
// contract: GDBus checks incoming arguments against this text before a handler sees them, and
// replies and property values have to match it too. Change a type here and the matching
// g_variant_get or g_variant_new call has to change with it.
constexpr const char* introspection = R"xml(
<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg name="parentId" type="i" direction="in"/>
      <arg name="recursionDepth" type="i" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="revision" type="u" direction="out"/>
      <arg name="layout" type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="properties" type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg name="id" type="i" direction="in"/>
      <arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg name="id" type="i" direction="in"/>
      <arg name="eventId" type="s" direction="in"/>
      <arg name="data" type="v" direction="in"/>
      <arg name="timestamp" type="u" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg name="events" type="a(isvu)" direction="in"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg name="id" type="i" direction="in"/>
      <arg name="needUpdate" type="b" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="updatesNeeded" type="ai" direction="out"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg name="updatedProps" type="a(ia{sv})"/>
      <arg name="removedProps" type="a(ias)"/>
    </signal>
    <signal name="LayoutUpdated"><arg name="revision" type="u"/><arg name="parent" type="i"/></signal>
    <signal name="ItemActivationRequested"><arg name="id" type="i"/><arg name="timestamp" type="u"/></signal>
  </interface>
</node>)xml";

// Parsed on the first call and kept for the life of the process, because the interface
// descriptions looked up in it are borrowed pointers into the same tree.
GDBusNodeInfo* nodeInfo()
{
    static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(introspection, nullptr);
    return info;
}

// An array without children carries no hint of its type, so the element type is given explicitly.
GVariant* emptyPixmaps()
{
    return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
}

// Gives a floating a(iiay) value, which the caller passes on to GDBus or into a larger value
// without releasing it.
GVariant* pixmapsOf(const std::vector<StatusNotifierItem::Pixmap>& pixmaps)
{
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
    for (auto& pixmap : pixmaps) {
        // A picture whose byte count does not fit its size is left out, so a host never reads past
        // the pixels. At four bytes a pixel, 22 by 22 needs 22 * 22 * 4 = 1936 bytes; with 1935 it
        // is skipped and the others still go out.
        if (pixmap.argb.size() != size_t(pixmap.width) * size_t(pixmap.height) * 4)
            continue;
        // The pixels are copied into the value, so it does not depend on the Pixmap afterwards.
        // The "@ay" below takes over the floating reference.
        GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, pixmap.argb.data(), pixmap.argb.size(), 1);
        g_variant_builder_add(&builder, "(ii@ay)", pixmap.width, pixmap.height, bytes);
    }
    return g_variant_builder_end(&builder);
}

// Tells whether a host asked for this property. No list and an empty list both mean every
// property, as the menu protocol has it.
bool wanted(GVariant* names, const char* name)
{
    if (!names || g_variant_n_children(names) == 0)
        return true;
    for (gsize i = 0; i < g_variant_n_children(names); ++i) {
        const char* each = nullptr;
        // "&s" borrows the string from the array, so there is nothing to free.
        g_variant_get_child(names, i, "&s", &each);
        if (g_str_equal(each, name))
            return true;
    }
    return false;
}

// The properties of one entry (the root for none), those asked for only.
GVariant* propertiesOf(const StatusNotifierItem::MenuItem* item, GVariant* names)
{
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    // Takes ownership of the value either way: the builder sinks it when it is wanted, otherwise
    // it is sunk and released here. Without that second branch each property left out would leak
    // its floating value.
    auto add = [&](const char* name, GVariant* value) {
        if (wanted(names, name))
            g_variant_builder_add(&builder, "{sv}", name, value);
        else
            g_variant_unref(g_variant_ref_sink(value));
    };
    // A null item stands for the root, whose one property tells hosts that it holds a submenu.
    if (!item) {
        add("children-display", g_variant_new_string("submenu"));
    } else if (item->separator) {
        // Only the type is sent for a separator; its label, enabled state and shortcut are ignored
        // even when set.
        add("type", g_variant_new_string("separator"));
    } else {
        add("label", g_variant_new_string(item->label.c_str()));
        add("enabled", g_variant_new_boolean(item->enabled));
        add("visible", g_variant_new_boolean(true));
        // The protocol wants a list of key combinations, each a list of keys, hence the two nested
        // builders. One combination is sent: a shortcut of "Control", "Q" becomes [["Control",
        // "Q"]]. An empty shortcut leaves the property out altogether.
        if (!item->shortcut.empty()) {
            GVariantBuilder keys;
            g_variant_builder_init(&keys, G_VARIANT_TYPE("as"));
            for (auto& key : item->shortcut)
                g_variant_builder_add(&keys, "s", key.c_str());
            GVariantBuilder combinations;
            g_variant_builder_init(&combinations, G_VARIANT_TYPE("aas"));
            g_variant_builder_add_value(&combinations, g_variant_builder_end(&keys));
            add("shortcut", g_variant_builder_end(&combinations));
        }
    }
    return g_variant_builder_end(&builder);
}

// Builds one (id, properties, children) node, with id 0 for a null item. It consumes the floating
// children value; null stands for no children.
GVariant* layoutOf(const StatusNotifierItem::MenuItem* item, GVariant* names, GVariant* children)
{
    // "@av" needs a real value, so a leaf gets an empty array in place of null.
    if (!children)
        children = g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0);
    return g_variant_new("(i@a{sv}@av)", item ? item->id : 0, propertiesOf(item, names), children);
}

} // namespace

// What the item holds on the bus. An id of 0 or a null pointer means not acquired, which lets the
// destructor clean up after a connect() that stopped halfway.
struct StatusNotifierItem::Bus {
    GDBusConnection* connection = nullptr;
    guint itemObject = 0;
    guint menuObject = 0;
    guint ownedName = 0;
    guint watchedWatcher = 0;
    // Registration needs this and watcherPresent together; the callbacks set up in connect() keep
    // both current.
    bool nameOwned = false;
    bool watcherPresent = false;
    // Belongs to the latest registration call and stays set after that call has finished, until
    // the next one or the teardown. Cancelling a finished call does nothing.
    GCancellable* registering = nullptr;

    // The pending call is cancelled first, so its callback will leave the item alone. The
    // connection is released last because unregistering the objects still needs it.
    ~Bus()
    {
        if (registering) {
            g_cancellable_cancel(registering);
            g_object_unref(registering);
        }
        if (watchedWatcher)
            g_bus_unwatch_name(watchedWatcher);
        if (ownedName)
            g_bus_unown_name(ownedName);
        if (itemObject)
            g_dbus_connection_unregister_object(connection, itemObject);
        if (menuObject)
            g_dbus_connection_unregister_object(connection, menuObject);
        if (connection)
            g_object_unref(connection);
    }
};

// Only stores its arguments; the bus is not touched until setWanted(true).
StatusNotifierItem::StatusNotifierItem(Appearance appearance, ClickHandler onClick, AboutToShowHandler onAboutToShow)
    : appearance_(std::move(appearance))
    , onClick_(std::move(onClick))
    , onAboutToShow_(std::move(onAboutToShow))
{
}

// Unlike disconnect(), this does not go through setShown(), so shownChanged is not emitted while
// the item is being destroyed.
StatusNotifierItem::~StatusNotifierItem()
{
    bus_.reset();
}

// When connect() fails, wanted_ stays true and no bus is held. A second setWanted(true) then
// returns early, so trying again takes a setWanted(false) first.
void StatusNotifierItem::setWanted(bool wanted)
{
    if (wanted == wanted_)
        return;
    wanted_ = wanted;
    if (wanted)
        connect();
    else
        disconnect();
}

// Emits on a real change only. The loss of the name, the loss of the watcher and disconnect() can
// therefore all report false, and listeners hear it once.
void StatusNotifierItem::setShown(bool shown)
{
    if (shown == shown_)
        return;
    shown_ = shown;
    shownChanged.emit();
}

// An equal menu returns early and keeps its revision, which AboutToShow relies on to tell whether
// the owner changed anything.
void StatusNotifierItem::setMenu(std::vector<MenuItem> menu)
{
    if (menu == menu_)
        return;
    menu_ = std::move(menu);
    // Counts up even while off the bus, so a later GetLayout reports the current number. The menu
    // is stored before the signal goes out, so a host that answers it with GetLayout gets the new
    // entries.
    ++revision_;
    if (bus_ && bus_->menuObject) {
        // Parent 0 marks the whole menu as out of date: the first change sends (2, 0), as
        // revisions start at 1. The null destination broadcasts to every listener.
        g_dbus_connection_emit_signal(bus_->connection, nullptr, menuPath, "com.canonical.dbusmenu", "LayoutUpdated",
            g_variant_new("(ui)", revision_, 0), nullptr);
    }
}

void StatusNotifierItem::connect()
{
    GError* error = nullptr;
    // The program's own session connection, made once and shared.
    GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!connection) {
        logger().notice("No session bus for the tray item: {}", error ? error->message : "");
        g_clear_error(&error);
        return;
    }
    // Takes over the reference that g_bus_get_sync gave; ~Bus releases it, also on the failure
    // path below.
    bus_ = std::make_unique<Bus>();
    bus_->connection = connection;

    // The handlers are lambdas without captures, as GDBus takes plain function pointers. The item
    // reaches them as the user data given at registration. Each method call still gets an empty
    // reply, or the host would wait until its timeout.
    static const GDBusInterfaceVTable itemTable = {
        // Hosts open the menu themselves (ItemIsMenu); clicks on the icon ask nothing of us.
        [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*,
            GDBusMethodInvocation* invocation, gpointer) { g_dbus_method_invocation_return_value(invocation, nullptr); },
        [](GDBusConnection*, const char*, const char*, const char*, const char* property, GError**,
            gpointer data) -> GVariant* {
            auto* self = static_cast<StatusNotifierItem*>(data);
            auto& look = self->appearance_;
            std::string_view name = property;
            if (name == "Category")
                return g_variant_new_string("ApplicationStatus");
            if (name == "Id")
                return g_variant_new_string(look.id.c_str());
            if (name == "Title")
                return g_variant_new_string(look.title.c_str());
            if (name == "Status")
                return g_variant_new_string("Active");
            if (name == "WindowId")
                return g_variant_new_int32(0);
            if (name == "IconName")
                return g_variant_new_string(look.iconName.c_str());
            if (name == "IconPixmap")
                return pixmapsOf(look.pixmaps);
            if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap")
                return emptyPixmaps();
            // The fields are icon name, pictures, title and text; only the title is filled in.
            if (name == "ToolTip")
                return g_variant_new("(s@a(iiay)ss)", "", emptyPixmaps(), look.title.c_str(), "");
            if (name == "ItemIsMenu")
                return g_variant_new_boolean(true);
            if (name == "Menu")
                return g_variant_new_object_path(menuPath);
            // Answers the remaining properties, such as IconThemePath and OverlayIconName, which
            // are all declared as strings. A new property of another type needs its own branch
            // above.
            return g_variant_new_string("");
        },
        nullptr,
        {},
    };
    static const GDBusInterfaceVTable menuTable = {
        [](GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* parameters,
            GDBusMethodInvocation* invocation, gpointer data) {
            auto* self = static_cast<StatusNotifierItem*>(data);
            // The pointer goes into menu_ and is good only until setMenu() replaces the entries,
            // so it must not be kept across a call to the owner's handlers.
            auto find = [self](int32_t id) -> const MenuItem* {
                auto found = std::find_if(self->menu_.begin(), self->menu_.end(), [id](auto& each) { return each.id == id; });
                return found == self->menu_.end() ? nullptr : &*found;
            };
            // Completes the invocation with an error. An invocation is to be answered exactly
            // once, so callers return straight after it.
            auto unknown = [invocation](int32_t id) {
                g_dbus_method_invocation_return_error(
                    invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "No menu item %d", id);
            };
            std::string_view name = method;
            if (name == "GetLayout") {
                int32_t parent = 0;
                int32_t depth = -1;
                GVariant* names = nullptr;
                g_variant_get(parameters, "(ii@as)", &parent, &depth, &names);
                GVariant* layout = nullptr;
                if (parent == 0) {
                    GVariantBuilder children;
                    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
                    // Entries have no children of their own, so depth matters only as zero or not:
                    // 0 gives the bare root, while 1 and -1 both give the root with every entry.
                    if (depth != 0) {
                        for (auto& item : self->menu_)
                            g_variant_builder_add(&children, "v", layoutOf(&item, names, nullptr));
                    }
                    layout = layoutOf(nullptr, names, g_variant_builder_end(&children));
                } else if (auto* item = find(parent)) {
                    layout = layoutOf(item, names, nullptr);
                }
                // "@as" handed out a reference of its own; it is released before the early return
                // so that an unknown parent does not leak it.
                g_variant_unref(names);
                if (!layout)
                    return unknown(parent);
                g_dbus_method_invocation_return_value(invocation, g_variant_new("(u@(ia{sv}av))", self->revision_, layout));
            } else if (name == "GetGroupProperties") {
                GVariant* ids = nullptr;
                GVariant* names = nullptr;
                g_variant_get(parameters, "(@ai@as)", &ids, &names);
                GVariantBuilder result;
                g_variant_builder_init(&result, G_VARIANT_TYPE("a(ia{sv})"));
                gsize count = g_variant_n_children(ids);
                auto addItem = [&](const MenuItem* item) {
                    g_variant_builder_add(&result, "(i@a{sv})", item ? item->id : 0, propertiesOf(item, names));
                };
                // An empty id list asks for every entry; the root is not among them and has to be
                // asked for as id 0.
                if (count == 0) {
                    for (auto& item : self->menu_)
                        addItem(&item);
                }
                for (gsize i = 0; i < count; ++i) {
                    int32_t id = 0;
                    g_variant_get_child(ids, i, "i", &id);
                    // Ids that match no entry are passed over without an error, so the answer can
                    // be shorter than the request.
                    if (id == 0)
                        addItem(nullptr);
                    else if (auto* item = find(id))
                        addItem(item);
                }
                g_variant_unref(ids);
                g_variant_unref(names);
                g_dbus_method_invocation_return_value(invocation, g_variant_new("(@a(ia{sv}))", g_variant_builder_end(&result)));
            } else if (name == "GetProperty") {
                int32_t id = 0;
                const char* property = nullptr;
                g_variant_get(parameters, "(i&s)", &id, &property);
                // For id 0 this finds nothing, and the null item then selects the root's
                // properties; any other id without an entry is an error.
                auto* item = find(id);
                if (id != 0 && !item)
                    return unknown(id);
                GVariant* all = propertiesOf(item, nullptr);
                // A lookup does not consume the dictionary, so the floating value is sunk here and
                // released by hand. The value found carries its own reference and outlives it.
                g_variant_ref_sink(all);
                GVariant* value = g_variant_lookup_value(all, property, nullptr);
                g_variant_unref(all);
                if (!value) {
                    g_dbus_method_invocation_return_error(
                        invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "No property %s", property);
                    return;
                }
                g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
                g_variant_unref(value);
            } else if (name == "Event" || name == "EventGroup") {
                // Chosen entries, carried out once the host has its answer.
                std::vector<std::pair<int32_t, uint32_t>> clicks;
                std::vector<int32_t> errors;
                // Sorts an event into errors or clicks. Other kinds of event on a known entry are
                // accepted and ignored, as are clicks on disabled entries and separators. Ids are
                // stored, not pointers, because a click handler may replace the menu before the
                // next click is carried out.
                auto event = [&](int32_t id, const char* kind, uint32_t timestamp) {
                    auto* item = find(id);
                    if (!item) {
                        errors.push_back(id);
                        return;
                    }
                    if (g_str_equal(kind, "clicked") && item->enabled && !item->separator)
                        clicks.emplace_back(id, timestamp);
                };
                if (name == "Event") {
                    int32_t id = 0;
                    const char* kind = nullptr;
                    GVariant* payload = nullptr;
                    uint32_t timestamp = 0;
                    g_variant_get(parameters, "(i&svu)", &id, &kind, &payload, &timestamp);
                    // "v" hands out a new reference although the payload is not used; the string
                    // from "&s" is borrowed from the parameters.
                    g_variant_unref(payload);
                    event(id, kind, timestamp);
                    // With a single event, an error means that clicks is empty, so returning here
                    // loses nothing.
                    if (!errors.empty())
                        return unknown(id);
                    g_dbus_method_invocation_return_value(invocation, nullptr);
                } else {
                    GVariantIter* events = nullptr;
                    g_variant_get(parameters, "(a(isvu))", &events);
                    int32_t id = 0;
                    const char* kind = nullptr;
                    GVariant* payload = nullptr;
                    uint32_t timestamp = 0;
                    // The loop form releases each payload itself before the next round, so the
                    // body must not release it, nor leave the loop early without doing so.
                    while (g_variant_iter_loop(events, "(i&svu)", &id, &kind, &payload, &timestamp))
                        event(id, kind, timestamp);
                    g_variant_iter_free(events);
                    GVariantBuilder ids;
                    g_variant_builder_init(&ids, G_VARIANT_TYPE("ai"));
                    // Unknown ids are listed in the reply while the known ones still take effect:
                    // with entries 1 and 2, clicks on 1 and 9 answer [9] and carry out 1.
                    for (auto id : errors)
                        g_variant_builder_add(&ids, "i", id);
                    g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ai)", g_variant_builder_end(&ids)));
                }
                for (auto [id, timestamp] : clicks) {
                    if (self->onClick_)
                        self->onClick_(id, timestamp);
                }
            } else if (name == "AboutToShow" || name == "AboutToShowGroup") {
                // The owner's handler may call setMenu(), and a changed revision shows that it did
                // so with different entries. Going from 4 to 5 answers true; an equal menu leaves
                // 4 and answers false. The reply waits for the handler, so the menu is current
                // when the host reads it.
                auto before = self->revision_;
                if (self->onAboutToShow_)
                    self->onAboutToShow_();
                bool changed = self->revision_ != before;
                if (name == "AboutToShow") {
                    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", changed));
                } else {
                    GVariantBuilder updates;
                    g_variant_builder_init(&updates, G_VARIANT_TYPE("ai"));
                    // The ids in the request are not looked at: a change is reported against the
                    // root, 0, which covers every entry.
                    if (changed)
                        g_variant_builder_add(&updates, "i", 0);
                    g_dbus_method_invocation_return_value(invocation,
                        g_variant_new("(@ai@ai)", g_variant_builder_end(&updates),
                            g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
                }
            } else {
                g_dbus_method_invocation_return_error(
                    invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "No method %s", method);
            }
        },
        [](GDBusConnection*, const char*, const char*, const char*, const char* property, GError**,
            gpointer) -> GVariant* {
            std::string_view name = property;
            if (name == "Version")
                return g_variant_new_uint32(3);
            if (name == "TextDirection")
                return g_variant_new_string("ltr");
            if (name == "Status")
                return g_variant_new_string("normal");
            // Reached for IconThemePath, declared as a list of strings, so the fallback here is an
            // empty list and not an empty string.
            return g_variant_new_strv(nullptr, 0);
        },
        nullptr,
        {},
    };

    auto* node = nodeInfo();
    // Objects go up before the name is requested, so a host that learns the name finds them
    // already there. The menu is tried only after the item succeeded, which also keeps error from
    // being set twice.
    bus_->itemObject = g_dbus_connection_register_object(connection, itemPath,
        g_dbus_node_info_lookup_interface(node, "org.kde.StatusNotifierItem"), &itemTable, this, nullptr, &error);
    if (bus_->itemObject)
        bus_->menuObject = g_dbus_connection_register_object(connection, menuPath,
            g_dbus_node_info_lookup_interface(node, "com.canonical.dbusmenu"), &menuTable, this, nullptr, &error);
    if (!bus_->itemObject || !bus_->menuObject) {
        logger().error("The tray item could not be put on the bus: {}", error ? error->message : "");
        g_clear_error(&error);
        // Also takes the item object back off the bus when only the menu failed.
        bus_.reset();
        return;
    }

    // The name hosts know the item by: unique to this process and item.
    static unsigned count = 0;
    // In process 4242 the first connection gets "org.kde.StatusNotifierItem-4242-1" and the next
    // "-2". The counter is shared by all items and also moves on when the same item connects
    // again.
    busName_ = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++count);
    // Without queueing, a name that someone else holds is reported as lost at once instead of
    // being waited for. Acquiring it and the watcher's appearance can come in either order, so
    // both callbacks try to register.
    bus_->ownedName = g_bus_own_name_on_connection(connection, busName_.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
        [](GDBusConnection*, const char*, gpointer data) {
            auto* self = static_cast<StatusNotifierItem*>(data);
            self->bus_->nameOwned = true;
            self->registerWithWatcher();
        },
        [](GDBusConnection*, const char*, gpointer data) {
            auto* self = static_cast<StatusNotifierItem*>(data);
            self->bus_->nameOwned = false;
            self->setShown(false);
        },
        this, nullptr);
    // Reports a watcher that is already running as well as one that starts later. When a watcher
    // restarts, the vanished callback hides the item and the next appearance registers it again.
    bus_->watchedWatcher = g_bus_watch_name_on_connection(connection, watcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const char*, const char*, gpointer data) {
            auto* self = static_cast<StatusNotifierItem*>(data);
            self->bus_->watcherPresent = true;
            self->registerWithWatcher();
        },
        [](GDBusConnection*, const char*, gpointer data) {
            auto* self = static_cast<StatusNotifierItem*>(data);
            self->bus_->watcherPresent = false;
            self->setShown(false);
        },
        this, nullptr);
}

void StatusNotifierItem::disconnect()
{
    // Giving up the name tells the watcher the item has gone.
    bus_.reset();
    // The name is cleared before setShown(false), so listeners of shownChanged find the item fully
    // off the bus.
    busName_.clear();
    setShown(false);
}

// Called from both the name and the watcher callbacks; the call that finds only one condition met
// does nothing and leaves it to the other.
void StatusNotifierItem::registerWithWatcher()
{
    if (!bus_ || !bus_->nameOwned || !bus_->watcherPresent)
        return;
    // A newer registration replaces the older one, whose late reply must no longer decide whether
    // the item is shown.
    if (bus_->registering) {
        g_cancellable_cancel(bus_->registering);
        g_object_unref(bus_->registering);
    }
    bus_->registering = g_cancellable_new();
    // Holds its own reference to the cancellable, because the callback can run after Bus, or the
    // whole item, is gone. The item pointer may be used only while the cancellable is not
    // cancelled.
    struct Call {
        GCancellable* cancellable;
        StatusNotifierItem* item;
    };
    // Sends the bus name, from which the watcher can find the item's objects. The call does not
    // block; -1 takes the default timeout, and running into it ends in the callback as an error.
    g_dbus_connection_call(bus_->connection, watcherName, watcherPath, watcherName, "RegisterStatusNotifierItem",
        g_variant_new("(s)", busName_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, bus_->registering,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* call = static_cast<Call*>(data);
            GError* error = nullptr;
            // The finish call is made even for a cancelled registration, as it hands over the
            // reply or error that has to be released below.
            GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
            // A cancelled call belongs to an item that went or registers anew.
            bool cancelled = g_cancellable_is_cancelled(call->cancellable);
            // The flag is asked, not the error, so a reply that arrived just before the
            // cancellation does not touch the item either.
            if (!cancelled) {
                if (reply)
                    call->item->setShown(true);
                else
                    logger().notice("The tray's watcher refused the item: {}", error ? error->message : "");
            }
            if (reply)
                g_variant_unref(reply);
            g_clear_error(&error);
            g_object_unref(call->cancellable);
            delete call;
        },
        new Call { G_CANCELLABLE(g_object_ref(bus_->registering)), this });
}

} // namespace tavro
