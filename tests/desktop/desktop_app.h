// A fixture for the application library: an application with a main window on
// the shell's in-memory backend.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <shell/app.h>
#include <shell/testing/memory_backend.h>

#include "../shell/product_names.h"

// A context with just the configuration filled in: no assets, page scripts or access entries are
// set here. Without the main window the window list stays empty, so the application starts with
// none.
inline shell::Context desktop_context(bool with_main_window = true)
{
    shell::Context context;
    context.config.product_name = "Tandrel";
    context.config.version = "1.0.0";
    context.config.identifier = "com.tandrel.desktop";
    context.config.names = product_names();
    if (with_main_window) {
        shell::WindowConfig window;
        window.label = "main";
        window.title = "Tandrel";
        window.width = 1400;
        window.height = 900;
        context.config.windows.push_back(window);
    }
    return context;
}

// A running application and the controls of its backend. The recorder extension shares ownership
// of the navigation list, so the list stays the same one when this struct is moved. handle() needs
// app to be set; main_window() is empty when no such window exists.
struct DesktopApp {
    std::unique_ptr<shell::App> app;
    shell::MemoryControls controls;
    // Every navigation the main window was asked to make, in order.
    std::shared_ptr<std::vector<std::string>> navigations = std::make_shared<std::vector<std::string>>();

    shell::AppHandle handle() const { return app->handle(); }
    std::optional<shell::Window> main_window() const { return handle().get_window("main"); }
};

struct DesktopAppOptions {
    std::vector<shell::Extension> extensions = {};
    shell::SetupStep setup = {};
    bool with_main_window = true;
    // Called with the controls before the application is built.
    std::function<void(shell::MemoryControls&)> before_build = {};
};

// A page call to `command` of an extension, answered into `answer`.
inline void call_command(shell::Extension const& extension, shell::AppHandle const& app, shell::Window const& window,
    std::string const& command, nlohmann::json args, std::optional<base::Result<nlohmann::json>>& answer)
{
    // The command is called directly, with no lookup in the access table, as if by the start page
    // in the main window.
    shell::Invocation invocation { .command = command,
        .args = std::move(args),
        .window = window,
        .webview_label = "main",
        .page_url = "tandrel-app://localhost/index.html",
        .local = true,
        .respond = {} };
    // `answer` is held by reference and must outlive any late response. It stays empty until the
    // command responds.
    invocation.respond = [&answer](base::Result<nlohmann::json> result) { answer = std::move(result); };
    // The command must exist: the lookup result is used unchecked.
    extension.commands.find(command)->second(app, std::move(invocation));
}

// Builds the application; its first page has committed when this returns.
inline base::Result<DesktopApp> start_desktop_app(DesktopAppOptions options)
{
    auto [backend, controls] = shell::make_memory_backend();
    if (options.before_build)
        options.before_build(controls);
    DesktopApp running;
    running.controls = controls;
    shell::Extension recorder;
    recorder.name = "navigation-recorder";
    recorder.on_navigation = [navigations = running.navigations](
                                 shell::Window const&, weburl::Url const&, std::string_view href) {
        // Notes the address and returns true, so recording does not itself refuse the navigation.
        navigations->emplace_back(href);
        return true;
    };
    shell::Builder builder(std::move(backend));
    for (auto& extension : options.extensions)
        builder.extension(std::move(extension));
    builder.extension(std::move(recorder));
    if (options.setup)
        builder.setup(std::move(options.setup));
    // A failed build returns its error to the caller here, before any page commits.
    running.app = TRY(std::move(builder).build(desktop_context(options.with_main_window)));
    if (options.with_main_window)
        running.controls.commit("main");
    return running;
}
