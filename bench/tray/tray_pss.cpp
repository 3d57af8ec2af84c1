// What a tray icon adds to the process's proportional set size (PSS): the
// process, a GTK application on the session bus like the app, reads its PSS,
// creates a tray icon with a 32 by 32 image and a four-entry menu, lets a
// status-area host (played by the program on a connection of its own) register
// it and read its properties and menu, and reads its PSS again.
//
// Prints "tray_pss_kb=<after - before>". Run it through measure.sh.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <utility>

#include <gio/gio.h>

#include <shell/app.h>
#include <shell/gtk/gtk_backend.h>

using namespace std::chrono_literals;

namespace {

// This process's PSS in kilobytes, or -1 when the file has no such line. The colon in the prefix
// keeps out longer keys such as "Pss_Anon:", and stol skips the padding and stops at the unit, so
// "Pss:   1234 kB" gives 1234.
long pss_kb()
{
    std::ifstream rollup("/proc/self/smaps_rollup");
    std::string line;
    while (std::getline(rollup, line)) {
        if (line.starts_with("Pss:"))
            return std::stol(line.substr(4));
    }
    return -1;
}

// The host's side: owns the watcher's name and keeps the name of the item that registers.
struct Host {
    GDBusConnection* connection = nullptr;
    guint registration = 0;
    // Carries the registered name from on_call, on the main loop, to the spawned thread in main
    // that waits for it.
    std::promise<std::string> item;
    bool registered = false;

    Host()
    {
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        connection = g_dbus_connection_new_for_address_sync(address,
            GDBusConnectionFlags(
                G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        g_free(address);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
            "<node><interface name='org.kde.StatusNotifierWatcher'>"
            "<method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>"
            "</interface></node>",
            nullptr);
        static GDBusInterfaceVTable const vtable { on_call, nullptr, nullptr, {} };
        registration = g_dbus_connection_register_object(
            connection, "/StatusNotifierWatcher", node->interfaces[0], &vtable, this, nullptr, nullptr);
        g_dbus_node_info_unref(node);
        GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u), nullptr,
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (reply)
            g_variant_unref(reply);
    }
    ~Host()
    {
        g_dbus_connection_unregister_object(connection, registration);
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_object_unref(connection);
    }

    // Answers the one method the interface declares, so the method name needs no check.
    static void on_call(GDBusConnection*, gchar const*, gchar const*, gchar const*, gchar const*, GVariant* parameters,
        GDBusMethodInvocation* invocation, gpointer data)
    {
        gchar const* service;
        // "&s" borrows the string from `parameters`; set_value then copies it into the promise's
        // std::string.
        g_variant_get(parameters, "(&s)", &service);
        auto& host = *static_cast<Host*>(data);
        // A promise takes a value only once and throws on a second, so a repeated registration is
        // answered but its name is dropped.
        if (!std::exchange(host.registered, true))
            host.item.set_value(service);
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    // What a panel reads to draw the icon and its menu.
    void read_item(std::string const& name)
    {
        GVariant* properties = g_dbus_connection_call_sync(connection, name.c_str(), "/StatusNotifierItem",
            "org.freedesktop.DBus.Properties", "GetAll", g_variant_new("(s)", "org.kde.StatusNotifierItem"), nullptr,
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        GVariant* layout = g_dbus_connection_call_sync(connection, name.c_str(), "/MenuBar", "com.canonical.dbusmenu",
            "GetLayout", g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)), nullptr,
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (properties)
            g_variant_unref(properties);
        if (layout)
            g_variant_unref(layout);
    }
};

shell::TrayConfig tray_config()
{
    shell::TrayConfig config;
    std::vector<std::uint8_t> rgba(32 * 32 * 4, 0);
    for (std::size_t pixel = 0; pixel < 32 * 32; pixel += 3)
        std::fill_n(rgba.begin() + static_cast<std::ptrdiff_t>(pixel * 4), 4, 255);
    config.icon = shell::Image(std::move(rgba), 32, 32);
    config.icon_is_template = true;
    config.menu = shell::make_menu({
                                       shell::menu_item("open", "Open Tandrel", true).value(),
                                       shell::menu_item("check_update", "Check for Updates...", true).value(),
                                       shell::menu_separator(),
                                       shell::menu_item("quit", "Quit Tandrel", true).value(),
                                   })
                      .value();
    config.menu_on_left_click = false;
    config.on_tray_event = [](shell::AppHandle const&, shell::TrayEvent const&) { };
    config.on_menu_event = [](shell::AppHandle const&, shell::MenuEvent const&) { };
    return config;
}

}

int main()
{
    auto backend = shell::make_gtk_backend();
    if (!backend) {
        std::fprintf(stderr, "%s\n", backend.error().message.c_str());
        return 1;
    }
    shell::Context context;
    context.config.identifier = "com.tandrel.desktop.bench";
    context.config.product_name = "Tandrel";
    Host host;
    long difference = 0;
    bool created = false;
    auto app =
        shell::Builder(std::move(*backend))
            .setup([&](shell::AppHandle const& app) -> base::Result<> {
                app.spawn([&, app] {
                    // Start-up's own allocations settle first.
                    std::this_thread::sleep_for(1s);
                    long before = pss_kb();
                    std::promise<bool> done;
                    if (!app.run_on_main_thread([&] { done.set_value(app.create_tray(tray_config()).has_value()); }))
                        done.set_value(false);
                    created = done.get_future().get();
                    auto item = host.item.get_future();
                    if (created && item.wait_for(20s) == std::future_status::ready)
                        host.read_item(item.get());
                    std::this_thread::sleep_for(1s);
                    difference = pss_kb() - before;
                    app.exit(created ? 0 : 1);
                });
                return {};
            })
            .build(std::move(context));
    if (!app) {
        std::fprintf(stderr, "%s\n", app.error().message.c_str());
        return 1;
    }
    int status = (*app)->run();
    if (status == 0)
        std::printf("tray_pss_kb=%ld\n", difference);
    return status;
}
