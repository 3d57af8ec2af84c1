// Notifications through GIO's GNotification on the GApplication: GIO sends
// them to the desktop's notification portal where the application runs
// sandboxed, to GNOME's org.gtk.Notifications where that runs, and to
// org.freedesktop.Notifications otherwise. The application's id names its
// desktop file, so the desktop's per-application settings and its "do not
// disturb" apply. Clicks come back as the application's action
// "notification-action".
#include <filesystem>
#include <string>

#include <shell/diagnostics.h>
#include <shell/notification_text.h>

#include "backend.h"
#include "launcher_entry.h"
#include "native_window.h"

namespace shell {

namespace {

constexpr char const* action_name = "notification-action";

std::string notification_key(NotificationId id) { return "notification-" + std::to_string(id); }

// Whether the server GIO sends to reads the body as markup, as
// org.freedesktop.Notifications servers do; GNOME's org.gtk.Notifications and
// the portal show it as plain text. GIO makes its choice once, from the
// first notification on, and so does this, the same way: the backend that
// GNOTIFICATION_BACKEND names; the portal in a sandbox or with
// GTK_USE_PORTAL=1; GNOME's when org.gtk.Notifications has an owner; else
// freedesktop's.
bool server_reads_markup(GDBusConnection* connection)
{
    if (char const* chosen = g_getenv("GNOTIFICATION_BACKEND"))
        return g_strcmp0(chosen, "freedesktop") == 0;
    std::error_code ignored;
    if (std::filesystem::exists("/.flatpak-info", ignored) || g_strcmp0(g_getenv("GTK_USE_PORTAL"), "1") == 0)
        return false;
    if (!connection)
        return true;
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
        "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", "org.gtk.Notifications"), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    gboolean gnome = FALSE;
    if (reply)
        g_variant_get(reply, "(b)", &gnome);
    return !gnome;
}

}

void GtkBackend::add_notification_action()
{
    // (id, 0) is a click on the notification itself, (id, n) one on its button n.
    auto activated = +[](GSimpleAction*, GVariant* target, gpointer data) {
        auto& backend = *static_cast<GtkBackend*>(data);
        guint64 id = 0;
        guint32 button = 0;
        g_variant_get(target, "(tu)", &id, &button);
        if (backend.core_)
            backend.core_->notification_clicked(
                id, button == 0 ? std::nullopt : std::optional<std::size_t>(button - 1));
    };
    GActionEntry const entries[] = { { action_name, activated, "(tu)", nullptr, nullptr, {} } };
    g_action_map_add_action_entries(G_ACTION_MAP(application_.get()), entries, G_N_ELEMENTS(entries), this);
}

base::Result<> GtkBackend::show_notification(NotificationId id, Notification const& shown)
{
    auto* application = G_APPLICATION(application_.get());
    if (!application || !g_application_get_is_registered(application))
        return base::fail("notifications need the application's name on the session bus");
    if (!body_is_markup_)
        body_is_markup_ = server_reads_markup(g_application_get_dbus_connection(application));

    GObjectPtr<GNotification> notification(g_notification_new(shown.title.c_str()));
    auto body = *body_is_markup_ ? escape_notification_markup(shown.body) : shown.body;
    if (!body.empty())
        g_notification_set_body(notification.get(), body.c_str());
    // The application's own icon, by the name its desktop file gives it.
    GObjectPtr<GIcon> icon(g_themed_icon_new(core_->context().config.identifier.c_str()));
    g_notification_set_icon(notification.get(), icon.get());
    auto action = std::string("app.") + action_name;
    if (shown.on_click)
        g_notification_set_default_action_and_target(
            notification.get(), action.c_str(), "(tu)", guint64 { id }, guint32 { 0 });
    for (std::size_t i = 0; i < shown.buttons.size(); ++i) {
        g_notification_add_button_with_target(notification.get(), shown.buttons[i].label.c_str(), action.c_str(),
            "(tu)", guint64 { id }, static_cast<guint32>(i + 1));
    }
    // One sent under the key of one already shown replaces it.
    g_application_send_notification(application, notification_key(id).c_str(), notification.get());
    return {};
}

void GtkBackend::withdraw_notification(NotificationId id)
{
    if (auto* application = G_APPLICATION(application_.get());
        application && g_application_get_is_registered(application))
        g_application_withdraw_notification(application, notification_key(id).c_str());
}

void GtkBackend::show_unread_count(std::size_t count)
{
    if (!launcher_entry_) {
        auto* application = G_APPLICATION(application_.get());
        auto* connection = application ? g_application_get_dbus_connection(application) : nullptr;
        if (!connection)
            return;
        auto entry = LauncherEntry::publish(connection, core_->context().config.identifier + ".desktop");
        if (!entry) {
            write_diagnostic_line("[shell] the unread count is not shown: ", entry.error().message);
            return;
        }
        launcher_entry_ = std::move(*entry);
    }
    launcher_entry_->set_count(count);
}

void GtkBackend::set_needs_attention(WindowRecord& window, bool needs)
{
    // An X11 window's urgency hint: task bars and window lists flash it. GTK
    // has no counterpart on Wayland.
    gtk_window_set_urgency_hint(static_cast<GtkNativeWindow&>(*window.native).gtk_window, needs);
}

}
