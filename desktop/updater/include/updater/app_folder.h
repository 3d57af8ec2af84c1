// What lies beside an application folder while it is replaced: the hidden
// staging and backup folders an installation makes, the lock file, and the
// version the folder's marker names.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace updater {

// ".<folder>.update-staging-" and ".<folder>.update-backup-", followed by six
// random letters and digits.
std::string staging_prefix_for(std::filesystem::path const& install_location);
std::string backup_prefix_for(std::filesystem::path const& install_location);
// ".<folder>.update-lock" beside the folder.
std::filesystem::path lock_file_for(std::filesystem::path const& install_location);
// ".<folder>.root-install-lock": the root installer's own lock file beside the
// folder, which only root may open (mode 0600 in a folder only root may change).
std::string root_lock_name_for(std::filesystem::path const& install_location);

// The version the application folder's marker names ("tandrel-desktop 1.1.0").
std::optional<std::string> installed_version(std::filesystem::path const& install_location);
// The version a marker's text names.
std::optional<std::string> marker_version(std::string_view marker_text);

}
