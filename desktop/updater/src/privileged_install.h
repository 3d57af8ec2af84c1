// Replacing the application folder as root, after the desktop's password
// prompt: pkexec runs our root installer on a copy of the package.
#pragma once

#include <filesystem>
#include <span>

#include <updater/install.h>

namespace updater {

// Runs the folder's own root installer (<folder>/libexec/tandrel-desktop-install)
// through pkexec, the package as its standard input (a file in memory) and
// its signature (options.signature) as an argument. With a main-thread runner
// pkexec is started from the main thread, which goes on drawing while the
// prompt is open; this thread waits for its end. Without one, it runs on this
// thread. What pkexec and the installer print is dropped: it may quote the
// package, which a server controls.
//
// A folder that others than root may change is refused at once with one line
// that says why, and nobody is asked for a password: the root installer would
// refuse it too. Fails with privileged_move_failed (kind Io) when there is no
// root installer, the prompt is dismissed or refused, or the installer fails;
// with kind Cancelled when the application quits while the prompt is open
// (the installer, if it still runs, reads its own descriptor of the package).
UpdateResult<> install_with_privileges(
    std::span<char const> package, std::filesystem::path const& install_location, InstallOptions const& options);

}
