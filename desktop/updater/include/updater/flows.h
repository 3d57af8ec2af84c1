// The two update flows: the start-up check and the tray's check. Each runs on
// a worker of the shell's task runtime, reports on standard error and installs
// a newer release without asking, unless the system's package manager
// installed this copy: then it only says that a newer release is available
// and what installs it.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <shell/app.h>
#include <updater/checker.h>
#include <updater/update_error.h>
#include <updater/update_record.h>

namespace updater {

// What a flow run uses; the defaults come from the application (see below),
// tests give their own.
struct FlowSteps {
    std::function<UpdateResult<UpdateChecker>()> make_checker;
    std::function<UpdateResult<std::optional<UpdateRecord>>(UpdateChecker const&)> check;
    std::function<UpdateResult<>(UpdateRecord const&)> install;  // download, verify, install
    std::function<void(std::string_view line)> print_line;       // one diagnostic line, without newline
    // Waits before the start-up check; false when the application quits meanwhile.
    std::function<bool(std::chrono::milliseconds)> wait;
    // False for a copy the package manager installed: a newer release is
    // reported with package_manager_notice and nothing is installed.
    bool updates_itself = true;
    std::string product_name = {};  // for that line
    // Removes what earlier runs left behind; the start-up check calls it
    // first, once, before its wait.
    std::function<void()> tidy_up = {};
};

inline constexpr std::chrono::milliseconds startup_check_delay { 5000 };

// The steps of a real run: make_update_checker and check_for_update,
// fetch_and_install with do-nothing callbacks and the privileged move on the
// main thread, lines to standard error, a wait that ends early when the
// application quits (the run then ends without a line), the install kind
// and product name of the application's context, and the removal of stale
// package folders from the temporary folder (remove_stale_package_folders).
FlowSteps application_flow_steps(shell::AppHandle const&);

void run_startup_check(FlowSteps const&);
void run_tray_check(FlowSteps const&);

// Task bodies: the setup step spawns auto_check_update once, the tray's
// "check_update" item spawns check_for_updates on every click.
void auto_check_update(shell::AppHandle app);
void check_for_updates(shell::AppHandle app);

}
