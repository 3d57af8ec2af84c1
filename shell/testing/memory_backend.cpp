// A backend without a display: the event loop is a queue that tests drain, and
// windows are records.
#include <condition_variable>
#include <map>
#include <mutex>

#include <shell/testing/memory_backend.h>
#include <shell/backend/backend.h>
#include <weburl/url.h>

#include "../src/core/app_state.h"
#include "../src/core/page_resources.h"

namespace shell {

struct MemoryWindow final : NativeWindow {
    WindowSnapshot snapshot;
    bool focus_on_map = true;
    std::string page_url;
    std::vector<std::string> evaluated_scripts;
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

    // --- Page menus and trays ---
public:
    base::Result<> popup_menu(std::shared_ptr<WindowState> const& window, Menu const& menu, std::optional<MenuPosition> at) override
    {
        popups_.push_back({ window->label, menu, at });
        return {};
    }

    base::Result<> set_window_menu(std::shared_ptr<WindowState> const& window, Menu const* menu) override
    {
        if (menu)
            window_menus_[window->label] = *menu;
        else
            window_menus_.erase(window->label);
        return {};
    }

    base::Result<> run_editing_command(WindowState& window, PredefinedMenuItem item) override
    {
        editing_commands_.emplace_back(window.label, item);
        return {};
    }

    base::Result<> create_page_tray(std::shared_ptr<TrayState> const& tray) override
    {
        if (tray_refusal_)
            return base::fail(*tray_refusal_);
        tray->native = std::make_unique<NativeTray>();
        page_trays_.push_back(tray);
        return {};
    }

    base::Result<> update_tray(TrayState&) override
    {
        ++tray_updates_;
        return {};
    }

    std::vector<MemoryControls::Popup> popups_;
    std::map<std::string, Menu> window_menus_;
    std::vector<std::pair<std::string, PredefinedMenuItem>> editing_commands_;
    std::vector<std::weak_ptr<TrayState>> page_trays_;
    std::size_t tray_updates_ = 0;

    // The page trays still in the status area.
    std::vector<std::shared_ptr<TrayState>> live_page_trays() const
    {
        std::vector<std::shared_ptr<TrayState>> live;
        for (auto const& weak : page_trays_)
            if (auto tray = weak.lock(); tray && tray->native)
                live.push_back(tray);
        return live;
    }
    // --- end of page menus and trays ---

    // --- Displays (window state) ---
public:
    void set_monitors(std::vector<Monitor> monitors) { monitors_ = std::move(monitors); }
    void set_scale_factor(double scale_factor) { scale_factor_ = scale_factor; }

private:
    std::vector<Monitor> monitors_ { Monitor { .name = "memory", .position = { 0, 0 }, .size = { 1920, 1080 }, .scale_factor = 1 } };
    double scale_factor_ = 1;
    // --- end of displays ---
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

// --- Page menus and trays ---

std::vector<MemoryControls::Popup> MemoryControls::popups() const { return backend->popups_; }

std::optional<Menu> MemoryControls::window_menu(std::string const& label) const
{
    auto found = backend->window_menus_.find(label);
    return found == backend->window_menus_.end() ? std::nullopt : std::optional(found->second);
}

std::vector<PredefinedMenuItem> MemoryControls::editing_commands(std::string const& label) const
{
    std::vector<PredefinedMenuItem> commands;
    for (auto const& [window, item] : backend->editing_commands_)
        if (window == label)
            commands.push_back(item);
    return commands;
}

std::vector<TrayConfig> MemoryControls::page_trays() const
{
    std::vector<TrayConfig> trays;
    for (auto const& tray : backend->live_page_trays())
        trays.push_back(tray->config);
    return trays;
}

std::size_t MemoryControls::tray_updates() const { return backend->tray_updates_; }

void MemoryControls::page_tray_event(std::size_t index, TrayEvent const& event) const
{
    auto trays = backend->live_page_trays();
    if (index < trays.size() && backend->app())
        dispatch_tray_event(*backend->app(), *trays[index], event);
}

void MemoryControls::page_tray_menu_event(std::size_t index, std::string const& id) const
{
    auto trays = backend->live_page_trays();
    if (index < trays.size() && backend->app())
        dispatch_menu_event(*backend->app(), *trays[index], id);
}

void MemoryControls::choose_menu_item(std::string const& label, std::string const& id) const
{
    if (auto window = open_window(backend, label))
        page_menu_item_chosen(*backend->app(), window, id);
}

// --- end of page menus and trays ---

// --- Displays (window state) ---

void MemoryControls::set_monitors(std::vector<Monitor> monitors) { backend->set_monitors(std::move(monitors)); }

void MemoryControls::set_scale_factor(double scale_factor) { backend->set_scale_factor(scale_factor); }

// --- end of displays ---

}
