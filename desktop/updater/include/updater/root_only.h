// Folders that only root may change: what the root installer asks of the
// folder it replaces, and what the updater asks of a folder before it brings
// up the administrator prompt for it.
//
// A folder is root's alone when it and every folder above it, up to "/", are
// owned by root and writable by neither group nor others. Then no other user
// can rename, replace or fill any of them, so a check that passed stays true
// while root works there.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <sys/stat.h>

#include <base/file_descriptor.h>
#include <updater/update_error.h>

namespace updater {

// Why the file `status` describes is not root's alone ("<path> is not owned
// by root", "<path> may be changed by others than root"); none when it is.
std::optional<std::string> not_root_only(struct stat const& status, std::filesystem::path const& path);

struct RootOnlyFolder {
    base::FileDescriptor parent;  // the folder above it, held open
    base::FileDescriptor folder;  // the folder itself
};

// Opens `folder`, an absolute path without "." or "..", from "/" down, one
// name at a time and never through a link, checking each folder on the way.
// Fails (kind Io) with the reason of the first one that is not root's alone.
UpdateResult<RootOnlyFolder> open_root_only_folder(std::filesystem::path const& folder);

// The version the application folder's marker names. The marker is opened
// from the folder's descriptor without following a link, and must be a
// regular file that is root's alone and names a version. `folder_path` is
// for the messages.
UpdateResult<std::string> root_only_marker_version(int folder, std::filesystem::path const& folder_path);

}
