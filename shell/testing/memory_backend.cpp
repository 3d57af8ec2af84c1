// A backend without a display: the event loop is a queue that tests drain, and
// windows are records.
#include <condition_variable>
#include <map>
#include <utility>
#include <mutex>

#include <shell/backend/app_core.h>
#include <shell/backend/backend.h>
#include <shell/testing/memory_backend.h>
#include <weburl/url.h>

namespace shell {

// The window system's side of one window. It lives in the record's `native`, so everything
// recorded here goes when the window is destroyed.
struct MemoryWindow final : NativeWindow {
    WindowSnapshot snapshot;
    bool focus_on_map = true;
    std::string page_url;
    std::vector<std::string> evaluated_scripts;
    bool devtools_open = false;
};

// The cast holds because create_window puts nothing but a MemoryWindow into a window's `native`.
// The record must still have its native part; the controls make sure of that through open_window.
static MemoryWindow& native(WindowRecord& window) { return static_cast<MemoryWindow&>(*window.native); }

// Window calls from the core change the snapshots and records kept here, and the controls read
// them back. Moves, resizes and focus changes asked for through the core go to its event queue and
// reach handlers when that is drained, by run() or by MemoryControls::run_pending. The mutex
// covers only woken_, quit_ and exit_code_; everything else is used without a lock and belongs to
// the thread that drives the backend.
class MemoryBackend final : public Backend {
public:
    base::Result<bool> start(AppCore& core) override
    {
        // Until this is set core() is null, which the controls test before they use the core.
        core_ = &core;
        return true;
    }

    void wake() override
    {
        std::scoped_lock lock(mutex_);
        // The flag stays set until run() takes it, so a wake that comes while run() is busy
        // draining the queue is not lost: the next wait returns at once.
        woken_ = true;
        wake_changed_.notify_all();
    }

    void run() override
    {
        while (true) {
            // Drained without the mutex held, because a queued call may itself end in wake() or
            // quit(), which lock it.
            core_->run_queued_calls();
            std::unique_lock lock(mutex_);
            // Read after the drain, so a quit made by one of the queued calls ends the loop
            // without another wait.
            if (quit_)
                return;
            wake_changed_.wait(lock, [&] { return woken_ || quit_; });
            // Cleared before the next drain, not after it: a call posted during that drain sets
            // the flag again and gets its own round.
            woken_ = false;
        }
    }

    void quit() override
    {
        std::scoped_lock lock(mutex_);
        quit_ = true;
        // Copied under the lock so that exit_code() need not ask the core. It stays empty until
        // quit() has run, which tells a running application from one that ended with code 0.
        exit_code_ = core_->exit_code();
        wake_changed_.notify_all();
    }

    base::Result<> create_window(std::shared_ptr<WindowRecord> const& window) override
    {
        auto memory_window = std::make_unique<MemoryWindow>();
        auto const& config = window->config;
        auto& snapshot = memory_window->snapshot;
        // Hidden until the core shows it; showing then focuses it, as a window
        // system does for a window that takes the focus when mapped.
        snapshot.visible = false;
        snapshot.focused = false;
        // Remembered for set_visible, which reads it when the window goes from hidden to visible.
        memory_window->focus_on_map = config.focus && config.focusable;
        snapshot.maximized = config.maximized;
        snapshot.fullscreen = config.fullscreen;
        snapshot.decorated = config.decorations;
        snapshot.resizable = config.resizable;
        snapshot.scale_factor = scale_factor_;
        // Logical size times scale, with the fraction cut off: 801 by 600 at 1.25 is 1001.25 by
        // 750 and becomes 1001 by 750.
        snapshot.inner_size = { static_cast<std::uint32_t>(config.width * scale_factor_), static_cast<std::uint32_t>(config.height * scale_factor_) };
        // A coordinate the configuration leaves out counts as 0. Negative ones scale too: -10 at
        // 1.5 becomes -15.
        snapshot.outer_position = { static_cast<std::int32_t>(config.x.value_or(0) * scale_factor_),
            static_cast<std::int32_t>(config.y.value_or(0) * scale_factor_) };
        window->native = std::move(memory_window);
        return {};
    }

    // Dropping the native part is what makes open_window treat the window as gone, even while
    // someone still holds its record.
    void destroy_window(WindowRecord& window) override { window.native.reset(); }

    base::Result<> set_visible(WindowRecord& window, bool visible) override
    {
        auto& snapshot = native(window).snapshot;
        // Only the step from hidden to visible takes the focus; showing a visible window again
        // leaves the flag as it was. No focus event is posted here, unlike in focus().
        if (visible && !snapshot.visible && native(window).focus_on_map)
            snapshot.focused = true;
        snapshot.visible = visible;
        if (!visible)
            snapshot.focused = false;
        return {};
    }

    base::Result<> focus(WindowRecord& window) override
    {
        // The other windows lose the focus first, so their events are queued before the one for
        // the window that gains it. Records without a native part are skipped, as native() would
        // dereference null.
        for (auto const& other : core_->windows()) {
            if (other.get() == &window || !other->native)
                continue;
            if (native(*other).snapshot.focused) {
                native(*other).snapshot.focused = false;
                post_focus_event(other, false);
            }
        }
        // Focusing the focused window again posts nothing, so handlers hear of changes only.
        if (!native(window).snapshot.focused) {
            native(window).snapshot.focused = true;
            // The queued event needs shared ownership and this method has only a reference, so the
            // record is looked up by label. If the core no longer finds it, post_event drops the
            // event.
            post_focus_event(core_->find_window(window.label), true);
        }
        return {};
    }

    base::Result<> set_minimized(WindowRecord& window, bool minimized) override
    {
        // Changes this flag alone: the visible and focused flags keep their values and no event is
        // posted.
        native(window).snapshot.minimized = minimized;
        return {};
    }

    base::Result<> set_maximized(WindowRecord& window, bool maximized) override
    {
        native(window).snapshot.maximized = maximized;
        return {};
    }

    base::Result<> set_fullscreen(WindowRecord& window, bool fullscreen) override
    {
        native(window).snapshot.fullscreen = fullscreen;
        return {};
    }

    base::Result<> set_decorations(WindowRecord& window, bool decorated) override
    {
        native(window).snapshot.decorated = decorated;
        return {};
    }

    // Like a window system, the backend reports moves and resizes later, as events.
    base::Result<> set_position(WindowRecord& window, PhysicalPosition position) override
    {
        // The snapshot changes at once while the Moved event waits in the queue, so a snapshot
        // read in between already has the new position.
        native(window).snapshot.outer_position = position;
        post_event(core_->find_window(window.label), WindowEvent { .kind = WindowEvent::Kind::Moved, .position = position, .size = {} });
        return {};
    }

    base::Result<> set_size(WindowRecord& window, PhysicalSize size) override
    {
        // Taken as physical pixels and stored without scaling, unlike the configured size in
        // create_window.
        native(window).snapshot.inner_size = size;
        post_event(core_->find_window(window.label), WindowEvent { .kind = WindowEvent::Kind::Resized, .position = {}, .size = size });
        return {};
    }

    base::Result<WindowSnapshot> snapshot(WindowRecord& window) override { return native(window).snapshot; }

    base::Result<std::vector<Monitor>> monitors() override { return monitors_; }

    base::Result<> evaluate_script(WindowRecord& window, std::string const& script) override
    {
        // Scripts are recorded, not run. The list goes on growing across navigations, so a test
        // sees the scripts of earlier pages too.
        native(window).evaluated_scripts.push_back(script);
        return {};
    }

    base::Result<> load_url(WindowRecord& window, std::string const& href) override
    {
        // The answer of the hooks is not passed on: after a refusal this still succeeds, and the
        // refusal shows as an unchanged page_url.
        navigate(core_->find_window(window.label), href, true);
        return {};
    }

    base::Result<std::string> current_url(WindowRecord& window) override { return native(window).page_url; }

    // Trays.
    base::Result<> create_tray(std::shared_ptr<TrayRecord> const& tray) override
    {
        // The refusal stays in force once set, and create_page_tray obeys it too. It is tested
        // before `native` is filled, so a refused tray has no native part.
        if (tray_refusal_)
            return base::fail(*tray_refusal_);
        tray->native = std::make_unique<NativeTray>();
        return {};
    }
    void refuse_trays(std::string error) { tray_refusal_ = std::move(error); }

    bool navigate(std::shared_ptr<WindowRecord> const& window, std::string const& url, bool main_frame)
    {
        // A window that is not open is refused without asking the hooks.
        if (!window || !core_->navigation_allowed(window, url))
            return false;
        // A sub-frame only needs the hooks' answer; the window's page stays the same, so nothing
        // commits.
        if (main_frame) {
            // The parse result is used unchecked because navigation_allowed refuses a URL that
            // does not parse. The address is stored before the commit, so whatever the commit sets
            // off already sees the new page.
            native(*window).page_url = weburl::parse(url)->href();
            core_->page_committed(*window);
        }
        return true;
    }

    void post_focus_event(std::shared_ptr<WindowRecord> const& window, bool focused)
    {
        post_event(window, WindowEvent { .kind = WindowEvent::Kind::Focused, .position = {}, .size = {}, .focused = focused });
    }

    void post_event(std::shared_ptr<WindowRecord> const& window, WindowEvent event)
    {
        if (!window)
            return;
        // The function owns a share of the record, which keeps it alive until the event's turn.
        // The window may be destroyed in the meantime, so `destroyed` is tested when the function
        // runs, not when it is posted.
        base::ignore_failure(core_->handle().run_on_main_thread([core = core_, window, event] {
            if (!window->destroyed)
                core->window_event(window, event);
        }),
            "events after the event loop has ended have nobody left to reach");
    }

    AppCore* core() const { return core_; }
    std::optional<int> exit_code() const
    {
        std::scoped_lock lock(mutex_);
        return exit_code_;
    }

private:
    AppCore* core_ = nullptr;
    mutable std::mutex mutex_;
    std::condition_variable wake_changed_;
    bool woken_ = false;
    bool quit_ = false;
    std::optional<int> exit_code_;
    std::optional<std::string> tray_refusal_;

    // --- Page menus and trays ---
public:
    base::Result<> popup_menu(std::shared_ptr<WindowRecord> const& window, Menu const& menu, std::optional<MenuPosition> at) override
    {
        // Keeps the label and a copy of the menu, so the entry stays readable after the window has
        // closed.
        popups_.push_back({ window->label, menu, at });
        return {};
    }

    base::Result<> set_window_menu(std::shared_ptr<WindowRecord> const& window, Menu const* menu) override
    {
        // A null menu takes the bar away, after which window_menu answers nullopt.
        if (menu)
            window_menus_[window->label] = *menu;
        else
            window_menus_.erase(window->label);
        return {};
    }

    base::Result<> run_editing_command(WindowRecord& window, PredefinedMenuItem item) override
    {
        editing_commands_.emplace_back(window.label, item);
        return {};
    }

    base::Result<> create_page_tray(std::shared_ptr<TrayRecord> const& tray) override
    {
        if (tray_refusal_)
            return base::fail(*tray_refusal_);
        tray->native = std::make_unique<NativeTray>();
        page_trays_.push_back(tray);
        return {};
    }

    base::Result<> update_tray(TrayRecord&) override
    {
        // Counting is enough: page_trays reads each configuration from the record itself, so a
        // change there shows without a copy here.
        ++tray_updates_;
        return {};
    }

    std::vector<MemoryControls::Popup> popups_;
    std::map<std::string, Menu> window_menus_;
    std::vector<std::pair<std::string, PredefinedMenuItem>> editing_commands_;
    // Weak, so that this list does not keep a tray alive after its owners have let it go.
    std::vector<std::weak_ptr<TrayRecord>> page_trays_;
    std::size_t tray_updates_ = 0;

    // The page trays still in the status area.
    std::vector<std::shared_ptr<TrayRecord>> live_page_trays() const
    {
        std::vector<std::shared_ptr<TrayRecord>> live;
        // A tray is left out when its record is gone, or when the record is still held somewhere
        // but has lost its native part. Indexes count live trays only: of A, B and C with B
        // removed, index 1 is C.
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

    // --- The desktop's folders, colour scheme and pointer; the inspector ---
public:
    std::optional<std::filesystem::path> user_folder(UserFolder folder) override
    {
        auto found = user_folders_.find(folder);
        // A kind never set and one set to nullopt give the same answer: no folder.
        return found == user_folders_.end() ? std::nullopt : found->second;
    }
    base::Result<Theme> theme() override { return theme_; }
    base::Result<PhysicalPosition> cursor_position() override { return cursor_position_; }
    base::Result<> toggle_devtools(WindowRecord& window) override
    {
        if (!devtools_available_)
            return base::fail(std::string(devtools_unavailable));
        // Each call flips the state, so a second one closes the inspector.
        native(window).devtools_open = !native(window).devtools_open;
        return {};
    }

    void set_user_folder(UserFolder folder, std::optional<std::filesystem::path> path) { user_folders_[folder] = std::move(path); }
    void set_theme(Theme theme)
    {
        // The new theme is stored before the core hears of it, so theme() already gives the new
        // value during the report. Setting the current theme reports nothing, and before start()
        // the value is only stored.
        if (std::exchange(theme_, theme) != theme && core_)
            core_->theme_changed(theme);
    }
    void set_cursor_position(base::Result<PhysicalPosition> position) { cursor_position_ = std::move(position); }
    void set_devtools_available(bool available) { devtools_available_ = available; }

private:
    std::map<UserFolder, std::optional<std::filesystem::path>> user_folders_;
    Theme theme_ = Theme::Light;
    // Holds a whole result, so a test can store a failure and have cursor_position return it.
    base::Result<PhysicalPosition> cursor_position_ = PhysicalPosition {};
    bool devtools_available_ = false;
    // --- end of desktop queries ---
};

std::pair<std::unique_ptr<Backend>, MemoryControls> make_memory_backend()
{
    auto backend = std::make_unique<MemoryBackend>();
    MemoryControls controls;
    // Taken before the move below; moving the unique_ptr leaves the object where it is, so the
    // pointer stays good. It does not own the backend and must not be used after the application
    // has destroyed it.
    controls.backend = backend.get();
    return { std::move(backend), controls };
}

// Turns three cases into null: the backend has not started, the core finds no such label, or the
// window has lost its native part. Callers then do nothing or give an empty answer, and may use
// native() on what they get otherwise.
static std::shared_ptr<WindowRecord> open_window(MemoryBackend* backend, std::string const& label)
{
    if (!backend || !backend->core())
        return nullptr;
    auto window = backend->core()->find_window(label);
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
    // Goes straight to the configured address without asking the navigation hooks, unlike
    // navigate().
    native(*window).page_url = backend->core()->window_url(window->config);
    backend->core()->page_committed(*window);
}

void MemoryControls::request_close(std::string const& label)
{
    if (auto window = open_window(backend, label))
        backend->core()->close_requested(window);
}

void MemoryControls::open_urls(std::vector<std::string> const& urls)
{
    if (backend->core())
        backend->core()->open_urls(urls);
}

void MemoryControls::run_pending()
{
    if (backend->core())
        backend->core()->run_queued_calls();
}

std::size_t MemoryControls::queued_calls() const { return backend->core() ? backend->core()->queued_calls() : 0; }

bool MemoryControls::window_exists(std::string const& label) const { return open_window(backend, label) != nullptr; }

bool MemoryControls::visible(std::string const& label) const
{
    auto window = open_window(backend, label);
    // A closed window reads as not visible, so false alone does not tell hidden from closed.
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
    // Empty for a closed window and also for an open one whose first page has not committed.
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
    if (backend->core()) {
        for (auto const& tray : backend->core()->trays())
            trays.push_back(tray->config);
    }
    return trays;
}

static TrayRecord const* tray_at(MemoryBackend* backend, std::size_t index)
{
    // The index is a position in the core's list, as in trays(): with two trays, 2 gives null and
    // the callers drop the event.
    if (!backend->core() || index >= backend->core()->trays().size())
        return nullptr;
    return backend->core()->trays()[index].get();
}

void MemoryControls::tray_event(TrayEvent const& event, std::size_t tray) const
{
    if (auto const* state = tray_at(backend, tray))
        backend->core()->tray_event(*state, event);
}

void MemoryControls::menu_event(std::string const& id, std::size_t tray) const
{
    if (auto const* state = tray_at(backend, tray))
        backend->core()->menu_event(*state, id);
}

void MemoryControls::reopen() const
{
    if (backend->core())
        backend->core()->app_event(AppEvent { AppEvent::Kind::Reopen });
}

bool MemoryControls::minimized(std::string const& label) const
{
    auto window = open_window(backend, label);
    return window && native(*window).snapshot.minimized;
}

// --- Page calls ---

std::shared_ptr<WindowRecord> MemoryControls::window_record(std::string const& label) const { return open_window(backend, label); }

void MemoryControls::page_call(IncomingCall incoming, std::uint64_t call, ReplySink reply) const
{
    // Runs on the calling thread, which has to be the main thread for the dispatcher. Before
    // start() the call is dropped and the sink hears nothing.
    if (backend->core())
        dispatch_page_call(*backend->core(), std::move(incoming), call, std::move(reply));
}

void MemoryControls::page_replaced(std::string const& label) const
{
    if (auto window = open_window(backend, label))
        backend->core()->page_replaced(*window);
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
    // All windows share one list; filtering by label keeps the order in which the commands ran.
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
    // This list shares ownership of the trays, so the record stays valid for the whole call even
    // if a handler removes that tray. `index` is the position in page_trays() at this moment and
    // shifts when an earlier tray goes.
    auto trays = backend->live_page_trays();
    if (index < trays.size() && backend->core())
        backend->core()->tray_event(*trays[index], event);
}

void MemoryControls::page_tray_menu_event(std::size_t index, std::string const& id) const
{
    // Held in a local list for the same reason as in page_tray_event: a menu choice may remove its
    // own tray.
    auto trays = backend->live_page_trays();
    if (index < trays.size() && backend->core())
        backend->core()->menu_event(*trays[index], id);
}

void MemoryControls::choose_menu_item(std::string const& label, std::string const& id) const
{
    if (auto window = open_window(backend, label))
        backend->core()->menu_item_chosen(window, id);
}

// --- end of page menus and trays ---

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
    // False for a closed window as well, since the flag goes with the native part.
    return window && native(*window).devtools_open;
}

// --- end of desktop queries ---

}
