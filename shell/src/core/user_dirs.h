// The per-user base folders of the XDG base-directory rules (XDG_CONFIG_HOME and friends).
#pragma once

#include <filesystem>
#include <string_view>

#include <base/result.h>

namespace shell {

base::Result<std::filesystem::path> user_config_dir();  // $XDG_CONFIG_HOME or ~/.config
base::Result<std::filesystem::path> user_data_dir();    // $XDG_DATA_HOME or ~/.local/share
base::Result<std::filesystem::path> user_cache_dir();   // $XDG_CACHE_HOME or ~/.cache
base::Result<std::filesystem::path> user_home_dir();    // $HOME
// $XDG_RUNTIME_DIR; fails when it is unset or relative, as nothing can stand in for it.
base::Result<std::filesystem::path> user_runtime_dir();
std::filesystem::path temp_dir();                       // $TMPDIR or /tmp

// The application identifier as one folder name.
base::Result<std::string> app_dir_name(std::string_view identifier);

}
