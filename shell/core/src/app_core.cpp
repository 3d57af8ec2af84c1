// What the backend reads of the application and the events it raises: each
// hands over to the core's own operation.
#include <shell/backend/app_core.h>

#include <shell/menu_tree.h>
#include <shell/page_resources.h>

#include "app_state.h"

namespace shell {

Context const& AppCore::context() const { return app_.context; }

AppHandle AppCore::handle() const { return AppHandle(app_.shared_from_this()); }

LocalSchemeSettings AppCore::local_scheme_settings() const
{
    auto const& security = app_.context.config.security;
    return LocalSchemeSettings {
        .csp = security.csp,
        .disable_csp_additions = security.disable_csp_additions,
        .extra_csp_sources = app_.extra_csp_sources,
        .local_scheme = app_.context.config.names.local_scheme,
    };
}

std::string AppCore::window_url(WindowConfig const& config) const
{
    return resolve_window_url(app_.context.config.names.local_scheme, config.url);
}

std::vector<std::string> AppCore::page_api_scripts() const { return shell::page_api_scripts(app_); }

std::vector<std::shared_ptr<WindowRecord>> AppCore::windows() const
{
    std::scoped_lock lock(app_.windows_mutex);
    return { app_.windows.begin(), app_.windows.end() };
}

std::shared_ptr<WindowRecord> AppCore::find_window(std::string_view label) const
{
    return shell::find_window(app_, label);
}

std::vector<std::shared_ptr<TrayRecord>> const& AppCore::trays() const { return app_.trays; }

int AppCore::exit_code() const { return app_.exit_code; }

std::size_t AppCore::queued_calls() const { return app_.main_queue.size(); }

std::vector<std::string> const& AppCore::page_origins() const { return app_.page_origins; }

void AppCore::run_queued_calls() { app_.main_queue.drain(); }

bool AppCore::navigation_allowed(std::shared_ptr<WindowRecord> const& window, std::string_view url)
{
    return shell::navigation_allowed(app_, core_window(window), url);
}

void AppCore::page_committed(WindowRecord& window) { shell::page_committed(app_, core_window(window)); }

void AppCore::page_replaced(WindowRecord const& window)
{
    forget_page_listeners(app_, window);
    if (auto record = shell::find_window(app_, window.label); record && record.get() == &window)
        end_page_resources(app_, *record);
}

void AppCore::menu_item_chosen(std::shared_ptr<WindowRecord> const& window, std::string_view id)
{
    page_menu_item_chosen(Window(window), id);
}

std::optional<NotificationId> AppCore::show_page_notification(
    std::shared_ptr<WindowRecord> const& window, Notification notification, std::optional<NotificationId> replacing)
{
    return shell::show_page_notification(app_, core_window(window), std::move(notification), replacing);
}

void AppCore::notification_clicked(NotificationId id, std::optional<std::size_t> button)
{
    shell::notification_clicked(app_, id, button);
}

bool AppCore::close_requested(std::shared_ptr<WindowRecord> const& window)
{
    return shell::close_requested(app_, core_window(window));
}

void AppCore::window_event(std::shared_ptr<WindowRecord> const& window, WindowEvent const& event)
{
    dispatch_window_event(app_, core_window(window), event);
}

void AppCore::open_urls(std::vector<std::string> const& urls) { deliver_open_urls(app_, urls); }

void AppCore::tray_event(TrayRecord const& tray, TrayEvent const& event) { dispatch_tray_event(app_, tray, event); }

void AppCore::menu_event(TrayRecord const& tray, std::string_view id) { dispatch_menu_event(app_, tray, id); }

void AppCore::app_event(AppEvent const& event) { dispatch_app_event(app_, event); }

void AppCore::exit(int code) { request_exit(app_, code); }

std::vector<Extension> const& AppCore::extensions() const { return app_.extensions; }

}
