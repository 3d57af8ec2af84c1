// Unpacking an update package into the staging folder.
#pragma once

#include <filesystem>
#include <span>

#include <updater/update_error.h>

namespace updater {

// Unpacks a gzip tar into `staging`, dropping the first component of every
// entry's path. Entries that would land outside `staging` (absolute paths, "..",
// links leading out) fail the whole unpacking; nothing is written outside it.
UpdateResult<> unpack_package(std::span<char const> package, std::filesystem::path const& staging);

}
