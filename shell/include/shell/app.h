// The desktop shell: application builder, application handle, windows, extensions.
//
// Threading: the event loop runs on the process's main thread. AppHandle and
// Window are cheap to copy and may be used from any thread; a call made off the
// main thread is handed to the event loop (queries wait for its answer).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include <shell/bridge/access.h>
#include <shell/local_scheme/assets.h>
#include <shell/config.h>
#include <shell/image.h>
#include <base/result.h>
#include <shell/tray.h>
#include <weburl/url.h>

namespace shell {

class Backend;
struct AppState;
struct WindowState;

struct PhysicalSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(PhysicalSize const&) const = default;
};

struct PhysicalPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(PhysicalPosition const&) const = default;
};

struct Monitor {
    std::string name;
    PhysicalPosition position;
    PhysicalSize size;
    double scale_factor = 1;
};

// The desktop's colour scheme.
enum class Theme { Light, Dark };
// "light" or "dark".
std::string_view theme_name(Theme);

struct WindowEvent {
    enum class Kind { CloseRequested, Moved, Resized, Focused, ScaleFactorChanged, DragDrop, ThemeChanged, Destroyed };
    Kind kind;
    PhysicalPosition position;  // Moved
    PhysicalSize size;          // Resized
    bool focused = false;       // Focused
    double scale_factor = 1;    // ScaleFactorChanged
    Theme theme = Theme::Light; // ThemeChanged

    // For CloseRequested: keeps the window open.
    void prevent_close() const { close_prevented = true; }
    mutable bool close_prevented = false;
};

class Window {
public:
    std::string const& label() const;

    base::Result<> show() const;
    base::Result<> hide() const;
    base::Result<> set_focus() const;
    base::Result<> minimize() const;
    base::Result<> unminimize() const;
    base::Result<> maximize() const;
    base::Result<> unmaximize() const;
    base::Result<> set_fullscreen(bool) const;
    base::Result<> set_decorations(bool) const;
    base::Result<> set_position(PhysicalPosition) const;  // outer position
    base::Result<> set_size(PhysicalSize) const;          // inner size
    base::Result<> close() const;                         // a close request, as if the user asked

    base::Result<bool> is_visible() const;
    base::Result<bool> is_minimized() const;
    base::Result<bool> is_maximized() const;
    base::Result<bool> is_fullscreen() const;
    base::Result<bool> is_decorated() const;
    base::Result<bool> is_resizable() const;
    base::Result<bool> is_focused() const;
    base::Result<PhysicalSize> inner_size() const;
    base::Result<PhysicalPosition> outer_position() const;
    base::Result<double> scale_factor() const;
    base::Result<std::vector<Monitor>> available_monitors() const;
    // The desktop's colour scheme, as this window is drawn in it.
    base::Result<Theme> theme() const;
    // Opens the web view's inspector, or closes it when it is open. Fails in
    // builds without developer tools.
    base::Result<> toggle_devtools() const;

    // Runs a script in the web view's current document. Requests made before the
    // first page has committed are held and run, in order, when it commits.
    base::Result<> eval(std::string script) const;
    base::Result<> navigate(weburl::Url const&) const;
    // The web view's current URL.
    base::Result<std::string> url() const;

    // Handlers run on the main thread for every event of this window, in the order attached.
    void on_window_event(std::function<void(WindowEvent const&)>) const;

    bool operator==(Window const& other) const { return state_ == other.state_; }

    explicit Window(std::shared_ptr<WindowState> state);
    std::shared_ptr<WindowState> const& state() const { return state_; }

private:
    std::shared_ptr<WindowState> state_;
};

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
    // it, when the desktop defines none. Main thread or not.
    base::Result<std::filesystem::path> user_folder(UserFolder) const;
    // Where the pointer is, in physical pixels of the desktop.
    base::Result<PhysicalPosition> cursor_position() const;

    explicit AppHandle(std::shared_ptr<AppState> state);
    std::shared_ptr<AppState> const& state() const { return state_; }

private:
    std::shared_ptr<AppState> state_;
};

// The answer to one page call. Move-only, and settles the call at most once:
// later answers are ignored. Destroyed unanswered (a command that forgot to
// answer, or a task dropped while the runtime shuts down), it rejects the call.
class Responder {
public:
    Responder() = default;
    template<typename Function>
        requires(!std::same_as<std::decay_t<Function>, Responder>)
        && std::invocable<Function&, base::Result<nlohmann::json>>
    Responder(Function settle)
        : settle_(std::move(settle))
    {
    }
    Responder(Responder&&) noexcept;
    Responder& operator=(Responder&&) noexcept;
    ~Responder();

    void operator()(base::Result<nlohmann::json>) const;
    // Whether the call still waits for its answer.
    bool pending() const { return static_cast<bool>(settle_); }

private:
    mutable std::move_only_function<void(base::Result<nlohmann::json>)> settle_;
};

// A call from a page to a host command ("plugin:<module>|<command>").
struct Invocation {
    std::string command;  // the command name, without module
    nlohmann::json args;
    Window window;
    std::string webview_label;
    std::string page_url;  // the calling frame's URL, as the web process reports it
    bool local = false;    // served by the local scheme
    Responder respond;
};

// A navigation hook: true allows the navigation. `target` is the parsed and
// normalised URL and `target_href` its serialisation.
using NavigationHook = std::function<bool(Window const&, weburl::Url const& target, std::string_view target_href)>;

struct Extension {
    std::string name;
    NavigationHook on_navigation;
    std::string page_api_script;  // injected into every page of every window
    // Called once when the application is built, with the extension's
    // configuration section (or nullptr). A failure stops the application from starting.
    std::function<base::Result<>(AppHandle const&, nlohmann::json const* section)> initialize;
    std::map<std::string, std::function<void(AppHandle const&, Invocation)>, std::less<>> commands;
    std::function<void(Window const&)> on_window_ready;
    std::function<void(Window const&, WindowEvent const&)> on_window_event;
    // Links of the application's own schemes handed over by the operating system.
    std::function<void(AppHandle const&, std::vector<std::string> const& urls)> on_open_urls;
    std::function<void(AppHandle const&)> on_exit;
};

// Checks the extension (its name must be non-empty lower-case letters, digits and hyphens).
base::Result<Extension> build_extension(Extension draft);

// Everything the application needs to run: built once at start-up by the
// generated context builder.
struct Context {
    Config config;
    PackageInfo package_info;
    std::optional<Icon> window_icon;
    std::vector<std::string> page_api_scripts;  // the shell's own page API
    EmbeddedAssets assets;
    PermissionCatalogue catalogue;
    AccessTable access;  // which pages may call which commands
};

using SetupStep = std::function<base::Result<>(AppHandle const&)>;

class App {
public:
    ~App();
    AppHandle handle() const;
    // Dispatches events until an exit is requested; returns the exit code.
    int run();

    App(std::shared_ptr<AppState>, std::unique_ptr<Backend>);

private:
    std::shared_ptr<AppState> state_;
    std::unique_ptr<Backend> backend_;
};

class Builder {
public:
    explicit Builder(std::unique_ptr<Backend> backend);
    ~Builder();
    Builder(Builder&&);

    // Each also has a form for a temporary, so that a chain can end in build().
    Builder& extension(Extension) &;
    Builder&& extension(Extension extension) && { return std::move(this->extension(std::move(extension))); }
    Builder& setup(SetupStep) &;
    Builder&& setup(SetupStep step) && { return std::move(this->setup(std::move(step))); }
    // Adds a source to a directive of the policy the local scheme sends, unless it is already there.
    Builder& csp_source(std::string directive, std::string source) &;
    Builder&& csp_source(std::string directive, std::string source) &&
    {
        return std::move(this->csp_source(std::move(directive), std::move(source)));
    }

    // Creates the event loop, initialises the extensions in registration order,
    // creates the configured windows and runs the setup step.
    base::Result<std::unique_ptr<App>> build(Context) &&;

private:
    std::unique_ptr<Backend> backend_;
    std::vector<Extension> extensions_;
    SetupStep setup_;
    std::vector<std::pair<std::string, std::string>> csp_sources_;
};

}
