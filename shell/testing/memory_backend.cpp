// A backend without a display: the event loop is a queue that tests drain, and
// windows are records.
#include <condition_variable>
#include <map>
#include <utility>
#include <mutex>

#include <shell/testing/memory_backend.h>
#include <shell/backend/backend.h>
#include <weburl/url.h>

#include "../src/core/app_state.h"

namespace shell {

struct MemoryWindow final : NativeWindow {
    WindowSnapshot snapshot;
    bool focus_on_map = true;
    std::string page_url;
    std::vector<std::string> evaluated_scripts;
    bool devtools_open = false;
};

static MemoryWindow& native(WindowState& window) { return static_cast<MemoryWindow&>(*window.native); }

class MemoryBackend final : public Backend {
public:
    base::Result<bool> start(AppState& app) override
    {
        app_ = &app;
        return true;
    }

    void wake() override
    {
        std::scoped_lock lock(mutex_);
        woken_ = true;
        wake_changed_.notify_all();
    }

    void run() override
    {
        while (true) {
            app_->main_queue.drain();
            std::unique_lock lock(mutex_);
            if (quit_)
                return;
            wake_changed_.wait(lock, [&] { return woken_ || quit_; });
            woken_ = false;
        }
    }

    void quit() override
    {
        std::scoped_lock lock(mutex_);
        quit_ = true;
        exit_code_ = app_->exit_code;
        wake_changed_.notify_all();
    }

    base::Result<> create_window(std::shared_ptr<WindowState> const& window) override
    {
        auto memory_window = std::make_unique<MemoryWindow>();
        auto const& config = window->config;
        auto& snapshot = memory_window->snapshot;
        // Hidden until the core shows it; showing then focuses it, as a window
        // system does for a window that takes the focus when mapped.
        snapshot.visible = false;
        snapshot.focused = false;
        memory_window->focus_on_map = config.focus && config.focusable;
        snapshot.maximized = config.maximized;
        snapshot.fullscreen = config.fullscreen;
        snapshot.decorated = config.decorations;
        snapshot.resizable = config.resizable;
        snapshot.scale_factor = scale_factor_;
        snapshot.inner_size = { static_cast<std::uint32_t>(config.width * scale_factor_), static_cast<std::uint32_t>(config.height * scale_factor_) };
        snapshot.outer_position = { static_cast<std::int32_t>(config.x.value_or(0) * scale_factor_),
            static_cast<std::int32_t>(config.y.value_or(0) * scale_factor_) };
        window->native = std::move(memory_window);
        return {};
    }

    void destroy_window(WindowState& window) override { window.native.reset(); }

    base::Result<> set_visible(WindowState& window, bool visible) override
    {
        auto& snapshot = native(window).snapshot;
        if (visible && !snapshot.visible && native(window).focus_on_map)
            snapshot.focused = true;
        snapshot.visible = visible;
        if (!visible)
            snapshot.focused = false;
        return {};
    }

    base::Result<> focus(WindowState& window) override
    {
        std::vector<std::shared_ptr<WindowState>> windows;
        {
            std::scoped_lock lock(app_->windows_mutex);
            windows = app_->windows;
        }
        for (auto const& other : windows) {
            if (other.get() == &window || !other->native)
                continue;
            if (native(*other).snapshot.focused) {
                native(*other).snapshot.focused = false;
                post_focus_event(other, false);
            }
        }
        if (!native(window).snapshot.focused) {
            native(window).snapshot.focused = true;
            post_focus_event(find_window(*app_, window.label), true);
        }
        return {};
    }

    base::Result<> set_minimized(WindowState& window, bool minimized) override
    {
        native(window).snapshot.minimized = minimized;
        return {};
    }

    base::Result<> set_maximized(WindowState& window, bool maximized) override
    {
        native(window).snapshot.maximized = maximized;
        return {};
    }

    base::Result<> set_fullscreen(WindowState& window, bool fullscreen) override
    {
        native(window).snapshot.fullscreen = fullscreen;
        return {};
    }

    base::Result<> set_decorations(WindowState& window, bool decorated) override
    {
        native(window).snapshot.decorated = decorated;
        return {};
    }

    // Like a window system, the backend reports moves and resizes later, as events.
    base::Result<> set_position(WindowState& window, PhysicalPosition position) override
    {
        native(window).snapshot.outer_position = position;
        auto event = window_event(WindowEvent::Kind::Moved);
        event.position = position;
        post_event(find_window(*app_, window.label), event);
        return {};
    }

    base::Result<> set_size(WindowState& window, PhysicalSize size) override
    {
        native(window).snapshot.inner_size = size;
        auto event = window_event(WindowEvent::Kind::Resized);
        event.size = size;
        post_event(find_window(*app_, window.label), event);
        return {};
    }

    base::Result<WindowSnapshot> snapshot(WindowState& window) override { return native(window).snapshot; }

    base::Result<std::vector<Monitor>> monitors() override { return monitors_; }

    base::Result<> evaluate_script(WindowState& window, std::string const& script) override
    {
        native(window).evaluated_scripts.push_back(script);
        return {};
    }

    base::Result<> load_url(WindowState& window, std::string const& href) override
    {
        navigate(find_window(*app_, window.label), href, true);
        return {};
    }

    base::Result<std::string> current_url(WindowState& window) override { return native(window).page_url; }

    // Trays.
    base::Result<> create_tray(std::shared_ptr<TrayState> const& tray) override
    {
        if (tray_refusal_)
            return base::fail(*tray_refusal_);
        tray->native = std::make_unique<NativeTray>();
        return {};
    }
    void refuse_trays(std::string error) { tray_refusal_ = std::move(error); }

    bool navigate(std::shared_ptr<WindowState> const& window, std::string const& url, bool main_frame)
    {
        if (!window || !navigation_allowed(*app_, window, url))
            return false;
        if (main_frame) {
            native(*window).page_url = weburl::parse(url)->href();
            page_committed(*app_, *window);
        }
        return true;
    }

    void post_focus_event(std::shared_ptr<WindowState> const& window, bool focused)
    {
        auto event = window_event(WindowEvent::Kind::Focused);
        event.focused = focused;
        post_event(window, event);
    }

    void post_event(std::shared_ptr<WindowState> const& window, WindowEvent event)
    {
        if (!window)
            return;
        (void)app_->main_queue.post([app = app_->shared_from_this(), window, event] {
            if (!window->destroyed)
                dispatch_window_event(*app, window, event);
        });
    }

    AppState* app() const { return app_; }
    std::optional<int> exit_code() const
    {
        std::scoped_lock lock(mutex_);
        return exit_code_;
    }

private:
    AppState* app_ = nullptr;
    mutable std::mutex mutex_;
    std::condition_variable wake_changed_;
    bool woken_ = false;
    bool quit_ = false;
    std::optional<int> exit_code_;
    std::optional<std::string> tray_refusal_;

    // --- Displays (window state) ---
public:
    void set_monitors(std::vector<Monitor> monitors) { monitors_ = std::move(monitors); }
    void set_scale_factor(double scale_factor) { scale_factor_ = scale_factor; }

private:
    std::vector<Monitor> monitors_ { Monitor { .name = "memory", .position = { 0, 0 }, .size = { 1920, 1080 }, .scale_factor = 1 } };
    double scale_factor_ = 1;
    // --- end of displays ---

    // --- The desktop's folders, colour scheme and pointer; the inspector ---
public:
    std::optional<std::filesystem::path> user_folder(UserFolder folder) override
    {
        auto found = user_folders_.find(folder);
        return found == user_folders_.end() ? std::nullopt : found->second;
    }
    base::Result<Theme> theme() override { return theme_; }
    base::Result<PhysicalPosition> cursor_position() override { return cursor_position_; }
    base::Result<> toggle_devtools(WindowState& window) override
    {
        if (!devtools_available_)
            return base::fail(std::string(devtools_unavailable));
        native(window).devtools_open = !native(window).devtools_open;
        return {};
    }

    void set_user_folder(UserFolder folder, std::optional<std::filesystem::path> path) { user_folders_[folder] = std::move(path); }
    void set_theme(Theme theme)
    {
        if (std::exchange(theme_, theme) != theme && app_)
            theme_changed(*app_, theme);
    }
    void set_cursor_position(base::Result<PhysicalPosition> position) { cursor_position_ = std::move(position); }
    void set_devtools_available(bool available) { devtools_available_ = available; }

private:
    std::map<UserFolder, std::optional<std::filesystem::path>> user_folders_;
    Theme theme_ = Theme::Light;
    base::Result<PhysicalPosition> cursor_position_ = PhysicalPosition {};
    bool devtools_available_ = false;
    // --- end of desktop queries ---
};

std::pair<std::unique_ptr<Backend>, MemoryControls> make_memory_backend()
{
    auto backend = std::make_unique<MemoryBackend>();
    MemoryControls controls;
    controls.backend = backend.get();
    return { std::move(backend), controls };
}

static std::shared_ptr<WindowState> open_window(MemoryBackend* backend, std::string const& label)
{
    if (!backend || !backend->app())
        return nullptr;
    auto window = find_window(*backend->app(), label);
    if (!window || !window->native)
        return nullptr;
    return window;
}

bool MemoryControls::navigate(std::string const& label, std::string const& url, bool main_frame)
{
    return backend->navigate(open_window(backend, label), url, main_frame);
}

void MemoryControls::commit(std::string const& label)
{
    auto window = open_window(backend, label);
    if (!window)
        return;
    native(*window).page_url = resolve_window_url(window->config.url);
    page_committed(*backend->app(), *window);
}

void MemoryControls::request_close(std::string const& label)
{
    if (auto window = open_window(backend, label))
        close_requested(*backend->app(), window);
}

void MemoryControls::open_urls(std::vector<std::string> const& urls)
{
    if (backend->app())
        deliver_open_urls(*backend->app(), urls);
}

void MemoryControls::run_pending()
{
    if (backend->app())
        backend->app()->main_queue.drain();
}

std::size_t MemoryControls::queued_calls() const { return backend->app() ? backend->app()->main_queue.size() : 0; }

bool MemoryControls::window_exists(std::string const& label) const { return open_window(backend, label) != nullptr; }

bool MemoryControls::visible(std::string const& label) const
{
    auto window = open_window(backend, label);
    return window && native(*window).snapshot.visible;
}

bool MemoryControls::focused(std::string const& label) const
{
    auto window = open_window(backend, label);
    return window && native(*window).snapshot.focused;
}

std::string MemoryControls::page_url(std::string const& label) const
{
    auto window = open_window(backend, label);
    return window ? native(*window).page_url : std::string();
}

std::vector<std::string> MemoryControls::evaluated_scripts(std::string const& label) const
{
    auto window = open_window(backend, label);
    return window ? native(*window).evaluated_scripts : std::vector<std::string>();
}

std::optional<int> MemoryControls::exit_code() const { return backend->exit_code(); }

// Trays and application events.

void MemoryControls::refuse_trays(std::string error) { backend->refuse_trays(std::move(error)); }

std::vector<TrayConfig> MemoryControls::trays() const
{
    std::vector<TrayConfig> trays;
    if (backend->app()) {
        for (auto const& tray : backend->app()->trays)
            trays.push_back(tray->config);
    }
    return trays;
}

static TrayState const* tray_at(MemoryBackend* backend, std::size_t index)
{
    if (!backend->app() || index >= backend->app()->trays.size())
        return nullptr;
    return backend->app()->trays[index].get();
}

void MemoryControls::tray_event(TrayEvent const& event, std::size_t tray) const
{
    if (auto const* state = tray_at(backend, tray))
        dispatch_tray_event(*backend->app(), *state, event);
}

void MemoryControls::menu_event(std::string const& id, std::size_t tray) const
{
    if (auto const* state = tray_at(backend, tray))
        dispatch_menu_event(*backend->app(), *state, id);
}

void MemoryControls::reopen() const
{
    if (backend->app())
        dispatch_app_event(*backend->app(), AppEvent { AppEvent::Kind::Reopen });
}

bool MemoryControls::minimized(std::string const& label) const
{
    auto window = open_window(backend, label);
    return window && native(*window).snapshot.minimized;
}

// --- Displays (window state) ---

void MemoryControls::set_monitors(std::vector<Monitor> monitors) { backend->set_monitors(std::move(monitors)); }

void MemoryControls::set_scale_factor(double scale_factor) { backend->set_scale_factor(scale_factor); }

// --- end of displays ---

// --- The desktop's folders, colour scheme and pointer; the inspector ---

void MemoryControls::set_user_folder(UserFolder folder, std::optional<std::filesystem::path> path)
{
    backend->set_user_folder(folder, std::move(path));
}

void MemoryControls::set_theme(Theme theme) { backend->set_theme(theme); }

void MemoryControls::set_cursor_position(base::Result<PhysicalPosition> position) { backend->set_cursor_position(std::move(position)); }

void MemoryControls::set_devtools_available(bool available) { backend->set_devtools_available(available); }

bool MemoryControls::devtools_open(std::string const& label) const
{
    auto window = open_window(backend, label);
    return window && native(*window).devtools_open;
}

// --- end of desktop queries ---

}
