// Downloads go into the user's download folder (XDG's "Downloads"), each under
// a name no file there has yet, and each ends with one line saying where it went
// or why it failed. Downloads only come from pages and frames the navigation
// hooks admitted: a refused frame never loads, so it cannot start one.
#include <filesystem>
#include <set>
#include <string>

#include <shell/diagnostics.h>

#include "../download_names.h"
#include "gtk_backend.h"

namespace shell {

namespace {

// Destinations of downloads still running: two downloads of the same name at
// once must not pick the same file before either has created it.
std::set<std::string>& destinations_in_use()
{
    static std::set<std::string> destinations;
    return destinations;
}

std::filesystem::path download_folder()
{
    if (char const* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); folder && *folder)
        return folder;
    return std::filesystem::path(g_get_home_dir()) / "Downloads";
}

void release_destination(WebKitDownload* download)
{
    if (auto const* destination = static_cast<char const*>(g_object_get_data(G_OBJECT(download), "tandrel-destination")))
        destinations_in_use().erase(destination);
}

gboolean on_decide_destination(WebKitDownload* download, gchar const* suggested, gpointer)
{
    auto folder = download_folder();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    auto path = unique_download_path(folder, safe_download_name(suggested ? suggested : ""), [](std::filesystem::path const& candidate) {
        std::error_code ignored;
        return std::filesystem::exists(std::filesystem::symlink_status(candidate, ignored)) || destinations_in_use().contains(candidate.string());
    });
    g_autofree gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (!uri)
        return FALSE;
    destinations_in_use().insert(path.string());
    g_object_set_data_full(G_OBJECT(download), "tandrel-destination", g_strdup(path.c_str()), g_free);
    webkit_download_set_allow_overwrite(download, FALSE);
    webkit_download_set_destination(download, uri);
    return TRUE;
}

void on_finished(WebKitDownload* download, gpointer)
{
    if (auto const* destination = static_cast<char const*>(g_object_get_data(G_OBJECT(download), "tandrel-destination"))) {
        if (!g_object_get_data(G_OBJECT(download), "tandrel-failed"))
            write_diagnostic_line("[shell] download saved: ", destination);
    }
    release_destination(download);
}

void on_failed(WebKitDownload* download, GError* error, gpointer)
{
    g_object_set_data(G_OBJECT(download), "tandrel-failed", GINT_TO_POINTER(1));
    write_diagnostic_line("[shell] download failed: ", error && error->message ? error->message : "unknown error");
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer)
{
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);
}

}

void save_downloads_in_download_folder(WebKitWebContext* context)
{
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}
