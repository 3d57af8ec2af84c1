#include "setup.h"

#include <memory>

#include <desktop/main_window.h>
#include <updater/flows.h>

#include "base_url.h"
#include "deep_link.h"
#include "page_global.h"
#include "service.h"

namespace desktop {

namespace {

// Closing the main window hides it; the application, the web view and its page
// stay as they are. The handler keeps only a weak reference to the window: the
// window owns its handlers, and a strong one would keep both alive for ever.
void hide_instead_of_closing(shell::Window const& window)
{
    std::weak_ptr<shell::WindowRecord> weak_window = window.record();
    window.on_window_event([weak_window](shell::WindowEvent const& event) {
        if (event.kind != shell::WindowEvent::Kind::CloseRequested)
            return;
        event.prevent_close();
        if (auto state = weak_window.lock())
            base::ignore_failure(shell::Window(std::move(state)).hide(), "a failure to hide still refuses the close");
    });
}

}

base::Result<> setup(shell::AppHandle const& app) { return setup_with(app, SetupSteps {}); }

shell::SetupStep make_setup(SetupSteps steps)
{
    return [steps = std::move(steps)](shell::AppHandle const& app) { return setup_with(app, steps); };
}

base::Result<> setup_with(shell::AppHandle const& app, SetupSteps const& steps)
{
    // The version is the one this build was configured with.
    std::string base = base_url();
    std::string const& version = app.config().version;

    // The page global, for the document the main window holds now (the start
    // page). A window that is missing or refuses the script changes nothing:
    // the page then works with its built-in values.
    if (auto window = app.get_window(main_window_label))
        base::ignore_failure(window->eval(page_global_script(base, version)),
            "only a window that has closed refuses a script, and its page is gone");

    // A tray that cannot be made ends the setup step here.
    TRY(setup_tray(app, steps.tray_check));

    // The link listener, with its own application handle.
    app.listen(std::string(deep_link_event),
        [handle = app](std::string_view payload) { handle_deep_link_payload(handle, payload); });
    // Launched again with nothing to open, the application shows itself: on a
    // desktop without a status area, that is how a hidden window comes back.
    app.on_app_event([](shell::AppHandle const& app, shell::AppEvent const& event) {
        if (event.kind == shell::AppEvent::Kind::Reopen)
            show_main_window(app);
    });

    // The start-up update check runs detached with its own application
    // handle; nobody waits for it or learns its outcome.
    app.spawn([check = steps.startup_check, handle = app] { check(handle); });

    // The main window hides when asked to close.
    auto window = app.get_window(main_window_label);
    if (!window)
        return base::fail("the main window does not exist");
    hide_instead_of_closing(*window);
    return {};
}

}
