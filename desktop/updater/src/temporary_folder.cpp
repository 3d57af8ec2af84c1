#include "temporary_folder.h"

#include <cstdlib>
#include <fstream>
#include <string>

#include <sys/stat.h>

#include <base/file_descriptor.h>

namespace updater {

namespace {

// Read without changing it: umask(2) can only be read by setting it, which would
// race with other threads creating files.
mode_t file_creation_mask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("Umask:"))
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    }
    return 022;
}

}

base::Expected<TemporaryFolder, std::error_code> make_temporary_folder(
    std::filesystem::path const& parent, std::string_view prefix)
{
    std::string name = (parent / (std::string(prefix) + "XXXXXX")).native();
    if (!mkdtemp(name.data()))
        return std::unexpected(base::last_system_error());
    TemporaryFolder folder(name);
    // mkdtemp makes the folder private; a staging folder becomes the
    // application's folder, so it gets the usual bits.
    if (chmod(name.c_str(), 0777 & ~file_creation_mask()) != 0)
        return std::unexpected(base::last_system_error());
    return folder;
}

std::filesystem::path system_temp_folder()
{
    char const* variable = std::getenv("TMPDIR");
    return variable && *variable ? variable : "/tmp";
}

}
