// The status-area host's side of the tray tests: a watcher of its own on the
// session bus that records the items registering with it, and calls to them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gio/gio.h>
#include <gtest/gtest.h>

namespace status_watcher {

using namespace std::chrono_literals;

struct VariantUnref {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using ConnectionPtr = std::unique_ptr<GDBusConnection, ObjectUnref>;

inline ConnectionPtr private_session_bus()
{
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    EXPECT_TRUE(address);
    GDBusConnection* connection = address ? g_dbus_connection_new_for_address_sync(address,
                                                GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                                                    | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                nullptr, nullptr, nullptr)
                                          : nullptr;
    g_free(address);
    EXPECT_TRUE(connection);
    return ConnectionPtr(connection);
}

// A method call's answer, or the D-Bus error it got.
struct Reply {
    VariantPtr value;
    std::string error;  // the D-Bus error name
};

inline Reply call(GDBusConnection* connection, std::string const& name, char const* path, char const* interface,
    char const* method, GVariant* parameters = nullptr)
{
    GError* error = nullptr;
    GVariant* value = g_dbus_connection_call_sync(connection, name.c_str(), path, interface, method, parameters,
        nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
    Reply reply;
    reply.value.reset(value);
    if (error) {
        gchar* remote = g_dbus_error_get_remote_error(error);
        reply.error = remote ? remote : error->message;
        g_free(remote);
        g_error_free(error);
    }
    return reply;
}

// The status-area host's side: owns the watcher's name on a connection of its
// own and records each item that registers.
class Watcher {
public:
    // `allow_replacement`: a later watcher may take the name over;
    // `replace`: this one takes it from the current owner.
    explicit Watcher(bool allow_replacement = false, bool replace = false)
        : connection_(private_session_bus())
    {
        static char const* xml =
            "<node><interface name='org.kde.StatusNotifierWatcher'>"
            "<method name='RegisterStatusNotifierItem'><arg name='service' type='s' direction='in'/></method>"
            "</interface></node>";
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, nullptr);
        static GDBusInterfaceVTable const vtable { on_call, nullptr, nullptr, {} };
        registration_ = g_dbus_connection_register_object(
            connection_.get(), "/StatusNotifierWatcher", node->interfaces[0], &vtable, this, nullptr, nullptr);
        g_dbus_node_info_unref(node);
        EXPECT_NE(registration_, 0u);
        guint32 flags = (allow_replacement ? 1 : 0) | (replace ? 2 : 0) | 4;
        auto owned = call(connection_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", "org.kde.StatusNotifierWatcher", flags));
        guint32 answer = 0;
        if (owned.value)
            g_variant_get(owned.value.get(), "(u)", &answer);
        EXPECT_EQ(answer, 1u) << "the test could not become the watcher: " << owned.error;
    }
    ~Watcher()
    {
        g_dbus_connection_unregister_object(connection_.get(), registration_);
        // Closing the connection gives up the name, as a panel that quits does.
        g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
    }

    // The service names items registered with, once `count` have arrived.
    std::vector<std::string> wait_for_items(std::size_t count)
    {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 20s, [&] { return items_.size() >= count; });
        return items_;
    }

    // A connection of the host's own for calling the item.
    GDBusConnection* connection() const { return connection_.get(); }

private:
    static void on_call(GDBusConnection*, gchar const*, gchar const*, gchar const*, gchar const*, GVariant* parameters,
        GDBusMethodInvocation* invocation, gpointer data)
    {
        auto& self = *static_cast<Watcher*>(data);
        gchar const* service;
        g_variant_get(parameters, "(&s)", &service);
        {
            std::scoped_lock lock(self.mutex_);
            self.items_.emplace_back(service);
        }
        self.changed_.notify_all();
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    ConnectionPtr connection_;
    guint registration_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> items_;
};

inline VariantPtr property(GVariant* all, char const* name)
{
    GVariant* dictionary = g_variant_get_child_value(all, 0);
    GVariant* value = g_variant_lookup_value(dictionary, name, nullptr);
    g_variant_unref(dictionary);
    return VariantPtr(value);
}

inline std::string string_property(GVariant* all, char const* name)
{
    auto value = property(all, name);
    return value
            && (g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING)
                || g_variant_is_of_type(value.get(), G_VARIANT_TYPE_OBJECT_PATH))
        ? g_variant_get_string(value.get(), nullptr)
        : "(missing)";
}

inline std::string printed(GVariant* value)
{
    if (!value)
        return "(none)";
    gchar* text = g_variant_print(value, FALSE);
    std::string result = text;
    g_free(text);
    return result;
}

}
