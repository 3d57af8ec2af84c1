/*
 * Reads the executable's path from procfs, then builds paths around its folder as text alone,
 * leaving any look at the disk to the caller's predicate.
 */
#include <base/installed_files.h>

namespace base {

Expected<std::filesystem::path, std::error_code> running_executable()
{
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return std::unexpected(error);
    return executable;
}

std::optional<std::filesystem::path> find_beside_executable(std::filesystem::path const& executable,
    std::initializer_list<std::filesystem::path> candidates,
    std::function<bool(std::filesystem::path const&)> const& fits)
{
    auto const folder = executable.parent_path();
    for (auto const& candidate : candidates) {
        // An absolute candidate would discard the folder here, because operator/ then keeps only
        // its right side.
        auto const path = (folder / candidate).lexically_normal();
        if (fits(path))
            return path;
    }
    return std::nullopt;
}

}
