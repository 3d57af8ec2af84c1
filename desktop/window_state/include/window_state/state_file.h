// The state file: its place, its JSON form, and reading and writing it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include <base/result.h>
#include <window_state/record.h>

namespace window_state {

inline constexpr std::string_view state_file_name = ".window-state.json";

// Larger files are not read: a record takes about 250 bytes, so this holds
// hundreds of windows, and a file that is far larger is not one this program wrote.
inline constexpr std::size_t max_state_file_size = 64 * 1024;

// The file inside the application's configuration folder.
std::filesystem::path state_file_path(std::filesystem::path const& config_dir);

// The application's configuration folder in the macOS profile:
// "Library/Application Support/<identifier>" under the home folder.
std::filesystem::path macos_config_dir(std::filesystem::path const& home, std::string_view identifier);

// Any JSON layout: one object of label to record, each record with all ten
// members exactly once (others are ignored). Anything else fails as a whole.
base::Result<StateCache> parse_state_file(std::string_view text);

// Two spaces per level, one member per line, record members in their fixed
// order, no newline after the last brace.
std::string serialize_state_file(StateCache const&);

// Reads and parses the file, through a buffer of 8192 bytes.
base::Result<StateCache> read_state_file(std::filesystem::path const&);

// Replaces the file with `content` as one step: written to a temporary file
// in the same folder, flushed to disk, then renamed over the old file, so a
// crash or a failed write leaves the old file as it was. Creates the folder
// and its missing parents first.
base::Result<> write_state_file(std::filesystem::path const& path, std::string_view content);

}
