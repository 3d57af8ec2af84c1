// The window module's questions about the desktop around the window: the
// monitor at a point, the pointer, and the colour scheme.
#include <cmath>
#include <limits>

#include "../arguments.h"
#include "commands.h"

namespace shell::commands {

namespace {

// A coordinate in physical pixels: a finite number within 32 bits.
base::Result<std::int32_t> coordinate_argument(json const& args, char const* name)
{
    // An explicit null counts as missing, so both get the same message; a value of another type
    // gets its own.
    auto found = args.find(name);
    if (found == args.end() || found->is_null())
        return base::fail(std::string("missing argument `") + name + "`");
    if (!found->is_number())
        return base::fail(std::string("argument `") + name + "` must be a number");
    // Rounds down rather than towards zero: -0.5 becomes -1 and so stays left of a monitor
    // starting at 0, where a plain cast would put it on that monitor. 10.9 becomes 10.
    auto value = std::floor(found->get<double>());
    // Must come before the cast, which is undefined for a value the integer cannot hold. NaN would
    // pass both comparisons, hence the separate finiteness test.
    if (!std::isfinite(value) || value < std::numeric_limits<std::int32_t>::min()
        || value > std::numeric_limits<std::int32_t>::max())
        return base::fail(std::string("invalid argument `") + name + "`: it is outside the desktop's coordinates");
    return static_cast<std::int32_t>(value);
}

// The monitor holding the point (physical pixels of the desktop), or null.
base::Result<json> monitor_from_point(AppHandle const& app, Invocation& invocation)
{
    // The coordinates are read before the window is looked up, so a bad coordinate is the error
    // reported when both are wrong.
    auto x = TRY(coordinate_argument(invocation.args, "x"));
    auto y = TRY(coordinate_argument(invocation.args, "y"));
    auto window = TRY(target_window(app, invocation));
    for (auto const& monitor : TRY(window.available_monitors()))
        if (monitor_holds(monitor, x, y))
            return monitor_json(monitor);
    // Unlike current_monitor there is no fallback to the first monitor: a point in a gap between
    // monitors answers null.
    return json();
}

base::Result<json> cursor_position(AppHandle const& app, Invocation&)
{
    // The pointer belongs to the desktop, not to a window, so no label is read.
    return position_json(TRY(app.cursor_position()));
}

base::Result<json> window_theme(AppHandle const& app, Invocation& invocation)
{
    auto window = TRY(target_window(app, invocation));
    return json(theme_name(TRY(window.theme())));
}

base::Result<json> toggle_devtools(AppHandle const& app, Invocation& invocation)
{
    auto window = TRY(target_window(app, invocation));
    TRY(window.toggle_devtools());
    return json();
}

constexpr Command window_desktop[] = {
    { "window", "monitor_from_point", monitor_from_point },
    { "window", "cursor_position", cursor_position },
    { "window", "theme", window_theme },
};

// A table of its own, exposed through its own function, since its command is in the webview module
// while the rest of these are in the window module.
constexpr Command webview_devtools[] = {
    { "webview", "internal_toggle_devtools", toggle_devtools },
};

}

std::span<Command const> window_desktop_commands() { return window_desktop; }
std::span<Command const> webview_devtools_commands() { return webview_devtools; }

}
