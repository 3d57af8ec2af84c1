/*
 * Decides whether a window lies on a monitor by testing the window's corners against the monitor's
 * rectangle, with wrapping 32-bit sums for the far edges.
 */
#include <window_state/monitor.h>

#include <cstdint>

namespace window_state {

namespace {

// Two's-complement addition that wraps instead of overflowing.
std::int32_t wrapping_add(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

bool inside(shell::Monitor const& monitor, std::int32_t x, std::int32_t y)
{
    auto left = monitor.position.x;
    auto top = monitor.position.y;
    auto right = wrapping_add(left, static_cast<std::int32_t>(monitor.size.width));
    auto bottom = wrapping_add(top, static_cast<std::int32_t>(monitor.size.height));
    // Left and top edges count, right and bottom do not: x = 1920 is outside a 1920-wide monitor
    // at 0 but inside its neighbour starting at 1920.
    return left <= x && x < right && top <= y && y < bottom;
}

}

bool intersects(shell::Monitor const& monitor, shell::PhysicalPosition corner, shell::PhysicalSize size)
{
    auto right = wrapping_add(corner.x, static_cast<std::int32_t>(size.width));
    auto bottom = wrapping_add(corner.y, static_cast<std::int32_t>(size.height));
    return inside(monitor, corner.x, corner.y) || inside(monitor, right, corner.y) || inside(monitor, corner.x, bottom)
        || inside(monitor, right, bottom);
}

}
