/*
 * Publishes an unread count on a D-Bus connection, both pushed and on request. Publishing
 * registers the object and hands it out only if that worked. After that, a changed count is stored
 * and broadcast as Update, and a Query call is answered from the same stored count through the
 * same property builder, so the two cannot disagree. The bus holds a raw pointer to the entry
 * until its destructor unregisters it.
 */
#include "launcher_entry.h"

#include <cstdint>

namespace shell {

namespace {

constexpr char const* interface_name = "com.canonical.Unity.LauncherEntry";

// The argument types here must match the "(s@a{sv})" tuples built for the Query reply and the
// Update signal.
constexpr char const* introspection = R"(<node>
  <interface name='com.canonical.Unity.LauncherEntry'>
    <method name='Query'>
      <arg type='s' name='app_uri' direction='out'/>
      <arg type='a{sv}' name='properties' direction='out'/>
    </method>
    <signal name='Update'>
      <arg type='s' name='app_uri'/>
      <arg type='a{sv}' name='properties'/>
    </signal>
  </interface>
</node>)";

}

// The path is computed from app_uri_, so that member must stay declared before path_. The same URI
// hashes to the same path on each run.
LauncherEntry::LauncherEntry(GDBusConnection* connection, std::string app_uri)
    : connection_(GObjectPtr<GDBusConnection>(G_DBUS_CONNECTION(g_object_ref(connection))))
    , app_uri_(std::move(app_uri))
    // Where the launcher library puts an application's entry; docks take any
    // object's signal, so the path only has to be the application's own.
    , path_("/com/canonical/unity/launcherentry/" + std::to_string(g_str_hash(app_uri_.c_str())))
{
}

base::Result<std::unique_ptr<LauncherEntry>> LauncherEntry::publish(
    GDBusConnection* connection, std::string desktop_file_id)
{
    std::unique_ptr<LauncherEntry> entry(new LauncherEntry(connection, "application://" + desktop_file_id));
    g_autoptr(GError) error = nullptr;
    g_autoptr(GDBusNodeInfo) node = g_dbus_node_info_new_for_xml(introspection, &error);
    if (!node)
        return base::fail(std::string("the launcher entry's interface: ") + error->message);
    static GDBusInterfaceVTable const vtable { on_method_call, nullptr, nullptr, {} };
    // The entry's address goes to GDBus as handler data, so the entry must stay at that address
    // while registered; the unique_ptr moves without moving it.
    entry->registration_ = g_dbus_connection_register_object(
        connection, entry->path_.c_str(), node->interfaces[0], &vtable, entry.get(), nullptr, &error);
    // Zero means failure. The entry is then destroyed here, and its destructor sees the zero and
    // unregisters nothing.
    if (!entry->registration_)
        return base::fail(std::string("the launcher entry cannot go on the session bus: ") + error->message);
    return entry;
}

LauncherEntry::~LauncherEntry()
{
    if (registration_)
        g_dbus_connection_unregister_object(connection_.get(), registration_);
}

// Returns a floating reference, which the "@a{sv}" in the callers' g_variant_new takes over, so
// callers must not release it.
GVariant* LauncherEntry::properties() const
{
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&builder, "{sv}", "count", g_variant_new_int64(static_cast<std::int64_t>(count_)));
    g_variant_builder_add(&builder, "{sv}", "count-visible", g_variant_new_boolean(count_ != 0));
    return g_variant_builder_end(&builder);
}

void LauncherEntry::on_method_call(GDBusConnection*, char const*, char const*, char const*, char const* method,
    GVariant*, GDBusMethodInvocation* invocation, gpointer data)
{
    auto const& entry = *static_cast<LauncherEntry*>(data);
    // Both branches must answer the invocation exactly once, since answering also gives up its
    // reference.
    if (g_strcmp0(method, "Query") != 0) {
        g_dbus_method_invocation_return_error(
            invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "no method %s", method);
        return;
    }
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(s@a{sv})", entry.app_uri_.c_str(), entry.properties()));
}

void LauncherEntry::set_count(std::size_t count)
{
    if (count == count_)
        return;
    // Stored before the signal because properties() reads it. Going from 0 to 3 sends count 3,
    // visible; 3 again sends nothing; 0 sends count 0, hidden.
    count_ = count;
    // Broadcast: docks listen for the signal, whoever sends it.
    g_dbus_connection_emit_signal(connection_.get(), nullptr, path_.c_str(), interface_name, "Update",
        g_variant_new("(s@a{sv})", app_uri_.c_str(), properties()), nullptr);
}

}
