// Replacing the application folder as root, after the desktop's password
// prompt: pkexec runs our root installer on a copy of the package.
#pragma once

#include <filesystem>
#include <span>

#include <updater/install.h>

namespace updater {

// Writes the package and its signature (options.signature) into a private
// folder in the system's temporary folder and runs the root installer on them
// through pkexec. With a main-thread runner pkexec is started from the main
// thread, which goes on drawing while the prompt is open; this thread waits for
// its end. Without one, it runs on this thread. What pkexec and the installer
// print is dropped: it may quote the package, which a server controls.
//
// Fails with privileged_move_failed (kind Io) when no root installer is found,
// the prompt is dismissed or refused, or the installer fails; with kind
// Cancelled when the application quits while the prompt is open: the
// installer may then still run, so its files are left in place.
UpdateResult<> install_with_privileges(
    std::span<char const> package, std::filesystem::path const& install_location, InstallOptions const& options);

}
