/*
 * Builds paths by joining names only; nothing here touches the disk or checks that a folder
 * exists.
 */
#include <window_state/state_file.h>

namespace window_state {

std::filesystem::path state_file_path(std::filesystem::path const& config_dir) { return config_dir / state_file_name; }

std::filesystem::path macos_config_dir(std::filesystem::path const& home, std::string_view identifier)
{
    return home / "Library" / "Application Support" / identifier;
}

}
