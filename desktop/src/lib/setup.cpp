#include "setup.h"

#include <memory>

#include "base_url.h"
#include "page_global.h"
#include "service.h"

#include <updater/flows.h>

namespace desktop {

namespace {

// Closing the main window hides it; the application, the web view and its page
// stay as they are. The handler keeps only a weak reference to the window: the
// window owns its handlers, and a strong one would keep both alive for ever.
void hide_instead_of_closing(shell::Window const& window)
{
    std::weak_ptr<shell::WindowState> weak_window = window.state();
    window.on_window_event([weak_window](shell::WindowEvent const& event) {
        if (event.kind != shell::WindowEvent::Kind::CloseRequested)
            return;
        event.prevent_close();
        if (auto state = weak_window.lock())
            (void)shell::Window(std::move(state)).hide();  // a failure to hide still refuses the close
    });
}

}

shell::Result<> setup(shell::AppHandle const& app)
{
    // 1.
    std::string base = base_url();

    // 2. The page global, for the document the main window holds now (the start
    //    page). A window that is missing or refuses the script changes nothing:
    //    the page then works with its built-in values.
    if (auto window = app.get_window(main_window_label))
        (void)window->eval(page_global_script(base, version_text));

    // 3. TRAY: `setup_tray(app)` goes here; its error is returned unchanged and
    //    ends the setup step before the steps below.

    // 4. LINK LISTENER: the listener for "deep-link://new-url", holding its own
    //    application handle and passing each payload to deep-link handling, goes here.

    // 5. The start-up update check runs detached with its own application
    //    handle; nobody waits for it or learns its outcome.
    app.spawn([handle = app] { updater::auto_check_update(handle); });

    // 6.
    auto window = app.get_window(main_window_label);
    if (!window)
        return shell::fail("the main window does not exist");
    hide_instead_of_closing(*window);

    // 7.
    return {};
}

}
