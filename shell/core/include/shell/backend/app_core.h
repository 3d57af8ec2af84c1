// The application core as its backend sees it: what the backend reads to make
// windows and web views, and the events it raises. The core makes one for each
// application and hands it to the backend's start(); nothing else can make
// one, so only a backend raises these events. A page's call is not among
// them: the backend hands it to the bridge (shell/bridge/bridge.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <shell/app.h>
#include <shell/backend/backend.h>
#include <shell/file_drag.h>
#include <shell/local_scheme/local_scheme.h>
#include <shell/notification.h>

namespace shell {

struct AppState;

class AppCore {
public:
    AppCore(AppCore const&) = delete;
    AppCore& operator=(AppCore const&) = delete;

    // What the application is made from.
    Context const& context() const;
    AppHandle handle() const;
    // How the local scheme answers this application's pages.
    LocalSchemeSettings local_scheme_settings() const;
    // The address a window entry opens: an absolute URL as it is, anything
    // else a path under the local scheme.
    std::string window_url(WindowConfig const&) const;
    // The extensions, in registration order.
    std::vector<Extension> const& extensions() const;
    // The page API scripts every page receives: the context's own, then each
    // extension's.
    std::vector<std::string> page_api_scripts() const;
    // The open windows, in creation order.
    std::vector<std::shared_ptr<WindowRecord>> windows() const;
    std::shared_ptr<WindowRecord> find_window(std::string_view label) const;
    // The tray icons, in creation order. Main thread only.
    std::vector<std::shared_ptr<TrayRecord>> const& trays() const;
    // The status the application ends with, once its end is under way.
    int exit_code() const;
    // How many calls from other threads wait for the event loop.
    std::size_t queued_calls() const;
    // The pages the application said it will show (Builder::page_origin).
    std::vector<std::string> const& page_origins() const;

    // The events, all raised on the main thread.

    // Runs the calls other threads handed to the event loop so far.
    void run_queued_calls();
    // Asks the extensions' navigation hooks, in registration order, about a
    // navigation of the window's web view (top-level or sub-frame alike). The
    // first refusal refuses; a URL that does not parse is refused without
    // asking them.
    bool navigation_allowed(std::shared_ptr<WindowRecord> const&, std::string_view url);
    // A page of the window has committed; the first commit runs the held scripts.
    void page_committed(WindowRecord&);
    // The window's page was replaced by another document, or its web process
    // ended: the page listeners it registered, and what it made, end.
    void page_replaced(WindowRecord const&);
    // The user chose an item of a page's menu (popped up, or the window's
    // menu bar); `id` is the item's id as the menu gave it.
    void menu_item_chosen(std::shared_ptr<WindowRecord> const&, std::string_view id);
    // A notification of the window's page, as plain text the shell cleans;
    // nullopt when it is not shown (too many too fast). `replacing`: the id
    // of the page's notification it takes the place of (a tag). A click
    // brings the window back, then runs the notification's on_click.
    std::optional<NotificationId> show_page_notification(
        std::shared_ptr<WindowRecord> const&, Notification, std::optional<NotificationId> replacing = std::nullopt);
    // A click on a notification (no button), or on one of its buttons.
    void notification_clicked(NotificationId, std::optional<std::size_t> button);
    // A close request: returns true when a handler kept the window open;
    // otherwise the window has been destroyed.
    bool close_requested(std::shared_ptr<WindowRecord> const&);
    void window_event(std::shared_ptr<WindowRecord> const&, WindowEvent const&);
    // Links of the application's schemes handed over by the system.
    void open_urls(std::vector<std::string> const& urls);
    // A click on, or the pointer over, a tray icon; a choice from its menu.
    void tray_event(TrayRecord const&, TrayEvent const&);
    void menu_event(TrayRecord const&, std::string_view id);
    void app_event(AppEvent const&);
    // Whether the page at `url` in the window's main frame may have the files
    // dropped onto or pasted into the window, and their paths: the window's
    // configuration names the grant whose pages may (files_grant).
    bool page_takes_files(WindowRecord const&, std::string_view url) const;
    // Files dragged over the window or dropped on it: the page's listeners
    // hear "file-drop://enter", "over", "drop" or "leave" (see file_drag.h).
    void files_dragged(std::shared_ptr<WindowRecord> const&, FileDrag const&);
    // The desktop's colour scheme changed: an application event, then a
    // window event (and the pages' "theme-changed") for every open window.
    void theme_changed(Theme);
    // Runs the exit hooks once, ends the event loop and records the status.
    void exit(int code);

private:
    friend struct AppState;
    explicit AppCore(AppState& app)
        : app_(app)
    {
    }

    AppState& app_;
};

}
