/*
 * Names the files and folders kept beside an application folder and reads the version from its
 * marker. The names come from the folder's last path component, so "/opt/app" gives the prefix
 * ".app.update-staging-".
 */
#include <updater/app_folder.h>

#include <fstream>
#include <sstream>

#include <updater/platform_profile.h>

namespace updater {

std::string staging_prefix_for(std::filesystem::path const& install_location)
{
    return "." + install_location.filename().native() + ".update-staging-";
}

std::string backup_prefix_for(std::filesystem::path const& install_location)
{
    return "." + install_location.filename().native() + ".update-backup-";
}

std::filesystem::path lock_file_for(std::filesystem::path const& install_location)
{
    return install_location.parent_path() / ("." + install_location.filename().native() + ".update-lock");
}

// A bare name, unlike lock_file_for, because the root installer opens it from the parent's
// descriptor.
std::string root_lock_name_for(std::filesystem::path const& install_location)
{
    return "." + install_location.filename().native() + ".root-install-lock";
}

std::optional<std::string> installed_version(std::filesystem::path const& install_location)
{
    // A marker that cannot be opened leaves the text empty, which marker_version answers with
    // nullopt.
    std::ifstream marker(install_location / app_folder_marker);
    std::stringstream text;
    text << marker.rdbuf();
    return marker_version(text.str());
}

std::optional<std::string> marker_version(std::string_view marker_text)
{
    std::istringstream marker { std::string(marker_text) };
    std::string name, version;
    // The first word may be anything, and the second is returned without a check that it is a
    // version.
    if (!(marker >> name >> version))
        return std::nullopt;
    return version;
}

}
