/*
 * Asks for one path through choose_files in save mode and passes on the first path it gives.
 */
#include "save_chooser.h"

#include <utility>

#include "file_chooser.h"

namespace shell {

void choose_save_path(GtkWindow* parent, std::filesystem::path const& folder, std::string const& suggested_name,
    std::function<void(std::optional<std::filesystem::path>)> chosen)
{
    FileChoice choice {
        .mode = FileChoice::Mode::Save,
        .title = "Save File",
        .multiple = false,
        .filters = {},
        .folder = folder.empty() ? std::nullopt : std::optional(folder),
        .suggested_name = suggested_name,
        .parent = parent,
    };
    choose_files(std::move(choice), [chosen = std::move(chosen)](auto paths) {
        // No list and an empty list both reach the caller as nullopt, so it has one case for no
        // path.
        if (!paths || paths->empty())
            chosen(std::nullopt);
        else
            chosen(std::move(paths->front()));
    });
}

}
