/*
 * Works out per-user folders from the environment on each call, keeping no state and neither
 * creating a folder nor checking that it exists. The config, data and cache lookups share one
 * helper that falls back to HOME; the home and runtime lookups fail without a usable value, while
 * the temporary folder has a fixed fallback.
 */
#include <base/user_folders.h>

#include <cstdlib>

namespace base {

namespace {

Result<std::filesystem::path> base_dir(char const* variable, std::filesystem::path const& default_under_home)
{
    // An empty value holds just its terminating null, so the slash test rejects it too. HOME is
    // read only after this fails: XDG_CACHE_HOME=cache with HOME=/home/u gives /home/u/.cache.
    if (char const* value = std::getenv(variable); value && value[0] == '/')
        return std::filesystem::path(value);
    char const* home = std::getenv("HOME");
    if (!home || home[0] != '/')
        return fail(std::string("cannot find the user's folders: neither ") + variable
            + " nor HOME is set to an absolute path");
    return std::filesystem::path(home) / default_under_home;
}

}

Result<std::filesystem::path> user_config_dir() { return base_dir("XDG_CONFIG_HOME", ".config"); }
Result<std::filesystem::path> user_data_dir() { return base_dir("XDG_DATA_HOME", ".local/share"); }
Result<std::filesystem::path> user_cache_dir() { return base_dir("XDG_CACHE_HOME", ".cache"); }

Result<std::filesystem::path> user_home_dir()
{
    if (char const* home = std::getenv("HOME"); home && home[0] == '/')
        return std::filesystem::path(home);
    return fail("cannot find the user's home folder: HOME is not set to an absolute path");
}

Result<std::filesystem::path> user_runtime_dir()
{
    if (char const* value = std::getenv("XDG_RUNTIME_DIR"); value && value[0] == '/')
        return std::filesystem::path(value);
    return fail("the session defines no runtime folder (XDG_RUNTIME_DIR is not set to an absolute path)");
}

std::filesystem::path temp_dir()
{
    if (char const* value = std::getenv("TMPDIR"); value && value[0] == '/')
        return value;
    return "/tmp";
}

Result<std::string> app_dir_name(std::string_view identifier)
{
    // These names would lead to another folder once joined to a parent: "a/b" fails, "a.b" passes
    // unchanged.
    if (identifier.empty() || identifier == "." || identifier == ".." || identifier.find('/') != std::string_view::npos)
        return fail("the application identifier \"" + std::string(identifier) + "\" cannot name a folder");
    return std::string(identifier);
}

}
