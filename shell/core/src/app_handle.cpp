#include <base/ignore_status.h>
#include <base/user_folders.h>
#include <shell/app.h>

#include "app_state.h"

namespace shell {

AppHandle::AppHandle(std::shared_ptr<AppState> state)
    : state_(std::move(state))
{
}

std::optional<Window> AppHandle::get_window(std::string_view label) const
{
    if (auto window = find_window(*state_, label))
        return Window(window);
    return std::nullopt;
}

std::vector<Window> AppHandle::windows() const
{
    std::scoped_lock lock(state_->windows_mutex);
    std::vector<Window> windows;
    for (auto const& window : state_->windows)
        windows.emplace_back(window);
    return windows;
}

Config const& AppHandle::config() const { return state_->context.config; }
PackageInfo const& AppHandle::package_info() const { return state_->context.package_info; }
EmbeddedAssets const& AppHandle::assets() const { return state_->context.assets; }

ListenerId AppHandle::listen(std::string event, std::function<void(std::string_view)> listener) const
{
    std::scoped_lock lock(state_->listeners_mutex);
    auto id = state_->next_listener_id++;
    state_->listeners.push_back(Listener {
        .id = id,
        .event = std::move(event),
        .function = std::make_shared<std::function<void(std::string_view)>>(std::move(listener)),
    });
    return id;
}

void AppHandle::unlisten(ListenerId id) const
{
    std::scoped_lock lock(state_->listeners_mutex);
    std::erase_if(state_->listeners, [id](Listener const& listener) { return listener.id == id; });
}

void AppHandle::emit(std::string_view event, std::string_view payload) const
{
    // Called outside the lock, so that listeners may listen, unlisten and emit.
    std::vector<std::shared_ptr<std::function<void(std::string_view)>>> matching;
    {
        std::scoped_lock lock(state_->listeners_mutex);
        for (auto const& listener : state_->listeners) {
            if (listener.event == event)
                matching.push_back(listener.function);
        }
    }
    for (auto const& listener : matching)
        (*listener)(payload);
}

// The runtime keeps copyable functions; a task may own move-only state (a page
// call's responder), so it is shared behind one.
static std::function<void()> copyable(std::move_only_function<void()> task)
{
    return [task = std::make_shared<std::move_only_function<void()>>(std::move(task))] { (*task)(); };
}

void AppHandle::spawn(std::move_only_function<void()> task) const { state_->runtime.spawn(copyable(std::move(task))); }

void AppHandle::spawn_after(std::chrono::milliseconds delay, std::move_only_function<void()> task) const
{
    state_->runtime.spawn_after(delay, copyable(std::move(task)));
}

base::Result<> AppHandle::run_on_main_thread(std::function<void()> function) const
{
    if (!state_->main_queue.post(std::move(function)))
        return base::fail("the event loop has ended");
    return {};
}

bool AppHandle::on_main_thread() const { return state_->on_main_thread(); }

void AppHandle::exit(int code) const
{
    if (state_->on_main_thread()) {
        request_exit(*state_, code);
        return;
    }
    base::ignore_false(state_->main_queue.post([state = state_, code] { request_exit(*state, code); }),
        "when the loop has already ended, an exit is under way");
}

base::Result<std::filesystem::path> AppHandle::config_dir() const
{
    return TRY(base::user_config_dir()) / TRY(base::app_dir_name(state_->context.config.identifier));
}

base::Result<std::filesystem::path> AppHandle::data_dir() const
{
    return TRY(base::user_data_dir()) / TRY(base::app_dir_name(state_->context.config.identifier));
}

base::Result<std::filesystem::path> AppHandle::cache_dir() const
{
    return TRY(base::user_cache_dir()) / TRY(base::app_dir_name(state_->context.config.identifier));
}

}
