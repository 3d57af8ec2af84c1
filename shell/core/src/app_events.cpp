// Events of the application as a whole: links handed over by the system, and
// a later launch asking the running instance to show itself.
#include <shell/app.h>

#include "app_state.h"

namespace shell {

void deliver_open_urls(AppState& app, std::vector<std::string> const& urls)
{
    AppHandle handle(app.shared_from_this());
    for (auto const& extension : app.extensions) {
        if (extension.on_open_urls)
            extension.on_open_urls(handle, urls);
    }
}

void AppHandle::on_app_event(std::function<void(AppHandle const&, AppEvent const&)> handler) const
{
    std::scoped_lock lock(state_->listeners_mutex);
    state_->app_event_handlers.push_back(
        std::make_shared<std::function<void(AppHandle const&, AppEvent const&)>>(std::move(handler)));
}

void dispatch_app_event(AppState& app, AppEvent const& event)
{
    if (app.exit_requested)
        return;
    std::vector<std::shared_ptr<std::function<void(AppHandle const&, AppEvent const&)>>> handlers;
    {
        std::scoped_lock lock(app.listeners_mutex);
        handlers = app.app_event_handlers;
    }
    AppHandle handle(app.shared_from_this());
    for (auto const& handler : handlers)
        (*handler)(handle, event);
}

}
