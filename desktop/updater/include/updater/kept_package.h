// The separate steps of an update that a page may take: `download` fetches and
// verifies the newest package and keeps it, with its signature and version, in
// the updater's private folder; `install` verifies the kept package again and
// installs it the way a whole update does.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <updater/checker.h>
#include <updater/install.h>
#include <updater/update_error.h>
#include <updater/update_record.h>

namespace updater {

// A package as download kept it.
struct KeptPackage {
    std::string version;
    std::string signature;  // as the manifest gave it: base64 of the .minisig file
    std::vector<char> package;
};

// The bytes received so far and the announced total, if any.
using ProgressCallback = std::function<void(std::uint64_t received, std::optional<std::uint64_t> total)>;

// The updater's private folder (mode 0700) in the application's cache folder.
std::filesystem::path kept_package_folder(std::filesystem::path const& app_cache_folder);

// Writes the package, its signature and its version into `folder` (made
// private when missing), each through a new file renamed into place, the
// version last: a kept package is whole once its version is there. Replaces
// a package kept before.
UpdateResult<> keep_package(std::filesystem::path const& folder, KeptPackage const&);

// The package kept in `folder`; none when nothing is kept. Files larger than
// `max_package_bytes` are refused.
UpdateResult<std::optional<KeptPackage>> read_kept_package(
    std::filesystem::path const& folder, std::uint64_t max_package_bytes);

// Removes what keep_package wrote.
void drop_kept_package(std::filesystem::path const& folder);

// Downloads and verifies the record's package and keeps it; answers its version.
UpdateResult<std::string> download_and_keep(
    UpdateRecord const&, std::filesystem::path const& folder, ProgressCallback const&);

// Verifies the kept package again against the checker's key and its version,
// refuses one that is not newer than the running version or than the version
// the installed folder's marker names, installs it into
// the checker's install location (same lock and steps as fetch_and_install)
// and drops it; answers its version. A package that cannot be read or fails
// verification is dropped too.
UpdateResult<std::string> install_kept_package(
    std::filesystem::path const& folder, UpdateChecker const&, MainThreadRunner const& run_on_main_thread = {});

}
