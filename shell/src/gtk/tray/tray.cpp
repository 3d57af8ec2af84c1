// The tray icon on Linux desktops: a StatusNotifierItem with its menu over
// dbusmenu, both on the session bus. The protocol has no template images: hosts
// draw the pixmap as it is, or a themed icon by name, which they may recolour.
#include "dbus_menu.h"
#include "../backend.h"
#include "status_notifier_item.h"

namespace shell {

namespace {

constexpr char const* menu_path = "/MenuBar";

// The item goes before the menu it names.
struct GtkNativeTray final : NativeTray {
    std::unique_ptr<DbusMenu> menu;
    std::unique_ptr<StatusNotifierItem> item;
};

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
        return base::fail(std::string("the tray icon needs the session bus, which cannot be reached: ") + error->message);
    return GObjectPtr<GDBusConnection>(connection);
}

}

base::Result<> GtkBackend::create_tray(std::shared_ptr<TrayRecord> const& tray)
{
    auto connection = TRY(session_bus(application_.get()));
    auto const& config = tray->config;
    // The tray's record owns the native part, and the core outlives the
    // backend, so both outlive every call below.
    TrayRecord* record = tray.get();
    AppCore* core = core_;
    auto native = std::make_unique<GtkNativeTray>();
    if (config.menu) {
        native->menu = TRY(DbusMenu::create(
            connection.get(), menu_path, *config.menu, [core, record](std::string const& id) { core->menu_event(*record, id); }));
    }
    StatusNotifierItemLook look {
        .id = core_->context().config.identifier,
        .title = core_->context().config.product_name,
        .icon = config.plain_icon ? *config.plain_icon : config.icon,
        .icon_name = config.icon_name,
        .icon_theme_path = config.icon_theme_path,
        .menu_path = config.menu ? menu_path : "",
        .item_is_menu = config.menu && config.menu_on_left_click,
        .tooltip = config.tooltip.value_or(""),
    };
    StatusNotifierItemActions actions {
        .activate =
            [core, record] {
                core->tray_event(*record, TrayEvent { TrayEvent::Kind::Click, TrayEvent::Button::Left, TrayEvent::ButtonState::Up });
            },
        .activation_token = [this](std::string token) { set_pending_activation_token(std::move(token)); },
    };
    native->item = TRY(StatusNotifierItem::create(connection.get(), look, std::move(actions)));
    tray->native = std::move(native);
    return {};
}

}
