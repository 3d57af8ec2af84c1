#include "save_chooser.h"

#include <shell/internal/gobject_ptr.h>

namespace shell {

namespace {

struct Request {
    GObjectPtr<GtkFileChooserNative> chooser;
    std::function<void(std::optional<std::filesystem::path>)> chosen;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data)
{
    std::unique_ptr<Request> request(static_cast<Request*>(data));
    g_signal_handlers_disconnect_by_data(dialog, data);
    std::optional<std::filesystem::path> path;
    if (response == GTK_RESPONSE_ACCEPT) {
        g_autofree gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
        if (file)
            path = file;
    }
    gtk_native_dialog_destroy(dialog);
    request->chosen(std::move(path));
}

}

void choose_save_path(GtkWindow* parent, std::filesystem::path const& folder, std::string const& suggested_name,
    std::function<void(std::optional<std::filesystem::path>)> chosen)
{
    auto request = std::make_unique<Request>();
    request->chooser = GObjectPtr<GtkFileChooserNative>(
        gtk_file_chooser_native_new("Save File", parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel"));
    auto* chooser = GTK_FILE_CHOOSER(request->chooser.get());
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    if (!folder.empty())
        gtk_file_chooser_set_current_folder(chooser, folder.c_str());
    gtk_file_chooser_set_current_name(chooser, suggested_name.c_str());
    request->chosen = std::move(chosen);
    auto* dialog = GTK_NATIVE_DIALOG(request->chooser.get());
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), request.release());
    gtk_native_dialog_show(dialog);
}

}
