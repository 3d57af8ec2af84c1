// Reading a file a page names, but only inside the application's own folders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <base/result.h>

namespace shell {

// Reads the file at the absolute `path` when it lies inside one of `folders`,
// with every link on the way resolved beneath that folder (in the kernel, so
// a link changed meanwhile cannot lead out). Anything else fails with
// "path not allowed: <path>"; a file larger than `max_bytes` is refused.
base::Result<std::vector<std::uint8_t>> read_file_inside(
    std::vector<std::filesystem::path> const& folders, std::string const& path, std::size_t max_bytes);

}
