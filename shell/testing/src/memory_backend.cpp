// A backend without a display: the event loop is a queue that tests drain, and
// windows are records.
#include <algorithm>

#include <weburl/url.h>

#include "backend.h"

namespace shell {

base::Result<bool> MemoryBackend::start(AppCore& core)
{
    // Only the address is kept, so the core must outlive every later call that uses it.
    core_ = &core;
    return true;
}

// Setting the flag under the mutex keeps the wake from slipping in between run()'s test of the
// condition and its sleep.
void MemoryBackend::wake()
{
    std::scoped_lock lock(mutex_);
    woken_ = true;
    wake_changed_.notify_all();
}

void MemoryBackend::run()
{
    while (true) {
        // Runs without the mutex, because a queued call may itself call wake() or quit(), which
        // lock it; holding it here would deadlock.
        core_->run_queued_calls();
        std::unique_lock lock(mutex_);
        // Tested after the drain, so a quit that ends the wait below still gets one more pass over
        // the queue before the loop returns.
        if (quit_)
            return;
        // The predicate returns at once if a wake came during the drain, and sends spurious
        // wakeups back to sleep.
        wake_changed_.wait(lock, [&] { return woken_ || quit_; });
        // Cleared before the next drain, while the lock is still held. Clearing it after the drain
        // could erase a wake for a call queued in the meantime.
        woken_ = false;
    }
}

void MemoryBackend::quit()
{
    std::scoped_lock lock(mutex_);
    quit_ = true;
    // The core is asked while the mutex is held, so its exit_code() must not call back into this
    // backend's locking methods. The copy lets exit_code() answer later without the core.
    exit_code_ = core_->exit_code();
    wake_changed_.notify_all();
}

base::Result<> MemoryBackend::create_window(std::shared_ptr<WindowRecord> const& window)
{
    auto native = std::make_unique<MemoryWindow>();
    auto const& config = window->config;
    auto& snapshot = native->snapshot;
    // Hidden until the core shows it; showing then focuses it, as a window
    // system does for a window that takes the focus when mapped.
    snapshot.visible = false;
    snapshot.focused = false;
    // Both settings must be true: a window that cannot take the focus does not get it on showing,
    // even if the config asks for it.
    native->focus_on_map = config.focus && config.focusable;
    snapshot.maximized = config.maximized;
    snapshot.fullscreen = config.fullscreen;
    snapshot.decorated = config.decorations;
    snapshot.resizable = config.resizable;
    snapshot.scale_factor = scale_factor_;
    // Config sizes are logical and snapshots physical. At a scale of 1.5, 800 by 600 becomes 1200
    // by 900; the cast drops fractions, so a width of 801 gives 1201.
    snapshot.inner_size = { static_cast<std::uint32_t>(config.width * scale_factor_),
        static_cast<std::uint32_t>(config.height * scale_factor_) };
    // A coordinate missing from the config counts as 0, each axis on its own.
    snapshot.outer_position = { static_cast<std::int32_t>(config.x.value_or(0) * scale_factor_),
        static_cast<std::int32_t>(config.y.value_or(0) * scale_factor_) };
    // Attached last, so a record with a native part always has a filled snapshot.
    window->native = std::move(native);
    return {};
}

// The record itself survives without its native part; open_window() then returns null for it and
// focus() passes over it.
void MemoryBackend::destroy_window(WindowRecord& window) { window.native.reset(); }

base::Result<> MemoryBackend::set_visible(WindowRecord& window, bool visible)
{
    auto& snapshot = memory_window(window).snapshot;
    // Compares with the old visibility, so it has to run before the assignment below. Showing a
    // window that is already visible leaves its focus alone.
    if (visible && !snapshot.visible && memory_window(window).focus_on_map)
        snapshot.focused = true;
    snapshot.visible = visible;
    if (!visible)
        snapshot.focused = false;
    return {};
}

// The other windows lose the focus first, so the event for the loss is queued ahead of the one for
// the gain. Focusing a window that already has it posts no gain event.
base::Result<> MemoryBackend::focus(WindowRecord& window)
{
    for (auto const& other : core_->windows()) {
        // A record without a native part has no snapshot, and memory_window() would dereference
        // null.
        if (other.get() == &window || !other->native)
            continue;
        if (memory_window(*other).snapshot.focused) {
            memory_window(*other).snapshot.focused = false;
            post_focus_event(other, false);
        }
    }
    if (!memory_window(window).snapshot.focused) {
        memory_window(window).snapshot.focused = true;
        // The event needs shared ownership of the record but only a reference is at hand, so it is
        // looked up by label. Post_event() ignores a null result.
        post_focus_event(core_->find_window(window.label), true);
    }
    return {};
}

base::Result<> MemoryBackend::set_minimized(WindowRecord& window, bool minimized)
{
    memory_window(window).snapshot.minimized = minimized;
    return {};
}

base::Result<> MemoryBackend::set_maximized(WindowRecord& window, bool maximized)
{
    memory_window(window).snapshot.maximized = maximized;
    return {};
}

// Minimized, maximized and fullscreen are independent flags: setting one neither clears the others
// nor changes the recorded size or position.
base::Result<> MemoryBackend::set_fullscreen(WindowRecord& window, bool fullscreen)
{
    memory_window(window).snapshot.fullscreen = fullscreen;
    return {};
}

base::Result<> MemoryBackend::set_decorations(WindowRecord& window, bool decorated)
{
    memory_window(window).snapshot.decorated = decorated;
    return {};
}

// The snapshot shows the new position at once, while the event reaches the core later through its
// queue. The event is posted even if the position is unchanged.
base::Result<> MemoryBackend::set_position(WindowRecord& window, PhysicalPosition position)
{
    memory_window(window).snapshot.outer_position = position;
    post_event(core_->find_window(window.label),
        WindowEvent { .kind = WindowEvent::Kind::Moved, .position = position, .size = {} });
    return {};
}

// The size is already physical, so unlike in create_window() no scale factor is applied.
base::Result<> MemoryBackend::set_size(WindowRecord& window, PhysicalSize size)
{
    memory_window(window).snapshot.inner_size = size;
    post_event(core_->find_window(window.label),
        WindowEvent { .kind = WindowEvent::Kind::Resized, .position = {}, .size = size });
    return {};
}

base::Result<WindowSnapshot> MemoryBackend::snapshot(WindowRecord& window) { return memory_window(window).snapshot; }

base::Result<std::vector<Monitor>> MemoryBackend::monitors() { return monitors_; }

// Scripts are recorded in call order and not run.
base::Result<> MemoryBackend::evaluate_script(WindowRecord& window, std::string const& script)
{
    memory_window(window).evaluated_scripts.push_back(script);
    return {};
}

base::Result<> MemoryBackend::load_url(WindowRecord& window, std::string const& href)
{
    // The answer is dropped: a refused navigation still returns success and shows only in
    // current_url() staying as it was.
    navigate(core_->find_window(window.label), href, true);
    return {};
}

base::Result<std::string> MemoryBackend::current_url(WindowRecord& window) { return memory_window(window).page_url; }

base::Result<> MemoryBackend::create_tray(std::shared_ptr<TrayRecord> const& tray)
{
    // Checked before the native part is made, so a refused tray is left as it came in.
    if (tray_refusal_)
        return base::fail(*tray_refusal_);
    tray->native = std::make_unique<NativeTray>();
    return {};
}

std::optional<std::filesystem::path> MemoryBackend::user_folder(UserFolder folder)
{
    auto found = user_folders_.find(folder);
    return found == user_folders_.end() ? std::nullopt : found->second;
}

base::Result<Theme> MemoryBackend::theme() { return theme_; }

base::Result<PhysicalPosition> MemoryBackend::cursor_position() { return cursor_position_; }

base::Result<> MemoryBackend::toggle_devtools(WindowRecord& window)
{
    if (!devtools_available_)
        return base::fail(std::string(devtools_unavailable));
    memory_window(window).devtools_open = !memory_window(window).devtools_open;
    return {};
}

base::Result<> MemoryBackend::popup_menu(
    std::shared_ptr<WindowRecord> const& window, Menu const& menu, std::optional<MenuPosition> at)
{
    popups_.push_back({ window->label, menu, at });
    return {};
}

base::Result<> MemoryBackend::set_window_menu(std::shared_ptr<WindowRecord> const& window, Menu const* menu)
{
    // Null removes the entry, so window_menu() gives nullopt; a menu without items would still be
    // returned as a menu.
    if (menu)
        window_menus_[window->label] = *menu;
    else
        window_menus_.erase(window->label);
    return {};
}

base::Result<> MemoryBackend::run_editing_command(WindowRecord& window, PredefinedMenuItem item)
{
    editing_commands_.emplace_back(window.label, item);
    return {};
}

base::Result<> MemoryBackend::create_page_tray(std::shared_ptr<TrayRecord> const& tray)
{
    if (tray_refusal_)
        return base::fail(*tray_refusal_);
    tray->native = std::make_unique<NativeTray>();
    // Recorded only after the refusal check, so a refused tray never appears in live_page_trays().
    page_trays_.push_back(tray);
    return {};
}

base::Result<> MemoryBackend::update_tray(TrayRecord&)
{
    // One count for all trays; which tray was updated is not kept.
    ++tray_updates_;
    return {};
}

std::optional<int> MemoryBackend::exit_code() const
{
    std::scoped_lock lock(mutex_);
    return exit_code_;
}

std::shared_ptr<WindowRecord> MemoryBackend::open_window(std::string const& label) const
{
    if (!core_)
        return nullptr;
    auto window = core_->find_window(label);
    // A record can still be found by label after its native part is gone, so both are checked.
    if (!window || !window->native)
        return nullptr;
    return window;
}

bool MemoryBackend::navigate(std::shared_ptr<WindowRecord> const& window, std::string const& url, bool main_frame)
{
    // A null window, as from a failed lookup, is refused before the core is asked.
    if (!window || !core_->navigation_allowed(window, url))
        return false;
    // A navigation in a subframe is allowed or refused like any other, but leaves the page URL
    // alone and commits nothing.
    if (main_frame) {
        memory_window(*window).page_url = weburl::parse(url)->href();
        // Called after page_url is stored, so a core that asks for the current URL during the call
        // gets the new one.
        core_->page_committed(*window);
    }
    return true;
}

std::optional<Menu> MemoryBackend::window_menu(std::string const& label) const
{
    auto found = window_menus_.find(label);
    return found == window_menus_.end() ? std::nullopt : std::optional(found->second);
}

std::vector<PredefinedMenuItem> MemoryBackend::editing_commands(std::string const& label) const
{
    std::vector<PredefinedMenuItem> commands;
    for (auto const& [window, item] : editing_commands_)
        if (window == label)
            commands.push_back(item);
    return commands;
}

std::vector<std::shared_ptr<TrayRecord>> MemoryBackend::live_page_trays() const
{
    std::vector<std::shared_ptr<TrayRecord>> live;
    // A tray counts as live only if someone still owns its record and the record still has its
    // native part; locking also keeps it alive for the caller.
    for (auto const& weak : page_trays_)
        if (auto tray = weak.lock(); tray && tray->native)
            live.push_back(tray);
    return live;
}

void MemoryBackend::set_theme(Theme theme)
{
    // The exchange stores the new theme and yields the old one. Going from Light to Dark is
    // reported once, and setting Dark again is not. Before start() the theme is stored silently.
    if (std::exchange(theme_, theme) != theme && core_)
        core_->theme_changed(theme);
}

base::Result<> MemoryBackend::show_notification(NotificationId id, Notification const& notification)
{
    // A repeated id is updated in place and keeps its position: showing 1, 2 and then 1 again
    // leaves two entries, with 1 still first.
    auto shown = std::ranges::find(notifications_, id, &MemoryControls::ShownNotification::id);
    if (shown != notifications_.end())
        shown->notification = notification;
    else
        notifications_.push_back({ id, notification });
    return {};
}

void MemoryBackend::withdraw_notification(NotificationId id)
{
    // An id that is not shown removes nothing.
    std::erase_if(notifications_, [id](auto const& shown) { return shown.id == id; });
}

void MemoryBackend::post_focus_event(std::shared_ptr<WindowRecord> const& window, bool focused)
{
    post_event(
        window, WindowEvent { .kind = WindowEvent::Kind::Focused, .position = {}, .size = {}, .focused = focused });
}

void MemoryBackend::post_event(std::shared_ptr<WindowRecord> const& window, WindowEvent event)
{
    if (!window)
        return;
    // The closure shares ownership of the record, so it stays valid until the event is delivered.
    // Whether the window was destroyed is tested at delivery, not now, because that can happen
    // while the event is queued.
    base::ignore_failure(core_->handle().run_on_main_thread([core = core_, window, event] {
        if (!window->destroyed)
            core->window_event(window, event);
    }),
        "events after the event loop has ended have nobody left to reach");
}

std::pair<std::unique_ptr<Backend>, MemoryControls> make_memory_backend()
{
    auto backend = std::make_unique<MemoryBackend>();
    MemoryControls controls;
    // A plain pointer to the object the returned unique_ptr owns. Moving that pointer does not
    // move the object, so the controls work for as long as the backend lives and no longer.
    controls.backend = backend.get();
    return { std::move(backend), controls };
}

}
