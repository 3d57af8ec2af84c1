/*
 * Keeps the cached records in step with their windows. Moves and resizes are stored one by one,
 * after the restore guard and the window's own answers allow it; a close request reads the whole
 * window again. Updates find their record by label and do nothing without one, so window_ready
 * creates the record before it subscribes to events.
 */
#include <window_state/store.h>

namespace window_state {

namespace {

// The restore guard is free at this moment. Never waits.
bool no_restore_running(StateStore& store)
{
    if (!store.restore_guard.try_lock())
        return false;
    // Given back at once, since only the answer is wanted; keeping it would block the next
    // restore.
    store.restore_guard.unlock();
    return true;
}

// Decorated, resizable and maximised: the size then is the screen's, not the user's.
bool maximized_for_saving(shell::Window const& window)
{
    return window.is_decorated().value_or(false) && window.is_resizable().value_or(false)
        && window.is_maximized().value_or(false);
}

// The guard is probed first because a restore holds the cache lock too: an event arriving on its
// thread would otherwise block on that lock in record_move. A failed minimised query counts as not
// minimised, so the move is still recorded.
void moved(StateStore& store, shell::Window const& window, shell::PhysicalPosition position)
{
    if (no_restore_running(store) && !window.is_minimized().value_or(false))
        record_move(store, window.label(), position);
}

void resized(StateStore& store, shell::Window const& window, shell::PhysicalSize size)
{
    // Full screen, the size is the screen's too.
    if (no_restore_running(store) && !window.is_minimized().value_or(false) && !maximized_for_saving(window)
        && !window.is_fullscreen().value_or(false))
        record_resize(store, window.label(), size);
}

void close_requested(StateStore& store, shell::Window const& window)
{
    // Read first, then lock only to store.
    auto reading = read_window(window, StateFlags::ALL);
    std::scoped_lock lock(store.cache_mutex);
    if (auto found = store.cache.find(window.label()); found != store.cache.end())
        base::ignore_failure(apply_reading(found->second, reading, StateFlags::ALL),
            "a reading that fails leaves the record as it was, to be saved as it was");
}

}

void record_move(StateStore& store, std::string_view label, shell::PhysicalPosition position)
{
    std::scoped_lock lock(store.cache_mutex);
    auto found = store.cache.find(label);
    if (found == store.cache.end())
        return;
    // The old position is copied before it is overwritten. From (100, 50), a move to (0, 0) leaves
    // prev at (100, 50), which is where a restore puts a maximised window.
    auto& record = found->second;
    record.prev_x = record.x;
    record.prev_y = record.y;
    record.x = position.x;
    record.y = position.y;
}

void record_resize(StateStore& store, std::string_view label, shell::PhysicalSize size)
{
    std::scoped_lock lock(store.cache_mutex);
    auto found = store.cache.find(label);
    if (found == store.cache.end())
        return;
    // A zero width or height is stored as it comes.
    found->second.width = size.width;
    found->second.height = size.height;
}

// The flags limit moves and resizes only; a close request is stored with ALL whatever they say.
void handle_window_event(
    StateStore& store, shell::Window const& window, shell::WindowEvent const& event, StateFlags flags)
{
    using Kind = shell::WindowEvent::Kind;
    switch (event.kind) {
    case Kind::CloseRequested:
        close_requested(store, window);
        break;
    case Kind::Moved:
        if (has(flags, StateFlags::POSITION))
            moved(store, window, event.position);
        break;
    case Kind::Resized:
        if (has(flags, StateFlags::SIZE))
            resized(store, window, event.size);
        break;
    default:
        break;
    }
}

void window_ready(std::shared_ptr<StateStore> const& store, shell::Window const& window, StateFlags flags)
{
    base::ignore_failure(restore(*store, window, flags), "a window that cannot be restored opens as configured");
    {
        std::scoped_lock lock(store->cache_mutex);
        // A restore that failed early may have left no record, and later events need one. An
        // existing record is not changed; a default one is treated by the next restore as missing.
        store->cache.try_emplace(window.label());
    }
    // The callback shares ownership of the store, so the store lives as long as the callback does.
    window.on_window_event(
        [store, window, flags](shell::WindowEvent const& event) { handle_window_event(*store, window, event, flags); });
}

}
