// Downloads go into the user's download folder (XDG's "Downloads", never the
// home folder itself), each into a file of its own that we create first, and
// each ends with one line saying where it went or why it failed. Downloads only
// come from pages and frames the navigation hooks admitted: a refused frame
// never loads, so it cannot start one. A page may start every download the
// user asks for, and one a minute of its own (see download_gate.h).
#include "downloads.h"

#include <optional>
#include <string>

#include <shell/diagnostics.h>

#include "backend.h"
#include "download_gate.h"
#include "download_names.h"
#include "download_notifications.h"
#include "download_reservation.h"
#include "save_chooser.h"

namespace shell {

namespace {

// What a download carries from deciding its destination to its end.
struct DownloadState {
    std::optional<std::filesystem::path> reserved;
    std::optional<std::filesystem::path> chosen;  // where the user chose to save it
    std::optional<std::string> failure;           // why it was refused before it began
    bool failed = false;
};

DownloadState& state_of(WebKitDownload* download)
{
    return *static_cast<DownloadState*>(g_object_get_data(G_OBJECT(download), "shell-download"));
}

// Each web view's gate, kept with the web view.
constexpr char gate_key[] = "shell-download-gate";

DownloadGate& gate_of(WebKitWebView* web_view)
{
    auto* gate = static_cast<DownloadGate*>(g_object_get_data(G_OBJECT(web_view), gate_key));
    if (!gate) {
        gate = new DownloadGate {};
        g_object_set_data_full(
            G_OBJECT(web_view), gate_key, gate, [](gpointer gate) { delete static_cast<DownloadGate*>(gate); });
    }
    return *gate;
}

std::filesystem::path current_download_folder()
{
    return download_folder(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD), g_get_home_dir());
}

// Refuses the download. Returning TRUE matters: an unhandled decision would
// let WebKit save into XDG's download folder on its own, home folder or not.
gboolean refuse(WebKitDownload* download, std::string reason)
{
    state_of(download).failure = std::move(reason);
    webkit_download_cancel(download);
    return TRUE;
}

// The name is reserved by creating the file, so no other download, file or
// link can have it. WebKit (2.50) then does not write into that file: allowed
// to overwrite it, it first swaps it for an empty file of its own, writes the
// data into "<name>.wkdownload" beside it (created new, mode 0666 less the
// umask) and renames that over it when the transfer is done; on a failure it
// deletes the file. Overwriting is allowed because the file is ours.
constexpr char ask_where_key[] = "shell-download-ask-where";

// The user chooses the place; the chooser asks before it replaces a file.
// The download waits for the choice (WebKit lets a handler set the
// destination later).
gboolean ask_for_destination(WebKitDownload* download, WebKitWebView* web_view, gchar const* suggested)
{
    auto* parent = web_view ? GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(web_view))) : nullptr;
    g_object_ref(download);
    choose_save_path(parent, current_download_folder(), safe_download_name(suggested ? suggested : ""),
        [download](std::optional<std::filesystem::path> path) {
            g_autoptr(WebKitDownload) held = download;
            g_autofree gchar* uri = path ? g_filename_to_uri(path->c_str(), nullptr, nullptr) : nullptr;
            if (!uri) {
                refuse(held, path ? "cannot name " + path->string() + " as a URI" : "no place to save it was chosen");
                return;
            }
            state_of(held).chosen = std::move(*path);
            webkit_download_set_allow_overwrite(held, TRUE);
            webkit_download_set_destination(held, uri);
        });
    return TRUE;
}

gboolean on_decide_destination(WebKitDownload* download, gchar const* suggested, gpointer)
{
    // Downloads the application starts itself have no web view.
    auto* web_view = webkit_download_get_web_view(download);
    if (g_object_get_data(G_OBJECT(download), ask_where_key))
        return ask_for_destination(download, web_view, suggested);
    char const* url = webkit_uri_request_get_uri(webkit_download_get_request(download));
    if (web_view && !admit_download(gate_of(web_view), url ? url : "", DownloadClock::now()))
        return refuse(
            download, "the page started it without a click, less than a minute after another; nothing was saved");
    auto reserved = reserve_download_file(current_download_folder(), safe_download_name(suggested ? suggested : ""));
    if (!reserved)
        return refuse(download, reserved.error().message);
    g_autofree gchar* uri = g_filename_to_uri(reserved->c_str(), nullptr, nullptr);
    if (!uri) {
        remove_reserved_file(*reserved);
        return refuse(download, "cannot name " + reserved->string() + " as a URI");
    }
    state_of(download).reserved = std::move(*reserved);
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, uri);
    return TRUE;
}

void on_failed(WebKitDownload* download, GError* error, gpointer core)
{
    auto& state = state_of(download);
    state.failed = true;
    if (state.reserved)
        remove_reserved_file(*state.reserved);
    char const* reason = error && error->message ? error->message : "unknown error";
    std::string said = state.failure ? *state.failure : reason;
    write_diagnostic_line("[shell] download failed: ", said);
    // Only a download that had its place says so on the desktop: one that a
    // page started without a click, or whose place the user did not choose,
    // never began.
    if (auto const& place = state.chosen ? state.chosen : state.reserved)
        notify_download_failed(static_cast<AppCore*>(core)->handle(), place->filename().string(), said);
}

void on_finished(WebKitDownload* download, gpointer core)
{
    auto const& state = state_of(download);
    if (state.failed)
        return;
    if (auto const& saved = state.chosen ? state.chosen : state.reserved) {
        write_diagnostic_line("[shell] download saved: ", saved->string());
        notify_download_saved(static_cast<AppCore*>(core)->handle(), *saved);
    }
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer core)
{
    g_object_set_data_full(G_OBJECT(download), "shell-download", new DownloadState {},
        [](gpointer state) { delete static_cast<DownloadState*>(state); });
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), core);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), core);
}

}

void save_downloads_in_download_folder(WebKitWebContext* context, AppCore& core)
{
    // The core outlives the web context, which the backend holds.
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), &core);
}

void ask_where_to_save(WebKitDownload* download)
{
    g_object_set_data(G_OBJECT(download), ask_where_key, GINT_TO_POINTER(1));
}

void note_navigation_for_downloads(WebKitWebView* web_view, WebKitNavigationAction* action)
{
    char const* url = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    note_navigation(gate_of(web_view), url ? url : "", webkit_navigation_action_is_user_gesture(action));
}

void forget_navigations_for_downloads(WebKitWebView* web_view) { forget_navigations(gate_of(web_view)); }

}
