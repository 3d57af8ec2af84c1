// The GTK backend's part of a window: the GTK window, its web view and what
// the backend keeps for them.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <shell/backend/backend.h>
#include <shell/internal/gobject_ptr.h>
#include <shell/menu.h>

#include "find_bar.h"
#include "load_error_view.h"
#include "permission_prompt.h"
#include "wayland_activation.h"
#include "web_notifications.h"
#include "window_actions.h"

namespace shell {

// One window and its web view. Signal handlers get this record as their data.
struct GtkNativeWindow final : NativeWindow {
    ~GtkNativeWindow() override;

    class GtkBackend* backend = nullptr;
    std::weak_ptr<WindowRecord> window;
    GtkWindow* gtk_window = nullptr;  // owned by GTK's list of toplevels until destroyed
    WebKitWebView* web_view = nullptr;
    // Scripts for the start of the first page's document, dropped once it commits.
    std::vector<UniqueRef<WebKitUserScript, webkit_user_script_unref>> first_document_scripts;
    // Their sources, for when the window has to start over (see crash_recovery.cpp).
    std::vector<std::string> first_document_sources;
    GdkWindowState gdk_state {};
    bool focused = false;
    PhysicalPosition last_position;
    PhysicalSize last_size;
    int last_scale = 1;
    // When the web process last ended without being asked to.
    std::optional<std::chrono::steady_clock::time_point> last_web_process_end;
    // The newest load asked for in this turn of the main loop, and the idle
    // source that hands it to the web view (see GtkBackend::load_url).
    std::optional<std::string> pending_load;
    guint pending_load_source = 0;

    // Page menus (see page_menus.cpp).
    GtkBox* content_box = nullptr;  // the menu bar, if any, above the web view
    GtkWidget* menu_bar = nullptr;  // owned by the box
    GObjectPtr<GtkAccelGroup> menu_bar_shortcuts;
    GtkWidget* popup = nullptr;  // the menu popped up last, owned by GTK until destroyed
    // The menu bar to show once the current turn of the main loop is over,
    // which may be inside an item of the bar being replaced.
    std::optional<std::optional<Menu>> pending_menu_bar;
    guint pending_menu_bar_source = 0;

    // The notifications of its page that WebKit has open (web_notifications.cpp).
    PageNotifications page_notifications;

    // On Wayland, the first frame of the window since it was last shown.
    std::unique_ptr<FirstFrame> first_frame;

    // What a browser window has (window_actions.cpp and the files it names).
    GObjectPtr<GSimpleActionGroup> actions;  // "win.reload", "win.find", ...
    KeysSentToPage keys_sent_to_page;
    guint print_source = 0;
    GtkStack* page_stack = nullptr;  // the web view, or the error view in its place; owned by the box
    std::unique_ptr<FindBar> find_bar;
    std::unique_ptr<LoadErrorView> load_error;
    std::unique_ptr<PermissionPrompt> permission_prompt;
    // Where the window's file chooser opens: the folder of its last choice.
    std::optional<std::filesystem::path> last_chosen_folder;
};

// Hands the web view's <input type=file> requests to the desktop's file
// chooser (page_file_chooser.cpp).
void attach_file_chooser(GtkNativeWindow&);

// Adds a script for the start of the window's next first document (see
// run_at_first_document_start); it is dropped once that document commits.
void add_first_document_script(GtkNativeWindow&, std::string const& source);

}
