// The one-time setup step the shell runs once the event loop and the main
// window exist, and the main window's close handling.
#pragma once

#include <functional>

#include <shell/app.h>
#include <tray.h>
#include <updater/flows.h>

namespace desktop {

// The background work the setup step starts; tests give their own.
struct SetupSteps {
    // Spawned once, as a detached task.
    std::function<void(shell::AppHandle)> startup_check = updater::auto_check_update;
    // Spawned for each "Check for Updates..." choice in the tray.
    TrayUpdateCheck tray_check = updater::check_for_updates;
};

// Hands the base URL and version to the start page, sets up the tray and the
// link listener, starts the start-up update check and makes closing the main
// window hide it.
base::Result<> setup(shell::AppHandle const&);
base::Result<> setup_with(shell::AppHandle const&, SetupSteps const&);
shell::SetupStep make_setup(SetupSteps);

}
