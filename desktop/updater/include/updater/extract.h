// Unpacking an update package into the staging folder.
#pragma once

#include <filesystem>
#include <span>

#include <updater/update_error.h>

namespace updater {

// Unpacks a gzip tar into `staging`, dropping the first component of every
// entry's path. Entries that would land outside `staging` (absolute paths, "..",
// links leading out) fail the whole unpacking; nothing is written outside it.
// Files and folders take the archive's permission bits within
// `permission_mask` (never set-id or sticky bits). `staging` may be relative,
// "." included: the root installer unpacks into its working folder, which no
// rename of the folder's path can move.
UpdateResult<> unpack_package(
    std::span<char const> package, std::filesystem::path const& staging, unsigned permission_mask = 0777);

}
