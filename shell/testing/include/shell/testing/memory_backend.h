// A backend without a display, for tests: the event loop is a queue the test
// drains, windows and trays are records, and the test plays the window
// system's part through MemoryControls. Only tests and benchmarks link it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <shell/app.h>
#include <shell/backend/backend.h>
#include <shell/bridge/bridge.h>
#include <shell/notification.h>

namespace shell {

// A backend with no display, driven by tests on the calling thread.
class MemoryBackend;

struct MemoryControls {
    // Asks the navigation hooks about `url` for the window's web view, as a
    // top-level (or sub-frame) navigation would; on approval the window's page
    // becomes `url` and the page commits. Returns whether it was allowed.
    bool navigate(std::string const& label, std::string const& url, bool main_frame = true);
    // Commits the window's first page (the configured address), running held scripts.
    void commit(std::string const& label);
    // A close request from the user (the close button).
    void request_close(std::string const& label);
    // Delivers links as the operating system would.
    void open_urls(std::vector<std::string> const& urls);
    // Runs what was handed to the event loop so far.
    void run_pending();
    // How many calls wait for the event loop.
    std::size_t queued_calls() const;

    bool window_exists(std::string const& label) const;
    bool visible(std::string const& label) const;
    bool focused(std::string const& label) const;
    std::string page_url(std::string const& label) const;
    std::vector<std::string> evaluated_scripts(std::string const& label) const;
    std::optional<int> exit_code() const;

    // Trays and application events.
    // Makes every later tray creation fail with this error.
    void refuse_trays(std::string error);
    // The trays created so far, in creation order.
    std::vector<TrayConfig> trays() const;
    // A tray event or a menu choice, as the status area would report it.
    void tray_event(TrayEvent const&, std::size_t tray = 0) const;
    void menu_event(std::string const& id, std::size_t tray = 0) const;
    // A later launch with nothing to open.
    void reopen() const;
    bool minimized(std::string const& label) const;

    // Page calls.
    // The record of an open window, for the calls its pages make.
    std::shared_ptr<WindowRecord> window_record(std::string const& label) const;
    // A call from a page, as the web view would hand it over.
    void page_call(IncomingCall, std::uint64_t call, ReplySink reply) const;
    // The window's page was replaced by another document.
    void page_replaced(std::string const& label) const;

    // Displays (window state).
    // The monitors the backend reports, in physical pixels. By default one
    // 1920 by 1080 monitor at the origin.
    void set_monitors(std::vector<Monitor>);
    // The scale factor of windows created from now on: their configured
    // logical size and position become physical pixels through it.
    void set_scale_factor(double);

    // The desktop's folders, colour scheme and pointer; the inspector.
    // The folder user-dirs.dirs names for the kind; nullopt: none (the default).
    void set_user_folder(UserFolder, std::optional<std::filesystem::path>);
    // Changes the desktop's colour scheme (light by default); a change is
    // reported to the application as the desktop would.
    void set_theme(Theme);
    // What reading the pointer answers (the origin by default).
    void set_cursor_position(base::Result<PhysicalPosition>);
    // Whether the build has developer tools (not by default), and whether a
    // window's inspector is open.
    void set_devtools_available(bool);
    bool devtools_open(std::string const& label) const;

    // Page menus and trays.
    struct Popup {
        std::string window;
        Menu menu;
        std::optional<MenuPosition> at;
    };
    // Every menu popped up so far, in order.
    std::vector<Popup> popups() const;
    // The window's menu bar, if it has one.
    std::optional<Menu> window_menu(std::string const& label) const;
    // The editing commands run in the window's page so far, in order.
    std::vector<PredefinedMenuItem> editing_commands(std::string const& label) const;
    // The page trays in the status area now, in creation order.
    std::vector<TrayConfig> page_trays() const;
    // How often the backend was asked to show a changed tray.
    std::size_t tray_updates() const;
    // A click on a page tray, or a choice from its menu, as the status area reports it.
    void page_tray_event(std::size_t index, TrayEvent const&) const;
    void page_tray_menu_event(std::size_t index, std::string const& id) const;
    // A choice of an item of a popped-up menu or the menu bar (`id` as in the Menu).
    void choose_menu_item(std::string const& label, std::string const& id) const;

    // Notifications.
    struct ShownNotification {
        NotificationId id;
        Notification notification;
    };
    // The notifications on the desktop now, in the order shown (one shown in
    // the place of another keeps its place).
    std::vector<ShownNotification> notifications() const;
    // A notification of the window's page, as its web view hands it over.
    std::optional<NotificationId> show_page_notification(
        std::string const& label, Notification, std::optional<NotificationId> replacing = std::nullopt) const;
    // A click on a notification (no button) or on one of its buttons, as the server reports it.
    void click_notification(NotificationId, std::optional<std::size_t> button) const;
    // The count docks show, and whether the window asks for attention.
    std::size_t unread_count() const;
    bool needs_attention(std::string const& label) const;
    // The window gains or loses the focus, as the window system reports it at once.
    void set_focused(std::string const& label, bool focused) const;

    // The backend these controls drive, which the application owns.
    MemoryBackend* backend = nullptr;
};

std::pair<std::unique_ptr<Backend>, MemoryControls> make_memory_backend();

}
