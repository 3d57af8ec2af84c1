// The tray icon on Linux desktops: a StatusNotifierItem with its menu over
// dbusmenu, both on the session bus. The protocol has no template images: hosts
// draw the pixmap as it is, or a themed icon by name, which they may recolour.
#include "../backend.h"
#include "dbus_menu.h"
#include "status_notifier_item.h"

namespace shell {

namespace {

constexpr char const* menu_path = "/MenuBar";

// The item goes before the menu it names, and both before a connection of their own.
struct GtkNativeTray final : NativeTray {
    ~GtkNativeTray() override
    {
        item.reset();
        menu.reset();
        if (own_connection)
            g_dbus_connection_close(own_connection.get(), nullptr, nullptr, nullptr);
    }

    GObjectPtr<GDBusConnection> own_connection;
    std::unique_ptr<DbusMenu> menu;
    std::unique_ptr<StatusNotifierItem> item;
};

// A connection to the session bus of the tray's own: a page's tray owns its
// item name and object path there, as the application's tray does on the
// application's connection.
base::Result<GObjectPtr<GDBusConnection>> own_session_bus()
{
    g_autoptr(GError) error = nullptr;
    g_autofree gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!address)
        return base::fail(std::string("the session bus cannot be reached: ") + error->message);
    auto flags = static_cast<GDBusConnectionFlags>(
        G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(address, flags, nullptr, nullptr, &error);
    if (!connection)
        return base::fail(std::string("the session bus cannot be reached: ") + error->message);
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    return GObjectPtr<GDBusConnection>(connection);
}

// The application's own connection when it has one, else the session bus.
base::Result<GObjectPtr<GDBusConnection>> session_bus(GtkApplication* application)
{
    if (application) {
        if (auto* connection = g_application_get_dbus_connection(G_APPLICATION(application)))
            return GObjectPtr<GDBusConnection>(G_DBUS_CONNECTION(g_object_ref(connection)));
    }
    g_autoptr(GError) error = nullptr;
    GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!connection)
        return base::fail(
            std::string("the tray icon needs the session bus, which cannot be reached: ") + error->message);
    return GObjectPtr<GDBusConnection>(connection);
}

}

namespace {

StatusNotifierItemLook look_of(TrayConfig const& config, Config const& app_config)
{
    return StatusNotifierItemLook {
        .id = config.item_id.empty() ? app_config.identifier : config.item_id,
        .title = config.title.empty() ? app_config.product_name : config.title,
        .icon = config.plain_icon ? *config.plain_icon : config.icon,
        .icon_name = config.icon_name,
        .icon_theme_path = config.icon_theme_path,
        .menu_path = config.menu ? menu_path : "",
        .item_is_menu = config.menu && config.menu_on_left_click,
        .tooltip = config.tooltip.value_or(""),
        .active = config.visible,
    };
}

// The menu's choices go to the core. The tray's record owns the native part,
// and the core outlives the backend, so both outlive every call.
std::function<void(std::string const&)> menu_choices(AppCore* core, TrayRecord* record)
{
    return [core, record](std::string const& id) { core->menu_event(*record, id); };
}

}

base::Result<> GtkBackend::create_tray(std::shared_ptr<TrayRecord> const& tray)
{
    return show_tray(tray, TRY(session_bus(application_.get())), false);
}

base::Result<> GtkBackend::create_page_tray(std::shared_ptr<TrayRecord> const& tray)
{
    return show_tray(tray, TRY(own_session_bus()), true);
}

base::Result<> GtkBackend::update_tray(TrayRecord& tray)
{
    auto* native = static_cast<GtkNativeTray*>(tray.native.get());
    if (!native)
        return base::fail("the tray is gone");
    auto const& config = tray.config;
    auto* connection = native->own_connection ? native->own_connection.get() : nullptr;
    if (!config.menu) {
        native->menu.reset();
    } else if (native->menu) {
        native->menu->set_menu(*config.menu);
    } else if (connection) {
        native->menu = TRY(DbusMenu::create(connection, menu_path, *config.menu, menu_choices(core_, &tray)));
    }
    native->item->update(look_of(config, core_->context().config));
    return {};
}

base::Result<> GtkBackend::show_tray(
    std::shared_ptr<TrayRecord> const& tray, GObjectPtr<GDBusConnection> connection, bool own)
{
    auto const& config = tray->config;
    TrayRecord* record = tray.get();
    AppCore* core = core_;
    auto native = std::make_unique<GtkNativeTray>();
    if (config.menu)
        native->menu = TRY(DbusMenu::create(connection.get(), menu_path, *config.menu, menu_choices(core, record)));
    auto look = look_of(config, core_->context().config);
    StatusNotifierItemActions actions {
        .activate =
            [core, record] {
                core->tray_event(
                    *record, TrayEvent { TrayEvent::Kind::Click, TrayEvent::Button::Left, TrayEvent::ButtonState::Up });
            },
        .activation_token = [this](std::string token) { set_pending_activation_token(std::move(token)); },
    };
    native->item = TRY(StatusNotifierItem::create(connection.get(), look, std::move(actions)));
    if (own)
        native->own_connection = std::move(connection);
    tray->native = std::move(native);
    return {};
}

}
