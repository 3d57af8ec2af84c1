// Each download that ends shows itself: a desktop notification that names the
// file (shell/notification.h), with "Show in Folder" for a saved one. They are
// about no window, so they never count as unread.
#pragma once

#include <filesystem>
#include <string>

#include <shell/app_handle.h>

namespace shell {

void notify_download_saved(AppHandle const&, std::filesystem::path const& file);
void notify_download_failed(AppHandle const&, std::string const& name, std::string const& reason);

// Shows the file in the desktop's file manager (org.freedesktop.FileManager1),
// else opens its folder with the folder's default application.
void show_in_folder(std::filesystem::path const& file);

}
