// The handle extensions and the application reach the running application
// through: windows, events, tasks, the main thread, trays, per-user folders.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <base/result.h>
#include <shell/config.h>
#include <shell/local_scheme/assets.h>
#include <shell/tray.h>
#include <shell/window.h>

namespace shell {

struct AppState;

using ListenerId = std::uint64_t;

// Events of the application as a whole.
struct AppEvent {
    enum class Kind {
        // The application was launched again with nothing to open: the running
        // instance is asked to show itself.
        Reopen,
        // The desktop's colour scheme changed (to `theme`).
        ThemeChanged,
    };
    Kind kind = Kind::Reopen;
    Theme theme = Theme::Light;  // ThemeChanged
};

// The folders XDG's user-dirs.dirs names.
enum class UserFolder { Audio, Desktop, Document, Download, Picture, Public, Template, Video };

class AppHandle {
public:
    std::optional<Window> get_window(std::string_view label) const;
    std::vector<Window> windows() const;

    Config const& config() const;
    PackageInfo const& package_info() const;
    EmbeddedAssets const& assets() const;

    // Application-wide events. Listeners run on the thread that emits, in the order registered.
    ListenerId listen(std::string event, std::function<void(std::string_view payload)>) const;
    void unlisten(ListenerId) const;
    void emit(std::string_view event, std::string_view payload) const;

    // The task runtime: detached tasks on worker threads, and timers.
    void spawn(std::move_only_function<void()> task) const;
    void spawn_after(std::chrono::milliseconds delay, std::move_only_function<void()> task) const;

    // Hands a function to the event loop. Fails when the event loop is gone.
    base::Result<> run_on_main_thread(std::function<void()>) const;
    bool on_main_thread() const;

    // Ends the event loop; the process then exits with this code.
    void exit(int code) const;

    // Puts an icon with its menu in the desktop's status area. The shell keeps
    // both for the life of the application. Main thread only.
    base::Result<> create_tray(TrayConfig) const;
    // Handlers for events of the application as a whole; they run on the main
    // thread, in the order registered, for the life of the application.
    void on_app_event(std::function<void(AppHandle const&, AppEvent const&)>) const;

    // Per-user folders named after the configured identifier.
    base::Result<std::filesystem::path> config_dir() const;
    base::Result<std::filesystem::path> data_dir() const;
    base::Result<std::filesystem::path> cache_dir() const;

    // The user's folder of this kind as the desktop names it; fails, naming
    // it, when the desktop defines none.
    base::Result<std::filesystem::path> user_folder(UserFolder) const;
    // Where the pointer is, in physical pixels of the desktop.
    base::Result<PhysicalPosition> cursor_position() const;

    explicit AppHandle(std::shared_ptr<AppState> state);
    std::shared_ptr<AppState> const& state() const { return state_; }

private:
    std::shared_ptr<AppState> state_;
};

}
