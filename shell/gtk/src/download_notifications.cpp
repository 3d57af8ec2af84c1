#include "download_notifications.h"

#include <memory>
#include <string>

#include <shell/internal/gobject_ptr.h>

namespace shell {

namespace {

// Notification servers read the body as markup.
std::string plain_text(std::string const& text)
{
    g_autofree gchar* escaped = g_markup_escape_text(text.c_str(), -1);
    return escaped;
}

// Each download's notification has an id of its own.
std::string next_notification_id()
{
    static unsigned downloads = 0;
    return "download-" + std::to_string(++downloads);
}

void open_folder(std::filesystem::path const& folder)
{
    g_autofree gchar* uri = g_filename_to_uri(folder.c_str(), nullptr, nullptr);
    if (!uri)
        return;
    g_app_info_launch_default_for_uri_async(uri, nullptr, nullptr, nullptr, nullptr);
}

void on_shown(GObject* bus, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<std::filesystem::path> file(static_cast<std::filesystem::path*>(data));
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    if (!reply)
        open_folder(file->parent_path());
}

void show_in_folder_action(GSimpleAction*, GVariant* path, gpointer)
{
    show_in_folder(g_variant_get_string(path, nullptr));
}

}

void show_in_folder(std::filesystem::path const& file)
{
    g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    g_autofree gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
    if (!bus || !uri) {
        open_folder(file.parent_path());
        return;
    }
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&uris, "s", uri);
    g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE,
        5000, nullptr, on_shown, new std::filesystem::path(file));
}

void add_download_actions(GApplication* application)
{
    GActionEntry const entries[] = {
        { "show-in-folder", show_in_folder_action, "s", nullptr, nullptr, {} },
    };
    g_action_map_add_action_entries(G_ACTION_MAP(application), entries, G_N_ELEMENTS(entries), nullptr);
}

void notify_download_saved(GApplication* application, std::filesystem::path const& file)
{
    if (!application)
        return;
    GObjectPtr<GNotification> notification(g_notification_new("Download finished"));
    auto name = file.filename().string();
    g_notification_set_body(notification.get(), plain_text(name).c_str());
    g_notification_add_button_with_target(
        notification.get(), "Show in Folder", "app.show-in-folder", "s", file.c_str());
    g_notification_set_default_action_and_target(notification.get(), "app.show-in-folder", "s", file.c_str());
    g_application_send_notification(application, next_notification_id().c_str(), notification.get());
}

void notify_download_failed(GApplication* application, std::string const& name, std::string const& reason)
{
    if (!application)
        return;
    GObjectPtr<GNotification> notification(g_notification_new("Download failed"));
    auto body = name.empty() ? reason : name + ": " + reason;
    g_notification_set_body(notification.get(), plain_text(body).c_str());
    g_application_send_notification(application, next_notification_id().c_str(), notification.get());
}

}
