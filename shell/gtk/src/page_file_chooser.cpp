// A page's <input type=file>: WebKit's request goes to the desktop's chooser
// (file_chooser.h) with the input's media types and its multiple flag, in the
// folder of the window's last choice. A cancelled choice picks no file.
#include <memory>

#include "file_chooser.h"
#include "native_window.h"
#include "page_files.h"

namespace shell {

namespace {

gboolean on_run_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer data)
{
    auto& native = *static_cast<GtkNativeWindow*>(data);
    std::vector<std::string> media_types;
    for (auto const* const* type = webkit_file_chooser_request_get_mime_types(request); type && *type; ++type)
        media_types.emplace_back(*type);
    bool multiple = webkit_file_chooser_request_get_select_multiple(request);
    FileChoice choice {
        .mode = FileChoice::Mode::Open,
        .title = multiple ? "Open Files" : "Open File",
        .multiple = multiple,
        .filters = filters_for_media_types(media_types),
        .folder = native.last_chosen_folder,
        .suggested_name = {},
        .parent = native.gtk_window,
    };
    // The request and the window's record may end before the choice: the
    // request is held, the record is found again through its window.
    GObjectPtr<WebKitFileChooserRequest> held(WEBKIT_FILE_CHOOSER_REQUEST(g_object_ref(request)));
    std::weak_ptr<WindowRecord> window = native.window;
    choose_files(std::move(choice),
        [held = std::make_shared<GObjectPtr<WebKitFileChooserRequest>>(std::move(held)), window](auto paths) {
            auto* request = held->get();
            if (!paths || paths->empty()) {
                webkit_file_chooser_request_cancel(request);
                return;
            }
            if (auto record = window.lock(); record && record->native && !record->destroyed)
                static_cast<GtkNativeWindow&>(*record->native).last_chosen_folder = paths->front().parent_path();
            std::vector<char const*> files;
            for (auto const& path : *paths)
                files.push_back(path.c_str());
            files.push_back(nullptr);
            webkit_file_chooser_request_select_files(request, files.data());
        });
    return TRUE;
}

}

void attach_file_chooser(GtkNativeWindow& native)
{
    g_signal_connect(native.web_view, "run-file-chooser", G_CALLBACK(on_run_file_chooser), &native);
}

}
