// Asking the user where to save a file, with the desktop's own chooser
// (file_chooser.h: the file-chooser portal, else GTK's dialog).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <gtk/gtk.h>

namespace shell {

// Opens the save chooser over `parent` in `folder`, with `suggested_name`
// filled in; it asks before it replaces a file. `chosen` gets the path, or
// nothing when the user cancels; it runs once, on the main thread, after
// this call has returned.
void choose_save_path(GtkWindow* parent, std::filesystem::path const& folder, std::string const& suggested_name,
    std::function<void(std::optional<std::filesystem::path>)> chosen);

}
