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

#include <updater/app_folder.h>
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

// The whole package, already verified against record.pubkey and signed for
// record.version (see signed_version.h).
UpdateResult<std::vector<char>> fetch_package(
    UpdateRecord const&, ChunkCallback const& on_chunk, FinishCallback const& on_finish);

// Checks the package's signature against the public key, and that the
// signature names `version` (see signed_version.h).
UpdateResult<> verify_signed_package(
    std::span<char const> package, std::string_view signature, std::string_view pubkey, std::string_view version);

// Installs a package that passed verify_signed_package for the record, the
// way fetch_and_install does once it has downloaded it.
UpdateResult<> install_verified_package(
    UpdateRecord const&, std::span<char const> package, MainThreadRunner const& run_on_main_thread = {});

// Renames a file or folder (rename(2)); tests substitute one that fails on cue.
using RenameFunction =
    std::function<std::error_code(std::filesystem::path const& from, std::filesystem::path const& to)>;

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
    // The package's signature (the manifest's text, base64 of the .minisig
    // file), which the root installer checks again.
    std::string signature = {};
    // Stand-ins for tests: the program that asks for consent and runs the root
    // installer (empty: pkexec_program), and the root installer (empty: the
    // folder's own, see install_helper_for).
    std::filesystem::path pkexec = {};
    std::filesystem::path install_helper = {};
};

// Unpacks a gzip tar (its top-level folder name ignored) and puts its content in
// place of the application folder at install_location, which must pass
// check_replaceable_location.
//
// One installation into a folder runs at a time: a lock in this process, and a
// lock file for other processes (beside the folder, or in the user's runtime
// folder when nothing may be written beside it). The package is unpacked
// into a hidden staging folder beside the application folder (so on the same
// file system), the old folder renamed into a hidden backup folder beside it,
// the new one renamed into place; leftovers of an interrupted earlier run are
// removed first. If the new folder cannot be moved in after the old one was
// moved aside, the old one is put back.
//
// When the user may not write beside the folder or may not move it, and only
// root may change the folder, the folder's own root installer
// (libexec/tandrel-desktop-install) is run through pkexec after the desktop's
// prompt, with the package on its standard input: it checks and unpacks its
// own copy of the package as root and swaps the folders (see install_helper/).
// A folder that the user may not replace but others than root may change
// (another user's, or one in a shared folder) is refused with one line that
// says why; whoever may change it updates it without a prompt.
UpdateResult<> install_package(
    std::span<char const> package, std::filesystem::path const& install_location, InstallOptions const& = {});

// Earlier versions handed the root installer the package in a private folder
// of the temporary folder (tandrel-update-package-XXXXXX), which stayed when
// the application quit while the prompt was open. Removes those of this user
// in `temp_folder`, never following a link; called at start-up.
void remove_stale_package_folders(std::filesystem::path const& temp_folder);

// The message of a privileged installation that was refused, cancelled or could not run.
inline constexpr std::string_view privileged_move_failed = "Failed to move the new app into place";

// A Content-Length value: visible ASCII or tabs, an optional "+", then a decimal
// number that fits in 64 bits; anything else gives no length.
std::optional<std::uint64_t> parse_content_length(std::string_view);

}
