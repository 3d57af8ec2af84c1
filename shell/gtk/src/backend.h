// The GTK 3 + WebKitGTK backend.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <shell/backend/app_core.h>
#include <shell/gtk/gtk_backend.h>
#include <shell/internal/gobject_ptr.h>

#include "color_scheme.h"
#include "file_handoff.h"
#include "launcher_entry.h"
#include "memory_warnings.h"
#include "wayland_activation.h"
#include "web_notifications.h"
#include "web_sandbox.h"
#include "webkit_switches.h"

namespace shell {

// Whether this build lets the inspector open (the TANDREL_DEVTOOLS option).
#ifdef TANDREL_DEVTOOLS
inline constexpr bool developer_tools_built = true;
#else
inline constexpr bool developer_tools_built = false;
#endif

// Page calls waiting for their answer, by call number. Main thread only.
struct PendingCalls {
    std::map<std::uint64_t, GObjectPtr<WebKitUserMessage>> by_call;
    std::uint64_t next_call = 1;
};

class GtkBackend final : public Backend {
public:
    explicit GtkBackend(WebKitMemorySettings const& memory = {});
    ~GtkBackend() override;

    base::Result<bool> start(AppCore&) override;
    void wake() override;
    void run() override;
    void quit() override;

    base::Result<> create_window(std::shared_ptr<WindowRecord> const&) override;
    void destroy_window(WindowRecord&) override;

    base::Result<> set_visible(WindowRecord&, bool) override;
    base::Result<> focus(WindowRecord&) override;
    base::Result<> set_minimized(WindowRecord&, bool) override;
    base::Result<> set_maximized(WindowRecord&, bool) override;
    base::Result<> set_fullscreen(WindowRecord&, bool) override;
    base::Result<> set_decorations(WindowRecord&, bool) override;
    base::Result<> set_position(WindowRecord&, PhysicalPosition) override;
    base::Result<> set_size(WindowRecord&, PhysicalSize) override;
    base::Result<WindowSnapshot> snapshot(WindowRecord&) override;
    base::Result<std::vector<Monitor>> monitors() override;

    base::Result<> evaluate_script(WindowRecord&, std::string const& script) override;
    bool run_at_first_document_start(WindowRecord&, std::string const& script) override;
    base::Result<> load_url(WindowRecord&, std::string const& href) override;
    base::Result<std::string> current_url(WindowRecord&) override;

    base::Result<> create_tray(std::shared_ptr<TrayRecord> const&) override;

    // The desktop's folders, colour scheme and pointer; the inspector (desktop_queries.cpp).
    std::optional<std::filesystem::path> user_folder(UserFolder) override;
    base::Result<Theme> theme() override;
    base::Result<PhysicalPosition> cursor_position() override;
    base::Result<> toggle_devtools(WindowRecord&) override;

    // Page menus (page_menus.cpp) and trays (tray/tray.cpp).
    base::Result<> popup_menu(std::shared_ptr<WindowRecord> const&, Menu const&, std::optional<MenuPosition>) override;
    base::Result<> set_window_menu(std::shared_ptr<WindowRecord> const&, Menu const*) override;
    base::Result<> run_editing_command(WindowRecord&, PredefinedMenuItem) override;
    base::Result<> create_page_tray(std::shared_ptr<TrayRecord> const&) override;
    base::Result<> update_tray(TrayRecord&) override;

    // Notifications, the unread count and the urgency hint (notifications.cpp).
    base::Result<> show_notification(NotificationId, Notification const&) override;
    void withdraw_notification(NotificationId) override;
    void show_unread_count(std::size_t) override;
    void set_needs_attention(WindowRecord&, bool) override;
    // What WebKit's web processes know of the pages' permission to show
    // notifications (web_notifications.cpp).
    NotificationOrigins& notification_origins() { return notification_origins_; }

    // How the next focus request proves that the user asked for it: the
    // activation token a status-area host or a launcher handed over (Wayland's
    // xdg-activation, or a startup-notification id on X11), else the X server's
    // time of the request.
    void set_pending_activation_token(std::string token) { pending_activation_token_ = std::move(token); }

    // Turns spell checking on, once: when the event loop first has nothing
    // else to do, or when a page commits before that, so that no page shows
    // without it. Opening the dictionaries takes longer than anything else in
    // the web context's set-up, so it waits until the first page is on its way.
    void enable_spell_checking_once();

    AppCore& core() { return *core_; }
    WebKitWebContext* web_context() { return web_context_.get(); }
    // Null when the application names no scheme for files.
    FileHandoff* file_handoff() { return file_handoff_.get(); }
    // Shared with the reply sinks, which may outlive the backend: an answer
    // that comes after it is dropped.
    std::shared_ptr<PendingCalls> const& pending_calls() { return pending_calls_; }

private:
    static gboolean drain_main_queue(gpointer backend);
    static void on_open(GApplication*, GFile** files, gint count, gchar const* hint, gpointer backend);
    static void on_activate(GApplication*, gpointer backend);
    void add_application_actions();
    void add_notification_action();
    void close_active_window();
    static gboolean on_exit_signal(gpointer backend);
    // Drops and pastes of files for the window's pages (window.cpp).
    void attach_page_files(struct GtkNativeWindow&);
    // Puts a tray's item and menu on the connection; `own`: the tray keeps it and closes it when it goes.
    base::Result<> show_tray(std::shared_ptr<TrayRecord> const&, GObjectPtr<GDBusConnection>, bool own);

    AppCore* core_ = nullptr;
    WebKitMemorySettings memory_;
    // WebKit's environment switches the backend set (webkit_switches.h).
    EnvironmentSwitches webkit_switches_;
    // The sandbox probe, which runs while the application registers: started
    // after the switches above, since it reads the environment, and over before
    // the web context starts its first process.
    std::unique_ptr<SandboxProbe> sandbox_probe_;
    UniqueRef<GMainLoop, g_main_loop_unref> loop_;
    GObjectPtr<GtkApplication> application_;
    // Serves the files pages are handed under the context's scheme: declared
    // before the context, so that it goes after it.
    std::unique_ptr<FileHandoff> file_handoff_;
    GObjectPtr<WebKitWebContext> web_context_;
    // Until spell checking is on: where the user's own words go.
    std::optional<std::filesystem::path> pending_spelling_folder_;
    guint spelling_source_ = 0;
    std::vector<std::string> launch_urls_;
    std::vector<guint> signal_sources_;
    std::string pending_activation_token_;
    // The compositor's xdg-activation, on Wayland.
    std::unique_ptr<WaylandActivation> wayland_activation_;
    std::unique_ptr<ColorSchemeWatch, void (*)(ColorSchemeWatch*)> color_scheme_ { nullptr, nullptr };
    // Holds the web context without a reference: declared after it, so it goes first.
    std::unique_ptr<MemoryWarnings, void (*)(MemoryWarnings*)> memory_warnings_ { nullptr, nullptr };

    // Whether the notification server reads bodies as markup, once asked.
    std::optional<bool> body_is_markup_;
    std::unique_ptr<LauncherEntry> launcher_entry_;
    NotificationOrigins notification_origins_;

    std::mutex wake_mutex_;
    guint wake_source_ = 0;
    std::shared_ptr<PendingCalls> pending_calls_ = std::make_shared<PendingCalls>();
};

// The links this process was started with (its arguments after the program name).
std::vector<std::string> launch_urls();

}
