// Each download that ends shows itself: a desktop notification that names the
// file, through the application's GNotification, with "Show in Folder" for a
// saved one. They do not count as the pages' own notifications.
#pragma once

#include <filesystem>
#include <string>

#include <gio/gio.h>

namespace shell {

// The application's "show-in-folder" action, which the notifications' button runs.
void add_download_actions(GApplication*);

void notify_download_saved(GApplication*, std::filesystem::path const& file);
void notify_download_failed(GApplication*, std::string const& name, std::string const& reason);

// Shows the file in the desktop's file manager (org.freedesktop.FileManager1),
// else opens its folder with the folder's default application.
void show_in_folder(std::filesystem::path const& file);

}
