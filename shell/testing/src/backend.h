// The in-memory backend's own types: a window is a record of its state, the
// event loop a queue that the test drains on its own thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <shell/backend/app_core.h>
#include <shell/backend/backend.h>
#include <shell/testing/memory_backend.h>

namespace shell {

// Create_window() attaches it to the record's native field and destroy_window() drops it. The
// setters write into it and snapshot() hands back what they left, so a test reads exactly the
// state that was asked for.
struct MemoryWindow final : NativeWindow {
    WindowSnapshot snapshot;
    // Fixed at creation from the window's config; set_visible() consults it whenever the window
    // goes from hidden to visible.
    bool focus_on_map = true;
    // Empty until navigate() lets a main frame navigation through, then the serialised form of
    // that URL.
    std::string page_url;
    std::vector<std::string> evaluated_scripts;
    bool devtools_open = false;
    bool needs_attention = false;
};

// The cast is unchecked and native is dereferenced, so the window must still have its native part.
// Check native first, as focus() does, or get the record from open_window().
inline MemoryWindow& memory_window(WindowRecord& window) { return static_cast<MemoryWindow&>(*window.native); }

// The mutex covers woken_, quit_ and exit_code_. The other members are read and written without
// it, so they belong to the thread that runs the loop.
class MemoryBackend final : public Backend {
public:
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
    base::Result<> load_url(WindowRecord&, std::string const& href) override;
    base::Result<std::string> current_url(WindowRecord&) override;

    base::Result<> create_tray(std::shared_ptr<TrayRecord> const&) override;

    std::optional<std::filesystem::path> user_folder(UserFolder) override;
    base::Result<Theme> theme() override;
    base::Result<PhysicalPosition> cursor_position() override;
    base::Result<> toggle_devtools(WindowRecord&) override;

    base::Result<> popup_menu(std::shared_ptr<WindowRecord> const&, Menu const&, std::optional<MenuPosition>) override;
    base::Result<> set_window_menu(std::shared_ptr<WindowRecord> const&, Menu const*) override;
    base::Result<> run_editing_command(WindowRecord&, PredefinedMenuItem) override;
    base::Result<> create_page_tray(std::shared_ptr<TrayRecord> const&) override;
    base::Result<> update_tray(TrayRecord&) override;

    base::Result<> show_notification(NotificationId, Notification const&) override;
    void withdraw_notification(NotificationId) override;
    void show_unread_count(std::size_t count) override { unread_count_ = count; }
    // The flag stays as last set; focusing the window does not clear it.
    void set_needs_attention(WindowRecord& window, bool needs) override
    {
        memory_window(window).needs_attention = needs;
    }

    // What MemoryControls plays and reads.
    std::vector<MemoryControls::ShownNotification> const& notifications() const { return notifications_; }
    std::size_t unread_count() const { return unread_count_; }
    AppCore* core() const { return core_; }
    std::optional<int> exit_code() const;
    // The window's record while it is open with its native part; null otherwise.
    std::shared_ptr<WindowRecord> open_window(std::string const& label) const;
    // A navigation of the window's web view, asked of the core first.
    bool navigate(std::shared_ptr<WindowRecord> const&, std::string const& url, bool main_frame);
    // From here on both create_tray() and create_page_tray() fail with this text. Trays made
    // earlier keep their native part.
    void refuse_trays(std::string error) { tray_refusal_ = std::move(error); }
    std::vector<MemoryControls::Popup> const& popups() const { return popups_; }
    std::optional<Menu> window_menu(std::string const& label) const;
    std::vector<PredefinedMenuItem> editing_commands(std::string const& label) const;
    // The page trays still in the status area.
    std::vector<std::shared_ptr<TrayRecord>> live_page_trays() const;
    std::size_t tray_updates() const { return tray_updates_; }
    void set_monitors(std::vector<Monitor> monitors) { monitors_ = std::move(monitors); }
    // Read when a window is created, so existing windows keep the factor in their snapshot. The
    // monitor list has a factor of its own and does not follow.
    void set_scale_factor(double scale_factor) { scale_factor_ = scale_factor; }
    // A stored nullopt and a folder that was never set look the same to user_folder().
    void set_user_folder(UserFolder folder, std::optional<std::filesystem::path> path)
    {
        user_folders_[folder] = std::move(path);
    }
    // A change is reported to the application, as the desktop would.
    void set_theme(Theme);
    // Taking a result rather than a position lets a test play a failing cursor query.
    void set_cursor_position(base::Result<PhysicalPosition> position) { cursor_position_ = std::move(position); }
    // Checked on each toggle; switching it off leaves developer tools that are already open marked
    // as open.
    void set_devtools_available(bool available) { devtools_available_ = available; }

private:
    void post_focus_event(std::shared_ptr<WindowRecord> const&, bool focused);
    // Like a window system, the backend reports moves, resizes and focus later, as events.
    void post_event(std::shared_ptr<WindowRecord> const&, WindowEvent);

    // Not owned, and null until start(). Open_window() and set_theme() accept null, but run(),
    // quit(), focus() and navigate() for a window dereference it, so start() must come first.
    AppCore* core_ = nullptr;
    // Mutable so that the const exit_code() can lock it.
    mutable std::mutex mutex_;
    std::condition_variable wake_changed_;
    // Remembers a wake that arrives while run() is busy. Several wakes before the next wait
    // collapse into one, which is enough because each pass drains the queue.
    bool woken_ = false;
    // Not reset once set, so a later run() drains the queue once and returns.
    bool quit_ = false;
    std::optional<int> exit_code_;
    std::optional<std::string> tray_refusal_;

    std::vector<MemoryControls::Popup> popups_;
    // Keyed by label and untouched by destroy_window(), so an entry lasts until set_window_menu()
    // is called with null.
    std::map<std::string, Menu> window_menus_;
    // One list for all windows in the order of the calls; editing_commands() filters it by label.
    std::vector<std::pair<std::string, PredefinedMenuItem>> editing_commands_;
    // Weak, so the list does not keep a tray alive. Expired entries stay in it and are skipped by
    // live_page_trays().
    std::vector<std::weak_ptr<TrayRecord>> page_trays_;
    std::size_t tray_updates_ = 0;

    std::vector<Monitor> monitors_ { Monitor {
        .name = "memory", .position = { 0, 0 }, .size = { 1920, 1080 }, .scale_factor = 1 } };
    double scale_factor_ = 1;

    std::map<UserFolder, std::optional<std::filesystem::path>> user_folders_;
    Theme theme_ = Theme::Light;
    base::Result<PhysicalPosition> cursor_position_ = PhysicalPosition {};
    bool devtools_available_ = false;

    // Holds at most one entry for an id, since show_notification() replaces an existing one.
    std::vector<MemoryControls::ShownNotification> notifications_;
    std::size_t unread_count_ = 0;
};

}
