// A tray host's watcher on the test's session bus, over a connection of its
// own as another program's would be: it owns "org.kde.StatusNotifierWatcher",
// records the items that register, and calls them as a host does. Calls
// are made without blocking the main loop, where the item answers.
// Tests that use it own the watcher's name: they are in CMakeLists.txt's
// bus-name lock list.
#pragma once

#include "support/MainLoop.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tavro::testing {

class FakeStatusNotifierWatcher {
public:
    // Whether the test has a session bus to use.
    static bool sessionBusAvailable() { return g_getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr; }

    FakeStatusNotifierWatcher()
    {
        char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (address) {
            connection_ = g_dbus_connection_new_for_address_sync(address,
                GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                    | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, nullptr);
            g_free(address);
        }
    }

    ~FakeStatusNotifierWatcher()
    {
        stop();
        if (connection_) {
            g_dbus_connection_close_sync(connection_, nullptr, nullptr);
            g_object_unref(connection_);
        }
        if (info_)
            g_dbus_node_info_unref(info_);
    }

    // Takes the watcher's name and answers registrations; false when the
    // name could not be had.
    bool start()
    {
        static const char* xml = R"(<node><interface name="org.kde.StatusNotifierWatcher">
            <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
            </interface></node>)";
        if (!connection_)
            return false;
        if (!info_)
            info_ = g_dbus_node_info_new_for_xml(xml, nullptr);
        static const GDBusInterfaceVTable table = {
            [](GDBusConnection*, const char* sender, const char*, const char*, const char*, GVariant* parameters,
                GDBusMethodInvocation* invocation, gpointer data) {
                auto* self = static_cast<FakeStatusNotifierWatcher*>(data);
                const char* service = nullptr;
                g_variant_get(parameters, "(&s)", &service);
                self->registered.push_back({ sender, service });
                g_dbus_method_invocation_return_value(invocation, nullptr);
            },
            nullptr, nullptr, {} };
        object_ = g_dbus_connection_register_object(
            connection_, "/StatusNotifierWatcher", info_->interfaces[0], &table, this, nullptr, nullptr);
        owned_ = std::nullopt;
        name_ = g_bus_own_name_on_connection(connection_, "org.kde.StatusNotifierWatcher",
            G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
            [](GDBusConnection*, const char*, gpointer data) { static_cast<FakeStatusNotifierWatcher*>(data)->owned_ = true; },
            [](GDBusConnection*, const char*, gpointer data) { static_cast<FakeStatusNotifierWatcher*>(data)->owned_ = false; },
            this, nullptr);
        return runMainLoopUntil([&] { return owned_.has_value(); }) && *owned_;
    }

    // Gives the name up, as a host that quits.
    void stop()
    {
        if (name_)
            g_bus_unown_name(name_);
        if (object_)
            g_dbus_connection_unregister_object(connection_, object_);
        name_ = 0;
        object_ = 0;
    }

    struct Registration {
        std::string sender;
        std::string service;
    };
    std::vector<Registration> registered;

    // Calls a method of another bus name and waits for the answer; none
    // (with the error's message in `lastError`) when it failed.
    GVariant* call(const std::string& destination, const char* path, const char* interface, const char* method,
        GVariant* parameters)
    {
        struct Outcome {
            bool done = false;
            GVariant* reply = nullptr;
            std::string error;
        } outcome;
        g_dbus_connection_call(connection_, destination.c_str(), path, interface, method, parameters, nullptr,
            G_DBUS_CALL_FLAGS_NONE, 60000, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* outcome = static_cast<Outcome*>(data);
                GError* error = nullptr;
                outcome->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
                if (error)
                    outcome->error = error->message;
                g_clear_error(&error);
                outcome->done = true;
            },
            &outcome);
        EXPECT_TRUE(runMainLoopUntil([&] { return outcome.done; })) << method;
        lastError = outcome.error;
        return outcome.reply;
    }
    std::string lastError;

    // Whether a name has an owner on the bus now.
    bool hasOwner(const std::string& name)
    {
        GVariant* reply = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
            g_variant_new("(s)", name.c_str()));
        bool owned = false;
        if (reply) {
            g_variant_get(reply, "(b)", &owned);
            g_variant_unref(reply);
        }
        return owned;
    }

private:
    GDBusConnection* connection_ = nullptr;
    GDBusNodeInfo* info_ = nullptr;
    guint object_ = 0;
    guint name_ = 0;
    std::optional<bool> owned_;
};

} // namespace tavro::testing
