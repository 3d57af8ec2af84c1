/*
 * Tells the user how a download ended, through the application's notifications. Clicking a
 * finished one, or its button, asks the desktop's file manager over D-Bus to show the file, and
 * when that cannot be done the folder is opened instead.
 */
#include "download_notifications.h"

#include <memory>
#include <utility>

#include <gio/gio.h>

#include <base/result.h>
#include <shell/notification.h>

namespace shell {

namespace {

// The launch is not waited for and its outcome is ignored; a path that gives no URI opens nothing.
void open_folder(std::filesystem::path const& folder)
{
    g_autofree gchar* uri = g_filename_to_uri(folder.c_str(), nullptr, nullptr);
    if (!uri)
        return;
    g_app_info_launch_default_for_uri_async(uri, nullptr, nullptr, nullptr, nullptr);
}

void on_shown(GObject* bus, GAsyncResult* result, gpointer data)
{
    // Takes back the path that show_in_folder allocated, so it is freed on success and failure
    // alike.
    std::unique_ptr<std::filesystem::path> file(static_cast<std::filesystem::path*>(data));
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    // No reply means the call failed, for example because no file manager offers the service or
    // the time ran out.
    if (!reply)
        open_folder(file->parent_path());
}

void show(AppHandle const& app, Notification notification)
{
    base::ignore_failure(show_notification(app, std::move(notification)),
        "the download's line on standard error says the same, and the file is where it says");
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
    // The call returns at once and waits up to 5000 ms for its reply. The path is copied to the
    // heap because `file` may be gone by the time on_shown runs.
    g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE,
        5000, nullptr, on_shown, new std::filesystem::path(file));
}

void notify_download_saved(AppHandle const& app, std::filesystem::path const& file)
{
    // Captures the path by value, since the click comes after this function has returned.
    auto reveal = [file] { show_in_folder(file); };
    show(app,
        Notification {
            .title = "Download finished",
            .body = file.filename().string(),
            .on_click = reveal,
            .buttons = { NotificationButton { .label = "Show in Folder", .on_click = reveal } },
            .window = {},
            .unread = false,
            .on_withdrawn = {},
        });
}

void notify_download_failed(AppHandle const& app, std::string const& name, std::string const& reason)
{
    // The name "a.pdf" with the reason "disk full" gives "a.pdf: disk full"; without a name the
    // reason stands alone.
    show(app,
        Notification {
            .title = "Download failed",
            .body = name.empty() ? reason : name + ": " + reason,
            .on_click = {},
            .buttons = {},
            .window = {},
            .unread = false,
            .on_withdrawn = {},
        });
}

}
