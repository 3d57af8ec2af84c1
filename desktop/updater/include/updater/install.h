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

// Unpacks a gzip tar (its top-level folder name ignored) and puts its content in
// place of the application folder at install_location, which must pass
// check_replaceable_location. If the new folder cannot be moved in after the old
// one was moved aside, the old one is put back.
UpdateResult<> install_package(std::span<char const> package, std::filesystem::path const& install_location,
    MainThreadRunner const& run_on_main_thread = {}, RenameFunction const& rename = {});

// The message of a privileged move that was refused, cancelled or could not run.
inline constexpr std::string_view privileged_move_failed = "Failed to move the new app into place";

// A Content-Length value: visible ASCII or tabs, an optional "+", then a decimal
// number that fits in 64 bits; anything else gives no length.
std::optional<std::uint64_t> parse_content_length(std::string_view);

}
