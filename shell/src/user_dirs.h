// The per-user base folders (XDG Base Directory Specification).
#pragma once

#include <filesystem>
#include <string_view>

#include <shell/result.h>

namespace shell {

Result<std::filesystem::path> user_config_dir();  // $XDG_CONFIG_HOME or ~/.config
Result<std::filesystem::path> user_data_dir();    // $XDG_DATA_HOME or ~/.local/share
Result<std::filesystem::path> user_cache_dir();   // $XDG_CACHE_HOME or ~/.cache

// The application identifier as one folder name.
Result<std::string> app_dir_name(std::string_view identifier);

}
