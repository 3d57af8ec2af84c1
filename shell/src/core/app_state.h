// The state behind AppHandle and Window, and the functions through which a
// backend reports what happens on its side. Not part of the public interface.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <shell/app.h>
#include <shell/backend/backend.h>

#include "../runtime/main_queue.h"
#include "../runtime/task_runtime.h"

namespace shell {

struct PageResources;

struct WindowState {
    std::string label;
    WindowConfig config;
    std::weak_ptr<AppState> app;

    // Main thread only.
    bool page_committed = false;
    std::vector<std::string> held_scripts;
    bool destroyed = false;
    std::unique_ptr<NativeWindow> native;
    // What the current page made (images, menus, trays); see page_resources.h.
    std::shared_ptr<PageResources> page_resources;

    std::mutex handlers_mutex;
    std::vector<std::shared_ptr<std::function<void(WindowEvent const&)>>> handlers;
};

struct TrayState {
    TrayConfig config;
    std::weak_ptr<AppState> app;
    std::unique_ptr<NativeTray> native;  // main thread only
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
    std::thread::id main_thread;

    // Main thread only; null once the application object is gone.
    Backend* backend = nullptr;
    bool exit_requested = false;
    int exit_code = 0;

    mutable std::mutex windows_mutex;
    std::vector<std::shared_ptr<WindowState>> windows;  // open windows, in creation order

    std::mutex listeners_mutex;
    std::vector<Listener> listeners;
    ListenerId next_listener_id = 1;

    // Main thread only.
    std::vector<std::shared_ptr<TrayState>> trays;
    // Under listeners_mutex.
    std::vector<std::shared_ptr<std::function<void(AppHandle const&, AppEvent const&)>>> app_event_handlers;

    MainQueue main_queue;
    TaskRuntime runtime;

    bool on_main_thread() const { return std::this_thread::get_id() == main_thread; }
};

// The address a window entry opens: an absolute URL as it is, anything else a
// path under the local scheme.
std::string resolve_window_url(std::string_view configured);

// Main-thread operations of the core, for the backends.

// Asks the extensions' navigation hooks, in registration order, about a
// navigation of the window's web view (top-level or sub-frame alike). The first
// refusal refuses; a URL that does not parse is refused without asking them.
bool navigation_allowed(AppState&, std::shared_ptr<WindowState> const&, std::string_view url);
// A page of the window has committed; the first commit runs the held scripts.
void page_committed(AppState&, WindowState&);
// A close request: returns true when a handler kept the window open; otherwise
// the window has been destroyed.
bool close_requested(AppState&, std::shared_ptr<WindowState> const&);
// The backend destroyed the window on its own.
void window_destroyed(AppState&, std::shared_ptr<WindowState> const&);
void dispatch_window_event(AppState&, std::shared_ptr<WindowState> const&, WindowEvent const&);
// Links of the application's schemes handed over by the system.
void deliver_open_urls(AppState&, std::vector<std::string> const& urls);
// A click on, or the pointer over, a tray icon; a choice from its menu.
void dispatch_tray_event(AppState&, TrayState const&, TrayEvent const&);
void dispatch_menu_event(AppState&, TrayState const&, std::string_view id);
void dispatch_app_event(AppState&, AppEvent const&);
// Runs the exit hooks once, ends the event loop and records the code.
void request_exit(AppState&, int code);

inline WindowEvent window_event(WindowEvent::Kind kind)
{
    WindowEvent event;
    event.kind = kind;
    return event;
}

std::shared_ptr<WindowState> find_window(AppState const&, std::string_view label);
// The page API scripts every page receives: the shell's own, then each extension's.
std::vector<std::string> page_api_scripts(AppState const&);

}
