// The root installer, tandrel-desktop-install: replaces an application folder
// that only root may change with the content of a signed package. The updater
// runs it through pkexec; an administrator may run it by hand:
//
//   pkexec /opt/tandrel-desktop-1.0.0/libexec/tandrel-desktop-install
//       PACKAGE.tar.gz PACKAGE.tar.gz.minisig /opt/tandrel-desktop-1.0.0
//
// Everything it is given lies in folders a user may change while the password
// prompt is open, so it trusts none of it: it reads the package once into its
// own memory and checks that copy's signature against the key built into it,
// then unpacks that same copy.
#pragma once

#include <filesystem>
#include <span>
#include <string_view>

#include <updater/update_error.h>

namespace updater {

struct RootInstallRequest {
    std::filesystem::path package;           // the gzip tar
    std::filesystem::path signature;         // its .minisig file
    std::filesystem::path install_location;  // the application folder to replace
};

// The three arguments after the program's name, each an absolute path with no
// "." or ".." in it; the folder's own name neither empty, "." nor "..".
UpdateResult<RootInstallRequest> parse_root_install_arguments(std::span<char const* const> arguments);

// A program that root runs must be root's to change alone: the executable and
// its folder must be owned by root and writable by neither group nor others.
UpdateResult<> check_own_location(std::filesystem::path const& executable);

// As root: checks the folder's marker, reads the package and the signature
// (never through a link, never more than the build accepts), verifies the
// package against `pubkey` (the configuration's form, base64 of the public-key
// file), waits for any other root installation beside the folder, unpacks the
// package into a root-owned staging folder beside the application folder with
// the updater's archive rules and no write bits for group and others, swaps
// the two folders in one rename (the application folder is never missing) and
// removes the old one. Everything beside the folder is reached from an open
// descriptor of its parent, so renaming the folders on the way cannot send a
// write elsewhere.
UpdateResult<> install_as_root(RootInstallRequest const&, std::string_view pubkey);

}
