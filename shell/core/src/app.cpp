// The running application: its event loop, its end, and what its end releases.
#include <shell/app.h>

#include <shell/backend/backend.h>

#include "app_state.h"

namespace shell {

App::App(std::shared_ptr<AppState> state, std::unique_ptr<Backend> backend)
    : state_(std::move(state))
    , backend_(std::move(backend))
{
}

App::~App()
{
    state_->main_queue.close();
    // Running tasks finish first; their calls to the event loop now fail at once.
    state_->runtime.shutdown();
    state_->backend = nullptr;
    std::vector<std::shared_ptr<CoreWindow>> windows;
    {
        std::scoped_lock lock(state_->windows_mutex);
        windows.swap(state_->windows);
    }
    // Handles to the windows may outlive the application; their native parts may not.
    for (auto const& window : windows) {
        end_page_resources(*state_, *window);
        window->destroyed = true;
        window->native.reset();
    }
    // Tray handlers often hold what holds the application.
    auto trays = std::move(state_->trays);
    state_->trays.clear();
    for (auto const& tray : trays)
        tray->native.reset();
    backend_.reset();

    // Handlers, listeners and extensions often hold handles to the application
    // or its windows; dropping them here breaks those cycles.
    state_->exit_requested = true;
    std::vector<std::shared_ptr<std::function<void(WindowEvent const&)>>> handlers;
    for (auto const& window : windows) {
        std::scoped_lock lock(window->handlers_mutex);
        handlers.insert(handlers.end(), window->handlers.begin(), window->handlers.end());
        window->handlers.clear();
    }
    std::vector<Listener> listeners;
    std::vector<std::shared_ptr<std::function<void(AppHandle const&, AppEvent const&)>>> app_event_handlers;
    {
        std::scoped_lock lock(state_->listeners_mutex);
        listeners.swap(state_->listeners);
        app_event_handlers.swap(state_->app_event_handlers);
    }
    auto extensions = std::move(state_->extensions);
    state_->extensions.clear();
}

AppHandle App::handle() const { return AppHandle(state_); }

int App::run()
{
    if (!state_->exit_requested) {
        backend_->run();
        // The loop ended without an exit request (the window system went away).
        request_exit(*state_, 0);
    }
    return state_->exit_code;
}

void request_exit(AppState& app, int code)
{
    if (app.exit_requested)
        return;
    app.exit_requested = true;
    app.exit_code = code;
    AppHandle handle(app.shared_from_this());
    for (auto const& extension : app.extensions) {
        if (extension.on_exit)
            extension.on_exit(handle);
    }
    // Nothing the application showed stays on the desktop to be clicked.
    withdraw_all_notifications(app);
    app.main_queue.close();
    if (app.backend)
        app.backend->quit();
}

}
