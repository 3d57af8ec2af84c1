// What is remembered of one window, and the cache of all of them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace window_state {

// Sizes and positions in physical (device) pixels.
struct WindowStateRecord {
    std::uint32_t width = 0;   // inner width
    std::uint32_t height = 0;  // inner height
    std::int32_t x = 0;        // outer left edge, in the monitors' coordinate space
    std::int32_t y = 0;        // outer top edge
    std::int32_t prev_x = 0;   // `x` before the most recent move
    std::int32_t prev_y = 0;
    bool maximized = false;
    bool visible = true;
    bool decorated = true;
    bool fullscreen = false;

    bool operator==(WindowStateRecord const&) const = default;
};

// A record equal to the default one means nothing was saved for the window.
inline bool is_default(WindowStateRecord const& record) { return record == WindowStateRecord {}; }

// Window label to record. Looked up by string_view, so that event handling allocates nothing.
using StateCache = std::map<std::string, WindowStateRecord, std::less<>>;

}
