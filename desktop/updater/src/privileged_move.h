// Replacing the application folder as root, after the desktop's password prompt.
#pragma once

#include <filesystem>

#include <updater/cancellation.h>
#include <updater/install.h>

namespace updater {

// Removes install_location and moves staging into its place as root. With a
// main-thread runner the prompt's program is started from the main thread,
// which goes on drawing while it runs; this thread waits for its end. Without
// one, it runs on this thread. Fails with privileged_move_failed (kind Io), or
// with kind Cancelled when the application quits while the prompt is open; the
// command may then still run, so the caller keeps the staging folder.
UpdateResult<> move_with_privileges(std::filesystem::path const& install_location, std::filesystem::path const& staging,
    MainThreadRunner const& run_on_main_thread, CancellationPtr const& cancellation);

}
