// The desktop's colour-scheme preference. Desktops that run the settings portal
// (GNOME, KDE, and others through xdg-desktop-portal) publish it as
// org.freedesktop.appearance color-scheme: 0 no preference, 1 dark, 2 light.
// Without a portal, or with no preference, GTK's own settings decide: an
// application asked to prefer a dark theme, or a theme named "...-dark".
#include "color_scheme.h"

#include <optional>

#include <ascii/ascii.h>

#include "backend.h"

namespace shell {

namespace {

constexpr char const* portal_name = "org.freedesktop.portal.Desktop";
constexpr char const* portal_path = "/org/freedesktop/portal/desktop";
constexpr char const* settings_interface = "org.freedesktop.portal.Settings";
constexpr char const* appearance = "org.freedesktop.appearance";
constexpr char const* color_scheme_key = "color-scheme";

// The portal's value, when it states a preference.
std::optional<Theme> portal_preference(GVariant* value)
{
    // Read answers the value in one more variant than SettingChanged sends it.
    g_autoptr(GVariant) inner = nullptr;
    while (value && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
        inner = g_variant_get_variant(value);
        value = inner;
    }
    if (!value || !g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32))
        return std::nullopt;
    switch (g_variant_get_uint32(value)) {
    case 1:
        return Theme::Dark;
    case 2:
        return Theme::Light;
    default:
        return std::nullopt;
    }
}

Theme gtk_preference(GtkSettings* settings)
{
    gboolean prefer_dark = FALSE;
    g_autofree gchar* theme_name = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme_name, nullptr);
    std::string_view name = theme_name ? theme_name : "";
    bool dark_theme = name.size() >= 5 && ascii::equals_ignoring_case(name.substr(name.size() - 5), "-dark");
    return prefer_dark || dark_theme ? Theme::Dark : Theme::Light;
}

}

class ColorSchemeWatch {
public:
    explicit ColorSchemeWatch(AppCore& core)
        : core_(core)
        , settings_(gtk_settings_get_default())
    {
        if (settings_) {
            for (auto const* property : { "notify::gtk-application-prefer-dark-theme", "notify::gtk-theme-name" })
                g_signal_connect(settings_, property, G_CALLBACK(on_gtk_setting), this);
        }
        connection_ = GObjectPtr<GDBusConnection>(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
        if (!connection_)
            return;
        subscription_ = g_dbus_connection_signal_subscribe(connection_.get(), portal_name, settings_interface,
            "SettingChanged", portal_path, appearance, G_DBUS_SIGNAL_FLAGS_NONE, on_setting_changed, this, nullptr);
        // Asked without waiting: a portal that starts slowly never holds up the window.
        cancellable_ = GObjectPtr<GCancellable>(g_cancellable_new());
        g_dbus_connection_call(connection_.get(), portal_name, portal_path, settings_interface, "Read",
            g_variant_new("(ss)", appearance, color_scheme_key), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1,
            cancellable_.get(), on_read, this);
        current_ = theme();
    }

    ~ColorSchemeWatch()
    {
        if (cancellable_)
            g_cancellable_cancel(cancellable_.get());
        if (subscription_)
            g_dbus_connection_signal_unsubscribe(connection_.get(), subscription_);
        if (settings_)
            g_signal_handlers_disconnect_by_data(settings_, this);
    }

    Theme theme() const
    {
        if (portal_)
            return *portal_;
        return settings_ ? gtk_preference(settings_) : Theme::Light;
    }

private:
    // Reports the theme when an input changed it.
    void update()
    {
        auto now = theme();
        if (now == current_)
            return;
        current_ = now;
        core_.theme_changed(now);
    }

    static void on_gtk_setting(GObject*, GParamSpec*, gpointer data) { static_cast<ColorSchemeWatch*>(data)->update(); }

    static void on_read(GObject* source, GAsyncResult* result, gpointer data)
    {
        g_autoptr(GError) error = nullptr;
        g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        // Cancelled when the watch is gone; no portal, or none that knows the key: GTK decides.
        if (!reply)
            return;
        auto& watch = *static_cast<ColorSchemeWatch*>(data);
        g_autoptr(GVariant) value = g_variant_get_child_value(reply, 0);
        watch.portal_ = portal_preference(value);
        watch.update();
    }

    static void on_setting_changed(
        GDBusConnection*, gchar const*, gchar const*, gchar const*, gchar const*, GVariant* parameters, gpointer data)
    {
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)")))
            return;
        char const* name_space = nullptr;
        char const* key = nullptr;
        g_autoptr(GVariant) value = nullptr;
        g_variant_get(parameters, "(&s&sv)", &name_space, &key, &value);
        if (std::string_view(name_space) != appearance || std::string_view(key) != color_scheme_key)
            return;
        auto& watch = *static_cast<ColorSchemeWatch*>(data);
        watch.portal_ = portal_preference(value);
        watch.update();
    }

    AppCore& core_;
    GtkSettings* settings_;  // GTK's own, for the life of the display
    GObjectPtr<GDBusConnection> connection_;
    GObjectPtr<GCancellable> cancellable_;
    guint subscription_ = 0;
    std::optional<Theme> portal_;  // the portal's stated preference
    Theme current_ = Theme::Light;
};

std::unique_ptr<ColorSchemeWatch, void (*)(ColorSchemeWatch*)> watch_color_scheme(AppCore& core)
{
    return { new ColorSchemeWatch(core), [](ColorSchemeWatch* watch) { delete watch; } };
}

Theme current_theme(ColorSchemeWatch const& watch) { return watch.theme(); }

}
