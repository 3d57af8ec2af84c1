#include <window_state/store.h>

#include <window_state/state_file.h>

namespace window_state {

void RestoreGuard::lock()
{
    while (taken_.test_and_set(std::memory_order_acquire))
        taken_.wait(true, std::memory_order_relaxed);
}

bool RestoreGuard::try_lock() { return !taken_.test_and_set(std::memory_order_acquire); }

void RestoreGuard::unlock()
{
    taken_.clear(std::memory_order_release);
    taken_.notify_one();
}

void load_state(StateStore& store, std::filesystem::path const& file)
{
    auto cache = read_state_file(file);
    std::scoped_lock lock(store.cache_mutex);
    store.cache = cache ? std::move(*cache) : StateCache {};
}

base::Result<> write_state(StateStore& store, std::filesystem::path const& file)
{
    // The file lock keeps two saves from finishing in the opposite order of
    // their snapshots; the cache is locked only while it is turned into text.
    std::scoped_lock file_lock(store.file_mutex);
    std::string content;
    {
        std::scoped_lock lock(store.cache_mutex);
        content = serialize_state_file(store.cache);
    }
    return write_state_file(file, content);
}

base::Result<> save(StateStore& store, shell::AppHandle const& app, StateFlags flags)
{
    auto file = state_file_path(TRY(app.config_dir()));
    TRY(update_from_windows(store, app, flags));
    return write_state(store, file);
}

}
