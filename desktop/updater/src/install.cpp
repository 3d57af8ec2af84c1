// Replacing the installed application folder with the content of a package.

#include <updater/install.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <shell/result.h>
#include <sys/stat.h>
#include <unistd.h>
#include <updater/platform_profile.h>
#include <updater/semver.h>

#include "extract.h"
#include "install_lock.h"
#include "privileged_move.h"
#include "process.h"

namespace updater {

namespace {

// Used in the system's temporary folder, when nothing may be written beside the
// application folder.
constexpr std::string_view temp_staging_prefix = "tandrel-update-staging-";

std::unexpected<UpdateError> io_error(std::error_code error) { return update_error(UpdateError::Kind::Io, error.message()); }

std::error_code last_error() { return { errno, std::system_category() }; }

bool is_permission_error(std::error_code error)
{
    return error == std::errc::permission_denied || error == std::errc::operation_not_permitted;
}

// A folder made for one installation and deleted with everything in it when the
// installation ends, unless kept.
class TemporaryFolder {
public:
    explicit TemporaryFolder(std::filesystem::path path) : path_(std::move(path)) { }
    TemporaryFolder(TemporaryFolder&& other) noexcept : path_(std::exchange(other.path_, {})) { }
    TemporaryFolder& operator=(TemporaryFolder&&) = delete;
    ~TemporaryFolder()
    {
        if (path_.empty())
            return;
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    std::filesystem::path const& path() const { return path_; }
    void keep() { path_.clear(); }

private:
    std::filesystem::path path_;
};

// The system's temporary folder (TMPDIR, else /tmp).
std::filesystem::path system_temp_folder()
{
    char const* variable = std::getenv("TMPDIR");
    return variable && *variable ? variable : "/tmp";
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

// Read without changing it: umask(2) can only be read by setting it, which would
// race with other threads creating files.
mode_t file_creation_mask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("Umask:"))
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    }
    return 022;
}

std::expected<TemporaryFolder, std::error_code> make_temporary_folder(std::filesystem::path const& parent, std::string_view prefix)
{
    std::string name = (parent / (std::string(prefix) + "XXXXXX")).native();
    if (!mkdtemp(name.data()))
        return std::unexpected(last_error());
    TemporaryFolder folder(name);
    // mkdtemp makes the folder private; the staging folder becomes the
    // application's folder, so it gets the usual bits.
    if (chmod(name.c_str(), 0777 & ~file_creation_mask()) != 0)
        return std::unexpected(last_error());
    return folder;
}

std::error_code system_rename(std::filesystem::path const& from, std::filesystem::path const& to)
{
    if (::rename(from.c_str(), to.c_str()) != 0)
        return last_error();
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
    for (std::filesystem::directory_iterator entry(parent, error), end; !error && entry != end; entry.increment(error)) {
        auto const name = entry->path().filename().native();
        if (name.starts_with(staging) || name.starts_with(backup))
            leftovers.push_back(entry->path());
    }
    for (auto const& leftover : leftovers)
        std::filesystem::remove_all(leftover, error);
}

// A lock file name for a folder beside which nothing may be written.
std::filesystem::path temp_lock_file_for(std::filesystem::path const& install_location)
{
    std::uint64_t hash = 14695981039346656037u;  // FNV-1a
    for (unsigned char c : install_location.native())
        hash = (hash ^ c) * 1099511628211u;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return system_temp_folder() / (".tandrel-update-" + std::string(hex) + ".lock");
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
            return update_error(UpdateError::Kind::Io,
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

std::string staging_prefix_for(std::filesystem::path const& install_location)
{
    return "." + install_location.filename().native() + ".update-staging-";
}

std::string backup_prefix_for(std::filesystem::path const& install_location)
{
    return "." + install_location.filename().native() + ".update-backup-";
}

std::filesystem::path lock_file_for(std::filesystem::path const& install_location)
{
    return install_location.parent_path() / ("." + install_location.filename().native() + ".update-lock");
}

std::optional<std::string> installed_version(std::filesystem::path const& install_location)
{
    std::ifstream marker(install_location / app_folder_marker);
    std::string name, version;
    if (!(marker >> name >> version))
        return std::nullopt;
    return version;
}

UpdateResult<> install_package(
    std::span<char const> package, std::filesystem::path const& given_location, InstallOptions const& options)
{
    RenameFunction const rename = options.rename ? options.rename : RenameFunction(system_rename);
    TRY(check_replaceable_location(given_location));
    auto const parent = TRY(resolved(given_location.parent_path()));
    auto const install_location = parent / given_location.filename();

    // Beside the folder when this user may write there, else in the temporary folder.
    auto lock_file = lock_file_for(install_location);
    if (access(parent.c_str(), W_OK) != 0)
        lock_file = temp_lock_file_for(install_location);
    auto const lock = TRY(InstallLock::acquire(lock_file, options.cancellation, options.on_waiting));
    if (lock.waited()) {
        TRY(check_replaceable_location(install_location));
        if (!options.version.empty() && holds_version_at_least(install_location, options.version))
            return {};
    }
    remove_leftovers(parent, install_location);

    // Both beside the folder, on its file system, so that renames can move them.
    std::optional<TemporaryFolder> backup;
    std::optional<TemporaryFolder> staging;
    if (auto made = make_temporary_folder(parent, backup_prefix_for(install_location)))
        backup.emplace(std::move(*made));
    else if (!is_permission_error(made.error()))
        return io_error(made.error());
    if (backup) {
        auto made = make_temporary_folder(parent, staging_prefix_for(install_location));
        if (!made)
            return io_error(made.error());
        staging.emplace(std::move(*made));
    } else {
        // Only root may write beside the folder: the move is the privileged one,
        // which copies across file systems where it must.
        auto made = make_temporary_folder(TRY(resolved(system_temp_folder())), temp_staging_prefix);
        if (!made)
            return io_error(made.error());
        staging.emplace(std::move(*made));
    }

    TRY(unpack_package(package, staging->path()));
    if (is_cancelled(options.cancellation))
        return update_error(UpdateError::Kind::Cancelled, cancelled_text);

    std::error_code moved_aside = std::make_error_code(std::errc::permission_denied);
    if (backup)
        moved_aside = rename(install_location, backup->path() / "current_app");
    if (moved_aside) {
        if (!is_permission_error(moved_aside))
            return io_error(moved_aside);
        auto moved = move_with_privileges(install_location, staging->path(), options.run_on_main_thread, options.cancellation);
        if (!moved && moved.error().kind == UpdateError::Kind::Cancelled)
            staging->keep();  // the command may still be running and needs it
        TRY(std::move(moved));
    } else {
        TRY(move_new_folder_in(staging->path(), install_location, *backup, rename));
    }

    // A fresh modification time tells the desktop that the application changed.
    (void)run_program({ "touch", install_location.native() });
    return {};
}

}
