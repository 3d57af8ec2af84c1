#include <window_state/monitor.h>
#include <window_state/store.h>

namespace window_state {

namespace {

// Puts the window back as the record says; returns whether it is to be shown.
base::Result<bool> apply_record(shell::Window const& window, WindowStateRecord const& record, StateFlags flags)
{
    using enum StateFlags;
    if (has(flags, DECORATIONS))
        TRY(window.set_decorations(record.decorated));
    if (has(flags, POSITION)) {
        // A record on a monitor that is gone keeps the position the window
        // system chose, so the window cannot end up off every screen.
        shell::PhysicalPosition corner { record.x, record.y };
        shell::PhysicalSize size { record.width, record.height };
        for (auto const& monitor : TRY(window.available_monitors())) {
            if (intersects(monitor, corner, size)) {
                // A maximised window goes back to where it was before it was maximised.
                TRY(window.set_position(
                    record.maximized ? shell::PhysicalPosition { record.prev_x, record.prev_y } : corner));
                break;
            }
        }
    }
    if (has(flags, SIZE))
        TRY(window.set_size({ record.width, record.height }));
    if (has(flags, MAXIMIZED) && record.maximized)
        TRY(window.maximize());
    if (has(flags, FULLSCREEN))
        TRY(window.set_fullscreen(record.fullscreen));
    return record.visible;
}

base::Result<WindowStateRecord> record_of(shell::Window const& window, StateFlags flags)
{
    using enum StateFlags;
    WindowStateRecord record;
    if (has(flags, SIZE)) {
        auto size = TRY(window.inner_size());
        record.width = size.width;
        record.height = size.height;
    }
    if (has(flags, POSITION)) {
        auto position = TRY(window.outer_position());
        record.x = position.x;
        record.y = position.y;
    }
    if (has(flags, MAXIMIZED))
        record.maximized = TRY(window.is_maximized());
    if (has(flags, VISIBLE))
        record.visible = TRY(window.is_visible());
    if (has(flags, DECORATIONS))
        record.decorated = TRY(window.is_decorated());
    if (has(flags, FULLSCREEN))
        record.fullscreen = TRY(window.is_fullscreen());
    return record;
}

}

base::Result<> restore(StateStore& store, shell::Window const& window, StateFlags flags)
{
    // Both held to the end, guard first. On the main thread the window
    // operations below are carried out at once, so nothing here waits for
    // another thread while holding them.
    std::scoped_lock guard(store.restore_guard);
    std::scoped_lock lock(store.cache_mutex);
    bool show = true;
    auto found = store.cache.find(window.label());
    if (found != store.cache.end() && !is_default(found->second)) {
        show = TRY(apply_record(window, found->second, flags));
    } else {
        store.cache.insert_or_assign(window.label(), TRY(record_of(window, flags)));
    }
    if (has(flags, StateFlags::VISIBLE) && show) {
        TRY(window.show());
        TRY(window.set_focus());
    }
    return {};
}

}
