// The root installer, tandrel-desktop-install: replaces the application folder
// it is installed in, <folder>/libexec/tandrel-desktop-install, with the
// content of a signed package, and only when that folder is root's alone. The
// updater runs it through pkexec; an administrator may run it by hand:
//
//   pkexec /opt/tandrel-desktop-1.0.0/libexec/tandrel-desktop-install /opt/tandrel-desktop-1.0.0
//       "$(base64 -w0 PACKAGE.tar.gz.minisig)" < PACKAGE.tar.gz
//
// It opens no path its caller names: the package arrives on standard input,
// which the caller opened with its own rights, and the signature as an
// argument. It reads the package once into its own memory, checks that copy's
// signature against the key built into it, and unpacks that same copy. So
// whoever may run it (polkit keeps an administrator's authorisation for a few
// minutes) can do no more than put a newer signed release into this folder.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include <updater/update_error.h>

namespace updater {

struct RootInstallRequest {
    std::filesystem::path install_location;  // must be the installer's own folder
    std::string signature;                   // the manifest's form: base64 of the .minisig file
};

// The two arguments after the program's name: the folder, an absolute path
// with no "." or ".." in it, and the signature text.
UpdateResult<RootInstallRequest> parse_root_install_arguments(std::span<char const* const> arguments);

// The folder the installer at `executable` replaces: the one whose libexec/
// holds it. The executable and its libexec/ must be root's alone.
UpdateResult<std::filesystem::path> own_install_location(std::filesystem::path const& executable);

// As root, replaces `own_location`, which the request must name, with the
// package read from `package_input`, verified against `pubkey` (base64 of the
// public-key file):
//
// - first the folder, every folder above it and its marker must be root's
//   alone (see root_only.h), and the marker must name a version;
// - the package must be a regular file within the build's cap, and its
//   signature must name a version;
// - then, holding a lock file beside the folder that only root may open, it
//   reads the marker again and refuses a package older than what the folder
//   now holds (another installation may have finished meanwhile);
// - it unpacks the package into a root-owned staging folder beside the
//   folder, with the updater's archive rules and no write bits for group and
//   others, swaps the two folders in one rename (the folder is never missing)
//   and removes the old one.
//
// Everything beside the folder is reached from an open descriptor of its
// parent, and nothing there is followed through a link.
UpdateResult<> install_as_root(
    RootInstallRequest const&, std::filesystem::path const& own_location, int package_input, std::string_view pubkey);

}
