// Files installed with the program, found from where its executable lies: a
// release folder keeps them beside the executable, an installed prefix in a
// folder beside <prefix>/bin.
#pragma once

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <system_error>

#include <base/result.h>

namespace base {

// The running executable as the kernel names it (/proc/self/exe): absolute,
// with every link resolved.
Expected<std::filesystem::path, std::error_code> running_executable();

// The first of `candidates`, each relative to the folder that holds
// `executable`, that `fits`; lexically normal, so an installed prefix's
// bin/../share comes out as <prefix>/share. None when no candidate fits.
std::optional<std::filesystem::path> find_beside_executable(std::filesystem::path const& executable,
    std::initializer_list<std::filesystem::path> candidates,
    std::function<bool(std::filesystem::path const&)> const& fits);

}
