// What a backend implements to put the shell on a window system, and the
// records of windows and trays it works on.
//
// The core calls every method except wake() on the main thread. A backend
// reports what happens on its side (navigations, commits, close requests,
// window events, links handed over by the system) to the core it is given at
// start(): see shell/backend/app_core.h. It hands a page's call to the
// bridge: shell/bridge/bridge.h.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <base/result.h>
#include <shell/app.h>
#include <shell/config.h>
#include <shell/menu.h>
#include <shell/notification.h>
#include <shell/tray.h>

namespace shell {

class AppCore;

// A backend's own data for one window, kept in the window's record.
struct NativeWindow {
    virtual ~NativeWindow() = default;
};

// A backend's own data for one tray icon, kept in the tray's record.
struct NativeTray {
    virtual ~NativeTray() = default;
};

// One window as the core keeps it. The core makes it (with fields of its own
// besides these) and fills it in; the backend keeps its native part here.
// Main thread only.
struct WindowRecord {
    std::string label;
    WindowConfig config;
    // Set by the core once the window is closed; its native part is gone then.
    bool destroyed = false;
    std::unique_ptr<NativeWindow> native;

protected:
    WindowRecord() = default;
    ~WindowRecord() = default;
};

// One tray icon as the core keeps it for the life of the application.
struct TrayRecord {
    TrayConfig config;
    std::unique_ptr<NativeTray> native;  // main thread only
};

// A point of a window's content, in logical pixels.
struct MenuPosition {
    double x = 0;
    double y = 0;
};

// Everything the window queries answer, read at once.
struct WindowSnapshot {
    bool visible = false;
    bool minimized = false;
    bool maximized = false;
    bool fullscreen = false;
    bool decorated = true;
    bool resizable = true;
    bool focused = false;
    PhysicalSize inner_size;
    PhysicalPosition outer_position;
    double scale_factor = 1;
};

class Backend {
public:
    virtual ~Backend() = default;

    // Creates the event loop. Answers false when another instance of the
    // application is already running and this launch has handed its links to it:
    // the application then ends at once with status 0. The core outlives the
    // backend.
    virtual base::Result<bool> start(AppCore&) = 0;
    // Safe from any thread: have the core run its queued calls soon
    // (AppCore::run_queued_calls).
    virtual void wake() = 0;
    // Dispatches events until quit().
    virtual void run() = 0;
    virtual void quit() = 0;

    // Creates the window and its web view, hidden, and starts loading the
    // configured address. The core shows it after the window-ready hooks.
    virtual base::Result<> create_window(std::shared_ptr<WindowRecord> const&) = 0;
    virtual void destroy_window(WindowRecord&) = 0;

    virtual base::Result<> set_visible(WindowRecord&, bool) = 0;
    virtual base::Result<> focus(WindowRecord&) = 0;
    virtual base::Result<> set_minimized(WindowRecord&, bool) = 0;
    virtual base::Result<> set_maximized(WindowRecord&, bool) = 0;
    virtual base::Result<> set_fullscreen(WindowRecord&, bool) = 0;
    virtual base::Result<> set_decorations(WindowRecord&, bool) = 0;
    virtual base::Result<> set_position(WindowRecord&, PhysicalPosition) = 0;
    virtual base::Result<> set_size(WindowRecord&, PhysicalSize) = 0;
    virtual base::Result<WindowSnapshot> snapshot(WindowRecord&) = 0;
    virtual base::Result<std::vector<Monitor>> monitors() = 0;

    // Runs a script in the current document now (the core holds early requests).
    virtual base::Result<> evaluate_script(WindowRecord&, std::string const& script) = 0;
    // Before the first page has committed: arranges for the script to run at the
    // start of that page's document, before the page's own scripts. A backend
    // that cannot promise this returns false and the core holds the script
    // until the commit instead.
    virtual bool run_at_first_document_start(WindowRecord&, std::string const&) { return false; }
    virtual base::Result<> load_url(WindowRecord&, std::string const& href) = 0;
    virtual base::Result<std::string> current_url(WindowRecord&) = 0;

    // Puts the tray icon and its menu in the status area; its events go to
    // the core's tray_event and menu_event.
    virtual base::Result<> create_tray(std::shared_ptr<TrayRecord> const&) = 0;

    // The desktop's folders, colour scheme and pointer; the inspector.

    // The folder XDG's user-dirs.dirs names for the kind; nullopt when it
    // names none (or names the home folder itself, its way of saying none).
    virtual std::optional<std::filesystem::path> user_folder(UserFolder) = 0;
    // The desktop's colour-scheme preference. A backend reports a change to
    // the core's theme_changed.
    virtual base::Result<Theme> theme() = 0;
    // The pointer in physical pixels of the desktop.
    virtual base::Result<PhysicalPosition> cursor_position() = 0;
    // Opens or closes the web view's inspector; fails with
    // devtools_unavailable in builds without developer tools.
    virtual base::Result<> toggle_devtools(WindowRecord&) = 0;

    // Page menus and trays (see shell/page_resources.h).

    // Shows a menu over the window: at the pointer, or at a point of the
    // window's content in logical pixels. Choices go to the core's menu_item_chosen.
    virtual base::Result<> popup_menu(std::shared_ptr<WindowRecord> const&, Menu const&, std::optional<MenuPosition>)
    {
        return base::fail("this backend shows no menus");
    }
    // Puts the menu at the top of the window as its menu bar; null removes it.
    virtual base::Result<> set_window_menu(std::shared_ptr<WindowRecord> const&, Menu const*)
    {
        return base::fail("this backend shows no menu bars");
    }
    // Copy, cut, paste, select all, undo or redo in the window's page.
    virtual base::Result<> run_editing_command(WindowRecord&, PredefinedMenuItem)
    {
        return base::fail("this backend runs no editing commands");
    }
    // A page's tray: like create_tray, on a bus connection of its own, so
    // that each item has its own name and object; it leaves the status area
    // when the tray's native part is dropped.
    virtual base::Result<> create_page_tray(std::shared_ptr<TrayRecord> const&)
    {
        return base::fail("this backend shows no trays for pages");
    }
    // Shows what changed in the tray's config (icon, menu, tooltip, title,
    // visibility, menu on a left click).
    virtual base::Result<> update_tray(TrayRecord&) { return base::fail("this backend cannot change trays"); }

    // Notifications (see shell/notification.h).

    // Shows one on the desktop, its texts already plain and cut, or puts it in
    // the place of the one shown under the same id. Clicks go to the core's
    // notification_clicked.
    virtual base::Result<> show_notification(NotificationId, Notification const&)
    {
        return base::fail("this backend shows no notifications");
    }
    virtual void withdraw_notification(NotificationId) { }
    // The unread count, for docks and launchers; 0 shows none.
    virtual void show_unread_count(std::size_t) { }
    // Whether the window asks for the user's attention (task bars flash it).
    virtual void set_needs_attention(WindowRecord&, bool) { }
};

inline constexpr std::string_view devtools_unavailable = "developer tools are not available in this build";

}
