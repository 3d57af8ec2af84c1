/*
 * Finds the per-user base folders from the environment and checks that an application identifier
 * can be one folder name.
 */
#include "user_dirs.h"

#include <cstdlib>
#include <string>

namespace shell {

// https://specifications.freedesktop.org/basedir-spec/latest/: a variable that is
// unset, empty or relative is ignored and the default under $HOME applies.
static base::Result<std::filesystem::path> base_dir(char const* variable, std::filesystem::path const& default_under_home)
{
    // The first character alone settles it: an empty value holds only its terminator, which is no
    // slash.
    if (char const* value = std::getenv(variable); value && value[0] == '/')
        return std::filesystem::path(value);
    // HOME matters only now, so an absolute XDG variable works without it.
    char const* home = std::getenv("HOME");
    if (!home || home[0] != '/')
        return base::fail(std::string("cannot find the user's folders: neither ") + variable + " nor HOME is set to an absolute path");
    return std::filesystem::path(home) / default_under_home;
}

base::Result<std::filesystem::path> user_config_dir() { return base_dir("XDG_CONFIG_HOME", ".config"); }
base::Result<std::filesystem::path> user_data_dir() { return base_dir("XDG_DATA_HOME", ".local/share"); }
base::Result<std::filesystem::path> user_cache_dir() { return base_dir("XDG_CACHE_HOME", ".cache"); }

base::Result<std::string> app_dir_name(std::string_view identifier)
{
    // "." and ".." would name the base folder or its parent, and a slash would add levels.
    if (identifier.empty() || identifier == "." || identifier == ".." || identifier.find('/') != std::string_view::npos)
        return base::fail("the application identifier \"" + std::string(identifier) + "\" cannot name a folder");
    return std::string(identifier);
}

}
