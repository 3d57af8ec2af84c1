// Download, signature check and in-place installation of an update package.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

#include <updater/cancellation.h>
#include <updater/update_error.h>
#include <updater/update_record.h>

namespace updater {

// Called after each received piece of the package with its length and the
// total length, when the server announced one.
using ChunkCallback = std::function<void(std::size_t chunk_length, std::optional<std::uint64_t> content_length)>;
// Called once when the whole package has arrived.
using FinishCallback = std::function<void()>;
// Hands a function to the main thread; false when the event loop is gone. The
// flows pass [app](auto f) { return app.run_on_main_thread(std::move(f)).has_value(); }.
// Left empty, the administrator prompt runs on the installing thread.
using MainThreadRunner = std::function<bool(std::function<void()>)>;

// Downloads the package, verifies its signature and installs it over
// record.install_location. Blocks the calling (worker) thread until done.
UpdateResult<> fetch_and_install(UpdateRecord const&, ChunkCallback const& on_chunk, FinishCallback const& on_finish,
    MainThreadRunner const& run_on_main_thread = {});

// The whole package, already verified against record.pubkey.
UpdateResult<std::vector<char>> fetch_package(UpdateRecord const&, ChunkCallback const& on_chunk, FinishCallback const& on_finish);

// Renames a file or folder (rename(2)); tests substitute one that fails on cue.
using RenameFunction = std::function<std::error_code(std::filesystem::path const& from, std::filesystem::path const& to)>;

struct InstallOptions {
    MainThreadRunner run_on_main_thread = {};
    RenameFunction rename = {};  // empty: rename(2)
    // The version being installed. An installation that had to wait for another
    // one into the same folder first reads the folder's version, and leaves a
    // folder that already holds this version or a newer one as it is. Empty:
    // never skipped.
    std::string version = {};
    CancellationPtr cancellation = {};
    // Called once when the installation starts waiting for another one.
    std::function<void()> on_waiting = {};
};

// Unpacks a gzip tar (its top-level folder name ignored) and puts its content in
// place of the application folder at install_location, which must pass
// check_replaceable_location.
//
// One installation into a folder runs at a time: a lock in this process, and a
// lock file beside the folder for other processes. The package is unpacked
// into a hidden staging folder beside the application folder (so on the same
// file system), the old folder renamed into a hidden backup folder beside it,
// the new one renamed into place; leftovers of an interrupted earlier run are
// removed first. If the new folder cannot be moved in after the old one was
// moved aside, the old one is put back. When the user may not move the folder,
// or may not write beside it (then staging goes to the system's temporary
// folder), the move runs as root after the desktop's prompt.
UpdateResult<> install_package(
    std::span<char const> package, std::filesystem::path const& install_location, InstallOptions const& = {});

// The names of the hidden folders and the lock file beside an application folder.
std::string staging_prefix_for(std::filesystem::path const& install_location);
std::string backup_prefix_for(std::filesystem::path const& install_location);
std::filesystem::path lock_file_for(std::filesystem::path const& install_location);

// The version the application folder's marker names ("tandrel-desktop 1.1.0").
std::optional<std::string> installed_version(std::filesystem::path const& install_location);

// The message of a privileged move that was refused, cancelled or could not run.
inline constexpr std::string_view privileged_move_failed = "Failed to move the new app into place";

// A Content-Length value: visible ASCII or tabs, an optional "+", then a decimal
// number that fits in 64 bits; anything else gives no length.
std::optional<std::uint64_t> parse_content_length(std::string_view);

}
