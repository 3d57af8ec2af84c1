// How this copy of the application was installed decides who updates it: the
// release folder replaces itself; a copy that the system's package manager
// installed is updated by that package manager alone, from the apt repository
// that the package names as its source.
#pragma once

#include <string>
#include <string_view>

namespace updater {

// The install kind of the release folder (the build setting
// TANDREL_INSTALL_KIND), the one kind that downloads and installs updates.
inline constexpr std::string_view self_updating_kind = "folder";

// True only for the release folder; every other kind ("deb") checks and
// reports, and never downloads, unpacks or asks for a password.
bool updates_itself(std::string_view install_kind);

// "Tandrel 1.2.0 is available from Tandrel's package repository; the system's
// software updates (or sudo apt upgrade) install it".
std::string package_manager_notice(std::string_view product_name, std::string_view version);

}
