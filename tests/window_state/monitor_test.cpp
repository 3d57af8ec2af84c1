/*
 * Runs intersects() over a table of monitors, window corners and window sizes. A window counts as
 * on a monitor when at least one of its four corners lies in the monitor's rectangle, so one that
 * covers the monitor with its corners outside does not count. Several rows fix what happens when
 * 32-bit coordinates wrap.
 */
#include <window_state/monitor.h>

#include <climits>

#include <gtest/gtest.h>

using namespace window_state;

TEST(MonitorIntersection, AnyCornerInsideTheHalfOpenMonitorRectangle)
{
    shell::Monitor monitor { .name = "m", .position = { 0, 0 }, .size = { 1920, 1080 } };
    shell::Monitor right { .name = "r", .position = { 1920, 0 }, .size = { 1280, 1024 } };
    shell::Monitor negative { .name = "n", .position = { -1000, -500 }, .size = { 1000, 500 } };
    // Its right edge, INT_MAX - 100 + 1000, wraps to a negative number, so no x is both at or past
    // the left edge and before the right one.
    shell::Monitor far_edge { .name = "f", .position = { INT_MAX - 100, INT_MAX - 100 }, .size = { 1000, 1000 } };
    struct Case {
        char const* name;
        shell::Monitor monitor;
        shell::PhysicalPosition corner;
        shell::PhysicalSize size;
        bool expected;
    };
    // In the wrapped corner case, INT_MAX + (0x80000000 - 500) wraps to -501 and the y sum to
    // -301, which lies between (-1000, -500) and (0, 0). The width 0xFFFFFF9C acts as -100, which
    // takes a window at x 2000 back to 1900, inside 1920.
    Case cases[] = {
        { "inside", monitor, { 100, 100 }, { 800, 600 }, true },
        { "top-left corner on the monitor's origin", monitor, { 0, 0 }, { 10, 10 }, true },
        { "only the bottom-right corner inside", monitor, { -500, -500 }, { 600, 600 }, true },
        { "only the top-right corner inside", monitor, { -500, 500 }, { 600, 2000 }, true },
        { "only the bottom-left corner inside", monitor, { 1000, -700 }, { 2000, 800 }, true },
        { "left edge on the monitor's right edge (exclusive)", monitor, { 1920, 0 }, { 100, 100 }, false },
        { "top edge on the monitor's bottom edge (exclusive)", monitor, { 0, 1080 }, { 100, 100 }, false },
        { "right edge touching the monitor's left edge (inclusive)", right, { 1820, 0 }, { 100, 100 }, true },
        { "covering the monitor with every corner outside", monitor, { -10, -10 }, { 3000, 3000 }, false },
        { "far off to the right", monitor, { 5000, 5000 }, { 800, 600 }, false },
        { "on a monitor at negative coordinates", negative, { -900, -400 }, { 100, 100 }, true },
        { "left of a monitor at negative coordinates", negative, { -2000, -400 }, { 100, 100 }, false },
        { "position plus width wraps past INT_MAX to a negative value", monitor, { INT_MAX, 100 }, { 2, 2 }, false },
        { "wrapped corner lands on a monitor at negative coordinates", negative, { INT_MAX, INT_MAX },
            { 0x80000000u - 500, 0x80000000u - 300 }, true },
        { "a width above INT_MAX counts as negative", monitor, { 2000, 100 }, { 0xFFFFFF9Cu, 10 }, true },
        { "a monitor whose right edge wraps contains nothing", far_edge, { INT_MAX - 50, INT_MAX - 50 }, { 10, 10 },
            false },
        { "extreme negative position and size", monitor, { INT_MIN, INT_MIN }, { UINT_MAX, UINT_MAX }, false },
        { "empty window at a point inside", monitor, { 10, 10 }, { 0, 0 }, true },
    };
    for (auto const& [name, monitor, corner, size, expected] : cases)
        EXPECT_EQ(intersects(monitor, corner, size), expected) << name;
}
