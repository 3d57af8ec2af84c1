// The user's folders by freedesktop.org's XDG base-directory rules: a variable
// that is unset, empty or relative is ignored and the default under $HOME
// applies.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <base/result.h>

namespace base {

Result<std::filesystem::path> user_config_dir();  // $XDG_CONFIG_HOME or ~/.config
Result<std::filesystem::path> user_data_dir();    // $XDG_DATA_HOME or ~/.local/share
Result<std::filesystem::path> user_cache_dir();   // $XDG_CACHE_HOME or ~/.cache
Result<std::filesystem::path> user_home_dir();    // $HOME
// $XDG_RUNTIME_DIR, private to the user and ending with the session. It fails
// when the variable is unset or relative: the rules leave it to the program
// to do without it rather than pick another folder.
Result<std::filesystem::path> user_runtime_dir();
std::filesystem::path temp_dir();  // $TMPDIR or /tmp

// An application identifier as one folder name.
Result<std::string> app_dir_name(std::string_view identifier);

}
