// The state behind AppHandle and Window, and the core's operations on it that
// AppCore hands to the backend. Not part of the public interface.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <shell/app.h>
#include <shell/backend/app_core.h>
#include <shell/backend/backend.h>
#include <shell/page_resources.h>
#include <shell/runtime/main_queue.h>
#include <shell/runtime/task_runtime.h>

#include "notification_bounds.h"
#include "notifications.h"

namespace shell {

// The core's record of one window: what backends see of it, and the core's own.
struct CoreWindow final : WindowRecord {
    std::weak_ptr<AppState> app;

    // Main thread only.
    bool page_committed = false;
    std::vector<std::string> held_scripts;
    // What the current page made (images, menus, trays); see shell/page_resources.h.
    std::shared_ptr<PageResources> page_resources;

    // The notifications its pages show (see notifications.cpp): how fast,
    // which of the current page's are open, and whether the window asks for
    // attention for them.
    NotificationRate notification_rate;
    OpenNotifications page_notifications;
    bool needs_attention = false;

    std::mutex handlers_mutex;
    std::vector<std::shared_ptr<std::function<void(WindowEvent const&)>>> handlers;
};

// Every window record is the core's.
inline CoreWindow& core_window(WindowRecord& window) { return static_cast<CoreWindow&>(window); }
inline std::shared_ptr<CoreWindow> core_window(std::shared_ptr<WindowRecord> const& window)
{
    return std::static_pointer_cast<CoreWindow>(window);
}

// A page's listener (see shell/page_events.h): of an event by name, an
// application listener that hands each event to the page; of the
// application's own events, an entry that the app-event handler reads.
struct PageListener {
    ListenerId id;
    std::string event;
    std::int64_t handler;
    Window window;
};

struct Listener {
    ListenerId id;
    std::string event;
    std::shared_ptr<std::function<void(std::string_view)>> function;
};

struct AppState : std::enable_shared_from_this<AppState> {
    Context context;
    std::vector<Extension> extensions;
    std::vector<std::pair<std::string, std::string>> extra_csp_sources;
    // The pages the application said it will show (Builder::page_origin).
    std::vector<std::string> page_origins;
    std::thread::id main_thread;

    // What the backend sees of the application.
    AppCore core { *this };
    // Main thread only; null once the application object is gone.
    Backend* backend = nullptr;
    bool exit_requested = false;
    int exit_code = 0;

    mutable std::mutex windows_mutex;
    std::vector<std::shared_ptr<CoreWindow>> windows;  // open windows, in creation order

    std::mutex listeners_mutex;
    std::vector<Listener> listeners;

    std::mutex page_listeners_mutex;
    std::vector<PageListener> page_listeners;
    // Pages' listeners of the application's own events
    // (plugin:app|register_listener), `event` being the event's name; under
    // page_listeners_mutex, like the flag that says the handler that hands
    // those events on is registered.
    std::vector<PageListener> app_event_page_listeners;
    ListenerId next_app_event_listener_id = 1;
    bool app_events_reach_pages = false;

    // Each extension's state slot, by extension name (see shell/extension_state.h).
    std::mutex extension_states_mutex;
    std::map<std::string, std::any, std::less<>> extension_states;
    ListenerId next_listener_id = 1;

    // Main thread only.
    std::vector<std::shared_ptr<TrayRecord>> trays;
    // Under listeners_mutex.
    std::vector<std::shared_ptr<std::function<void(AppHandle const&, AppEvent const&)>>> app_event_handlers;

    // Main thread only.
    NotificationTable notifications;

    MainQueue main_queue;
    TaskRuntime runtime;

    bool on_main_thread() const { return std::this_thread::get_id() == main_thread; }
};

// The core's operations; AppCore hands the backend those it raises as events.

// The address a window entry opens: an absolute URL as it is, anything else a
// path under the local scheme.
std::string resolve_window_url(std::string_view local_scheme, std::string_view configured);
bool navigation_allowed(AppState&, std::shared_ptr<CoreWindow> const&, std::string_view url);
void page_committed(AppState&, CoreWindow&);
bool close_requested(AppState&, std::shared_ptr<CoreWindow> const&);
// The window is gone, whoever destroyed it.
void window_destroyed(AppState&, std::shared_ptr<CoreWindow> const&);
void dispatch_window_event(AppState&, std::shared_ptr<CoreWindow> const&, WindowEvent const&);
void deliver_open_urls(AppState&, std::vector<std::string> const& urls);
void dispatch_tray_event(AppState&, TrayRecord const&, TrayEvent const&);
void dispatch_menu_event(AppState&, TrayRecord const&, std::string_view id);
void dispatch_app_event(AppState&, AppEvent const&);
void request_exit(AppState&, int code);

std::shared_ptr<CoreWindow> find_window(AppState const&, std::string_view label);
// The application a window belongs to; null once it has ended.
inline std::shared_ptr<AppState> app_of(Window const& window) { return core_window(*window.record()).app.lock(); }
// What an operation on a page's resources works on, while its application runs.
struct OpenPage {
    std::shared_ptr<AppState> app;
    CoreWindow& window;
    PageResources& resources;
};
inline std::optional<OpenPage> open_page(Window const& page)
{
    auto app = app_of(page);
    if (!app)
        return std::nullopt;
    return OpenPage { std::move(app), core_window(*page.record()), page_resources(page) };
}

// The page listeners a window's page registered end with its page (see page_events.cpp).
void forget_page_listeners(AppState&, WindowRecord const&);
// The page is replaced or its window goes: every resource it made ends (see page_resources.cpp).
void end_page_resources(AppState&, CoreWindow&);
// The menu part of close_resource (see menu_tree.cpp): the node goes with
// every item below it, and what showed it is redrawn.
void close_menu_node(AppState&, CoreWindow&, PageResources&, ResourceId);
// The page of the window ends while it shows a menu bar.
void take_down_window_menu(AppState&, CoreWindow&);
std::vector<std::string> page_api_scripts(AppState const&);

}
