/*
 * Carries a window through its life in the core: lookup by label, first page commit, event
 * delivery, close request and removal. Events reach the extensions first, then the window's own
 * handlers. A close request goes out as an event that can stop it; otherwise the backend's window
 * goes and window_destroyed takes the record off the list, and the last one gone ends the
 * application.
 */
#include "app_state.h"

namespace shell {

std::shared_ptr<CoreWindow> find_window(AppState const& app, std::string_view label)
{
    std::scoped_lock lock(app.windows_mutex);
    for (auto const& window : app.windows) {
        if (window->label == label)
            return window;
    }
    return nullptr;
}

void page_committed(AppState& app, CoreWindow& window)
{
    // The page before this one is gone, and with it what it made.
    end_page_resources(app, window);
    if (window.page_committed)
        return;
    window.page_committed = true;
    // Moved to a local first, so that a script that leads to changes in held_scripts cannot upset
    // the loop.
    auto scripts = std::move(window.held_scripts);
    window.held_scripts.clear();
    for (auto const& script : scripts) {
        if (!app.backend || window.destroyed)
            return;
        base::ignore_failure(app.backend->evaluate_script(window, script),
            "a held script fails as one run at once would: the page goes without it");
    }
}

void dispatch_window_event(AppState& app, std::shared_ptr<CoreWindow> const& window, WindowEvent const& event)
{
    if (event.kind == WindowEvent::Kind::Focused && event.focused)
        notification_window_focused(app, *window);
    Window handle(window);
    for (auto const& extension : app.extensions) {
        if (extension.on_window_event)
            extension.on_window_event(handle, event);
    }
    // A copy, so that handlers may attach further handlers.
    std::vector<std::shared_ptr<std::function<void(WindowEvent const&)>>> handlers;
    {
        std::scoped_lock lock(window->handlers_mutex);
        handlers = window->handlers;
    }
    // Called without the lock, so a handler may take handlers_mutex again; the copied pointers
    // keep each function alive until the loop ends.
    for (auto const& handler : handlers)
        (*handler)(event);
}

void window_destroyed(AppState& app, std::shared_ptr<CoreWindow> const& window)
{
    if (window->destroyed)
        return;
    end_page_resources(app, *window);
    // Set before the Destroyed event goes out, so that a handler that leads back here returns at
    // the check above.
    window->destroyed = true;
    bool last_window = false;
    {
        std::scoped_lock lock(app.windows_mutex);
        std::erase(app.windows, window);
        last_window = app.windows.empty();
    }
    dispatch_window_event(
        app, window, WindowEvent { .kind = WindowEvent::Kind::Destroyed, .position = {}, .size = {} });
    // Handlers often hold a handle to their own window.
    std::vector<std::shared_ptr<std::function<void(WindowEvent const&)>>> handlers;
    {
        std::scoped_lock lock(window->handlers_mutex);
        // Swapped out under the lock but freed after it, since freeing a handler runs the
        // destructors of what it captured. This also breaks the cycle of a window owning a handler
        // that owns the window.
        handlers.swap(window->handlers);
    }
    handlers.clear();
    // Nothing would be left on screen to quit from.
    if (last_window)
        request_exit(app, 0);
}

bool close_requested(AppState& app, std::shared_ptr<CoreWindow> const& window)
{
    if (window->destroyed)
        return false;
    WindowEvent event { .kind = WindowEvent::Kind::CloseRequested, .position = {}, .size = {} };
    dispatch_window_event(app, window, event);
    if (event.close_prevented)
        return true;
    if (app.backend)
        app.backend->destroy_window(*window);
    // Does nothing if destroy_window has already led to it, since the destroyed flag is then set.
    window_destroyed(app, window);
    return false;
}

}
