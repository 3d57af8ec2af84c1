// Update from the window: the queries, and storing their answers.
#include <window_state/store.h>

namespace window_state {

namespace {

// Stores the answer in `slot`, or the failure in the reading; true on an answer.
template<typename T>
bool answer(WindowReading& reading, base::Result<T> result, T& slot)
{
    if (!result) {
        reading.failure = std::move(result.error());
        return false;
    }
    slot = *result;
    return true;
}

template<typename T>
bool answer(WindowReading& reading, base::Result<T> result, std::optional<T>& slot)
{
    if (!result) {
        reading.failure = std::move(result.error());
        return false;
    }
    slot = *result;
    return true;
}

}

WindowReading read_window(shell::Window const& window, StateFlags flags)
{
    using enum StateFlags;
    WindowReading reading;
    if (has(flags, SIZE | POSITION | MAXIMIZED) && !answer(reading, window.is_maximized(), reading.maximized))
        return reading;
    if (has(flags, SIZE | POSITION) && !answer(reading, window.is_minimized(), reading.minimized))
        return reading;
    reading.state_answered = true;
    if (has(flags, FULLSCREEN) && !answer(reading, window.is_fullscreen(), reading.fullscreen))
        return reading;
    if (has(flags, DECORATIONS) && !answer(reading, window.is_decorated(), reading.decorated))
        return reading;
    if (has(flags, VISIBLE) && !answer(reading, window.is_visible(), reading.visible))
        return reading;
    // Maximised, minimised or full screen, the window's geometry is the
    // screen's (or an icon's): the normal one it returns to stays recorded.
    bool normal = !reading.maximized && !reading.minimized && !reading.fullscreen.value_or(false);
    if (has(flags, SIZE) && normal && !answer(reading, window.inner_size(), reading.inner_size))
        return reading;
    if (has(flags, POSITION) && normal && !answer(reading, window.outer_position(), reading.outer_position))
        return reading;
    return reading;
}

base::Result<> apply_reading(WindowStateRecord& record, WindowReading const& reading, StateFlags flags)
{
    if (reading.state_answered && has(flags, StateFlags::MAXIMIZED))
        record.maximized = reading.maximized;
    if (reading.fullscreen)
        record.fullscreen = *reading.fullscreen;
    if (reading.decorated)
        record.decorated = *reading.decorated;
    if (reading.visible)
        record.visible = *reading.visible;
    if (reading.inner_size && reading.inner_size->width > 0 && reading.inner_size->height > 0) {
        record.width = reading.inner_size->width;
        record.height = reading.inner_size->height;
    }
    if (reading.outer_position) {
        record.x = reading.outer_position->x;
        record.y = reading.outer_position->y;
    }
    if (reading.failure)
        return std::unexpected(*reading.failure);
    return {};
}

base::Result<> update_from_windows(StateStore& store, shell::AppHandle const& app, StateFlags flags)
{
    for (auto const& window : app.windows()) {
        {
            std::scoped_lock lock(store.cache_mutex);
            if (!store.cache.contains(window.label()))
                continue;
        }
        // Read with no lock held: from a worker, each query waits for the main thread.
        auto reading = read_window(window, flags);
        std::scoped_lock lock(store.cache_mutex);
        if (auto found = store.cache.find(window.label()); found != store.cache.end())
            TRY(apply_reading(found->second, reading, flags));
    }
    return {};
}

}
