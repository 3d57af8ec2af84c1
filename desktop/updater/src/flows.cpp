#include <updater/flows.h>

#include <string>
#include <thread>

#include <shell/diagnostics.h>
#include <updater/checker.h>
#include <updater/extension.h>
#include <updater/install.h>
#include <updater/install_kind.h>

#include "temporary_folder.h"

namespace updater {

namespace {

// The texts of one flow; "{}" is where the error text or version goes.
struct FlowMessages {
    std::string_view not_available;
    std::string_view up_to_date;
    std::string_view check_failed;
    std::string_view found;
    std::string_view install_failed;
    std::string_view package_manager;  // before the package manager's notice
};

constexpr FlowMessages startup_messages {
    .not_available = "[updater] not available: ",
    .up_to_date = "[updater] app is up to date",
    .check_failed = "[updater] check failed: ",
    .found = "[updater] update available: v",
    .install_failed = "[updater] install failed: ",
    .package_manager = "[updater] ",
};

constexpr FlowMessages tray_messages {
    .not_available = "[updater] tray: not available: ",
    .up_to_date = "[updater] tray: already up to date",
    .check_failed = "[updater] tray: check failed: ",
    .found = "[updater] tray: downloading v",
    .install_failed = "[updater] tray: install failed: ",
    .package_manager = "[updater] tray: ",
};

void run_flow(FlowSteps const& steps, FlowMessages const& messages)
{
    auto print = [&](std::string_view prefix, std::string_view detail = {}) {
        steps.print_line(std::string(prefix) + std::string(detail));
    };

    auto checker = steps.make_checker();
    if (!checker) {
        print(messages.not_available, checker.error().display());
        return;
    }
    auto checked = steps.check(*checker);
    if (!checked) {
        print(messages.check_failed, checked.error().display());
        return;
    }
    if (!*checked) {
        print(messages.up_to_date);
        return;
    }
    auto const& record = **checked;
    // The package manager updates this copy: say so, and fetch nothing.
    if (!steps.updates_itself) {
        print(messages.package_manager, package_manager_notice(steps.product_name, record.version));
        return;
    }
    print(messages.found, record.version);
    if (auto installed = steps.install(record); !installed)
        print(messages.install_failed, installed.error().display());
}

}

FlowSteps application_flow_steps(shell::AppHandle const& app)
{
    return {
        .make_checker = [app] { return make_update_checker(app); },
        .check = check_for_update,
        .install =
            [app](UpdateRecord const& record) {
                return fetch_and_install(
                    record, [](std::size_t, std::optional<std::uint64_t>) {}, [] {},
                    [app](std::function<void()> function) {
                        return app.run_on_main_thread(std::move(function)).has_value();
                    });
            },
        .print_line = [](std::string_view line) { shell::write_diagnostic_line(line); },
        .wait =
            [cancellation = updater_cancellation(app)](std::chrono::milliseconds delay) {
                if (!cancellation) {
                    std::this_thread::sleep_for(delay);
                    return true;
                }
                return !cancellation->wait_for(delay);
            },
        .updates_itself = updates_itself(app.package_info().bundle_type),
        .product_name = app.config().product_name,
        .tidy_up = [] { remove_stale_package_folders(system_temp_folder()); },
    };
}

void run_startup_check(FlowSteps const& steps)
{
    if (steps.tidy_up)
        steps.tidy_up();
    if (steps.wait(startup_check_delay))
        run_flow(steps, startup_messages);
}

void run_tray_check(FlowSteps const& steps) { run_flow(steps, tray_messages); }

void auto_check_update(shell::AppHandle app) { run_startup_check(application_flow_steps(app)); }

void check_for_updates(shell::AppHandle app) { run_tray_check(application_flow_steps(app)); }

}
