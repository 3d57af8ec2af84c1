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
#include "download_reservation.h"

namespace shell {

namespace {

// What a download carries from deciding its destination to its end.
struct DownloadState {
    std::optional<std::filesystem::path> reserved;
    std::optional<std::string> failure;  // why it was refused before it began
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
gboolean on_decide_destination(WebKitDownload* download, gchar const* suggested, gpointer)
{
    // Downloads the application starts itself have no web view.
    auto* web_view = webkit_download_get_web_view(download);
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

void on_failed(WebKitDownload* download, GError* error, gpointer)
{
    auto& state = state_of(download);
    state.failed = true;
    if (state.reserved)
        remove_reserved_file(*state.reserved);
    char const* reason = error && error->message ? error->message : "unknown error";
    write_diagnostic_line("[shell] download failed: ", state.failure ? *state.failure : reason);
}

void on_finished(WebKitDownload* download, gpointer)
{
    auto const& state = state_of(download);
    if (!state.failed && state.reserved)
        write_diagnostic_line("[shell] download saved: ", state.reserved->string());
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer)
{
    g_object_set_data_full(G_OBJECT(download), "shell-download", new DownloadState {},
        [](gpointer state) { delete static_cast<DownloadState*>(state); });
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);
}

}

void save_downloads_in_download_folder(WebKitWebContext* context)
{
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

void note_navigation_for_downloads(WebKitWebView* web_view, WebKitNavigationAction* action)
{
    char const* url = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    note_navigation(gate_of(web_view), url ? url : "", webkit_navigation_action_is_user_gesture(action));
}

void forget_navigations_for_downloads(WebKitWebView* web_view) { forget_navigations(gate_of(web_view)); }

}
