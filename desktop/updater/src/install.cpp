// Replacing the installed application folder with the content of a package.

#include <updater/install.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include <base/file_descriptor.h>
#include <base/ignore_status.h>
#include <base/result.h>
#include <base/user_folders.h>
#include <updater/extract.h>
#include <updater/install_lock.h>
#include <updater/platform_profile.h>
#include <updater/semver.h>

#include "privileged_install.h"
#include "process.h"
#include "temporary_folder.h"

namespace updater {

namespace {

std::unexpected<UpdateError> io_error(std::error_code error) { return update_error(error.message()); }

bool is_permission_error(std::error_code error)
{
    return error == std::errc::permission_denied || error == std::errc::operation_not_permitted;
}

// Links resolved, so that the secure unpacking sees no link in the staging
// folder's own path.
UpdateResult<std::filesystem::path> resolved(std::filesystem::path const& folder)
{
    std::error_code error;
    auto path = std::filesystem::canonical(folder, error);
    if (error)
        return io_error(error);
    return path;
}

std::error_code system_rename(std::filesystem::path const& from, std::filesystem::path const& to)
{
    if (::rename(from.c_str(), to.c_str()) != 0)
        return base::last_system_error();
    return {};
}

bool exists_at(std::filesystem::path const& path)
{
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

// Staging and backup folders an interrupted earlier installation of this folder
// left beside it. Called with the installation lock held.
void remove_leftovers(std::filesystem::path const& parent, std::filesystem::path const& install_location)
{
    auto const staging = staging_prefix_for(install_location);
    auto const backup = backup_prefix_for(install_location);
    std::vector<std::filesystem::path> leftovers;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(parent, error), end; !error && entry != end;
        entry.increment(error)) {
        auto const name = entry->path().filename().native();
        if (name.starts_with(staging) || name.starts_with(backup))
            leftovers.push_back(entry->path());
    }
    for (auto const& leftover : leftovers)
        std::filesystem::remove_all(leftover, error);
}

// The user's runtime folder (XDG_RUNTIME_DIR, which only the user may enter),
// else the user's cache folder, as GLib falls back.
std::optional<std::filesystem::path> user_runtime_folder()
{
    if (auto folder = base::user_runtime_dir())
        return std::move(*folder);
    if (auto folder = base::user_cache_dir())
        return std::move(*folder);
    return std::nullopt;
}

// The lock file of a folder beside which this user may not write: in a folder
// of the user's own, never under a name others could take first in /tmp.
UpdateResult<std::filesystem::path> runtime_lock_file_for(std::filesystem::path const& install_location)
{
    auto const folder = user_runtime_folder();
    if (!folder)
        return update_error("no runtime folder for the installation lock (XDG_RUNTIME_DIR is not set)");
    std::uint64_t hash = 14695981039346656037u;  // FNV-1a
    for (unsigned char c : install_location.native())
        hash = (hash ^ c) * 1099511628211u;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return *folder / (".tandrel-update-" + std::string(hex) + ".lock");
}

bool holds_version_at_least(std::filesystem::path const& install_location, std::string const& version)
{
    auto const wanted = parse_semantic_version(version);
    auto const text = installed_version(install_location);
    if (!wanted || !text)
        return false;
    auto const installed = parse_semantic_version(*text);
    return installed && !(*installed < *wanted);
}

// After the old folder was moved aside: put the new one in its place, or, if
// that fails, put the old one back so that the user keeps an application.
UpdateResult<> move_new_folder_in(std::filesystem::path const& staging, std::filesystem::path const& install_location,
    TemporaryFolder& backup, RenameFunction const& rename)
{
    auto const previous = backup.path() / "current_app";
    auto const restore_previous = [&](std::error_code cause) -> std::unexpected<UpdateError> {
        std::error_code ignored;
        std::filesystem::remove_all(install_location, ignored);
        if (auto error = rename(previous, install_location)) {
            backup.keep();
            return update_error(
                cause.message() + "; the previous version could not be put back and is kept at " + previous.native());
        }
        return io_error(cause);
    };

    // Something may have appeared at the location since (another program).
    if (exists_at(install_location)) {
        std::error_code error;
        std::filesystem::remove_all(install_location, error);
        if (error)
            return restore_previous(error);
    }
    if (auto error = rename(staging, install_location))
        return restore_previous(error);
    return {};
}

}

UpdateResult<> install_package(
    std::span<char const> package, std::filesystem::path const& given_location, InstallOptions const& options)
{
    RenameFunction const rename = options.rename ? options.rename : RenameFunction(system_rename);
    TRY(check_replaceable_location(given_location));
    auto const parent = TRY(resolved(given_location.parent_path()));
    auto const install_location = parent / given_location.filename();

    bool const may_write_beside = access(parent.c_str(), W_OK) == 0;
    auto const lock_file =
        may_write_beside ? lock_file_for(install_location) : TRY(runtime_lock_file_for(install_location));
    auto const lock = TRY(InstallLock::acquire(lock_file, options.cancellation, options.on_waiting));
    if (lock.waited()) {
        TRY(check_replaceable_location(install_location));
        if (!options.version.empty() && holds_version_at_least(install_location, options.version))
            return {};
    }
    // Only root may write beside the folder: the root installer stages there.
    if (!may_write_beside)
        return install_with_privileges(package, install_location, options);
    remove_leftovers(parent, install_location);

    // Both beside the folder, on its file system, so that renames can move them.
    std::optional<TemporaryFolder> backup;
    if (auto made = make_temporary_folder(parent, backup_prefix_for(install_location)))
        backup.emplace(std::move(*made));
    else if (is_permission_error(made.error()))
        return install_with_privileges(package, install_location, options);
    else
        return io_error(made.error());
    std::optional<TemporaryFolder> staging;
    if (auto made = make_temporary_folder(parent, staging_prefix_for(install_location)))
        staging.emplace(std::move(*made));
    else
        return io_error(made.error());

    TRY(unpack_package(package, staging->path()));
    if (is_cancelled(options.cancellation))
        return update_cancelled();

    if (auto moved_aside = rename(install_location, backup->path() / "current_app")) {
        if (!is_permission_error(moved_aside))
            return io_error(moved_aside);
        // The folder is not this user's to move: the root installer unpacks its
        // own copy of the package, so this one goes now.
        staging.reset();
        backup.reset();
        return install_with_privileges(package, install_location, options);
    }
    TRY(move_new_folder_in(staging->path(), install_location, *backup, rename));

    // A fresh modification time tells the desktop that the application changed.
    base::ignore_false(run_program({ "touch", install_location.native() }) == 0,
        "the new modification time only tells the desktop that the application changed");
    return {};
}

}
