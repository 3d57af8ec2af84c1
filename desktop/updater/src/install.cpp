// Replacing the installed application folder with the content of a package.

#include <updater/install.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

#include <shell/result.h>
#include <sys/stat.h>
#include <unistd.h>
#include <updater/platform_profile.h>

#include "extract.h"
#include "process.h"

namespace updater {

namespace {

constexpr std::string_view backup_prefix = "tandrel-update-backup-";
constexpr std::string_view staging_prefix = "tandrel-update-staging-";

std::unexpected<UpdateError> io_error(std::error_code error) { return update_error(UpdateError::Kind::Io, error.message()); }

std::error_code last_error() { return { errno, std::system_category() }; }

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

// The system's temporary folder (TMPDIR, else /tmp), with its links resolved so
// that the secure unpacking sees no link in the staging folder's own path.
UpdateResult<std::filesystem::path> system_temp_folder()
{
    char const* variable = std::getenv("TMPDIR");
    std::filesystem::path folder = variable && *variable ? variable : "/tmp";
    std::error_code error;
    auto resolved = std::filesystem::canonical(folder, error);
    if (error)
        return io_error(error);
    return resolved;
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

UpdateResult<TemporaryFolder> make_temporary_folder(std::filesystem::path const& parent, std::string_view prefix)
{
    std::string name = (parent / (std::string(prefix) + "XXXXXX")).native();
    if (!mkdtemp(name.data()))
        return io_error(last_error());
    TemporaryFolder folder(name);
    // mkdtemp makes the folder private; the staging folder becomes the
    // application's folder, so it gets the usual bits.
    if (chmod(name.c_str(), 0777 & ~file_creation_mask()) != 0)
        return io_error(last_error());
    return folder;
}

std::error_code system_rename(std::filesystem::path const& from, std::filesystem::path const& to)
{
    if (::rename(from.c_str(), to.c_str()) != 0)
        return last_error();
    return {};
}

// A single answer from the main thread. If the function handed over is dropped
// without running (the event loop ended), the waiting side learns so.
struct PrivilegedOutcome {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<bool> moved;
};

class OutcomeSender {
public:
    explicit OutcomeSender(std::shared_ptr<PrivilegedOutcome> outcome) : outcome_(std::move(outcome)) { }
    OutcomeSender(OutcomeSender const&) = delete;
    OutcomeSender(OutcomeSender&& other) noexcept : outcome_(std::move(other.outcome_)) { }
    ~OutcomeSender() { send(false); }

    void send(bool moved)
    {
        if (!outcome_)
            return;
        {
            std::lock_guard lock(outcome_->mutex);
            if (!outcome_->moved)
                outcome_->moved = moved;
        }
        outcome_->changed.notify_all();
        outcome_.reset();
    }

private:
    std::shared_ptr<PrivilegedOutcome> outcome_;
};

bool run_privileged_move(std::string const& shell_command)
{
#if defined(__APPLE__)
    (void)shell_command;
    return false;  // The AppleScript runner lives in the macOS build only.
#else
    // pkexec exits with 126 when the prompt was dismissed and 127 when it could
    // not authorise; the command's own failure gives its status. All count as failure.
    auto const status = run_program(pkexec_arguments(shell_command));
    return status && *status == 0;
#endif
}

// Replaces the installed folder as root, after the desktop's password prompt.
// The prompt belongs to the main thread; this thread waits for its answer.
UpdateResult<> move_with_privileges(
    std::filesystem::path const& install_location, std::filesystem::path const& staging, MainThreadRunner const& run_on_main_thread)
{
    auto const failed = [] { return update_error(UpdateError::Kind::Io, std::string(privileged_move_failed)); };
    auto const command = privileged_move_command(install_location, staging);
    if (!run_on_main_thread)
        return run_privileged_move(command) ? UpdateResult<> {} : failed();

    auto outcome = std::make_shared<PrivilegedOutcome>();
    auto sender = std::make_shared<OutcomeSender>(outcome);
    bool const handed_over = run_on_main_thread([sender, command] { sender->send(run_privileged_move(command)); });
    sender.reset();
    if (!handed_over)
        return failed();
    std::unique_lock lock(outcome->mutex);
    outcome->changed.wait(lock, [&] { return outcome->moved.has_value(); });
    return *outcome->moved ? UpdateResult<> {} : failed();
}

bool exists_at(std::filesystem::path const& path)
{
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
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

    // Something may have appeared at the location since (another installation).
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

UpdateResult<> install_package(std::span<char const> package, std::filesystem::path const& install_location,
    MainThreadRunner const& run_on_main_thread, RenameFunction const& rename_function)
{
    RenameFunction const rename = rename_function ? rename_function : RenameFunction(system_rename);
    TRY(check_replaceable_location(install_location));

    auto const temp = TRY(system_temp_folder());
    auto backup = TRY(make_temporary_folder(temp, backup_prefix));
    auto staging = TRY(make_temporary_folder(temp, staging_prefix));

    TRY(unpack_package(package, staging.path()));

    if (auto error = rename(install_location, backup.path() / "current_app")) {
        if (error != std::errc::permission_denied && error != std::errc::operation_not_permitted)
            return io_error(error);
        TRY(move_with_privileges(install_location, staging.path(), run_on_main_thread));
    } else {
        TRY(move_new_folder_in(staging.path(), install_location, backup, rename));
    }

    // A fresh modification time tells the desktop that the application changed.
    (void)run_program({ "touch", install_location.native() });
    return {};
}

}
