// The window module: queries and controls of a window, and the monitors.
#include "../arguments.h"
#include "commands.h"

namespace shell::commands {

// Picks the window a command acts on. Without a label it is the window the call came from; with
// one it is looked up among the open windows. An unknown label is an error rather than a fallback
// to the calling window, so a command meant for a closed window never acts on the caller instead.
base::Result<Window> target_window(AppHandle const& app, Invocation const& invocation)
{
    auto label = TRY(optional_text_argument(invocation.args, "label"));
    if (!label)
        return invocation.window;
    if (auto window = app.get_window(*label))
        return *window;
    return base::fail("window not found: " + *label);
}

json size_json(PhysicalSize size) { return { { "width", size.width }, { "height", size.height } }; }
json position_json(PhysicalPosition position) { return { { "x", position.x }, { "y", position.y } }; }

json monitor_json(Monitor const& monitor)
{
    return { { "name", monitor.name }, { "position", position_json(monitor.position) },
        { "size", size_json(monitor.size) }, { "scaleFactor", monitor.scale_factor } };
}

// The left and top edges belong to the monitor, the right and bottom ones do not, so two monitors
// side by side never both hold a point. With one at x 0 and one at x 1920, each 1920 wide, x 1919
// is on the first and x 1920 on the second.
bool monitor_holds(Monitor const& monitor, std::int64_t x, std::int64_t y)
{
    // Widening the size to 64 bits makes the whole sum 64-bit, so a monitor placed near the end of
    // the 32-bit range cannot overflow its far edge.
    return x >= monitor.position.x && y >= monitor.position.y
        && x < monitor.position.x + std::int64_t(monitor.size.width)
        && y < monitor.position.y + std::int64_t(monitor.size.height);
}

namespace {

// Control is a pointer to a Window method, fixed at compile time, so every plain control shares
// this body and still has its own function for the table. A failed lookup or control becomes the
// answer; success answers null.
template<auto Control>
base::Result<json> window_control(AppHandle const& app, Invocation& invocation)
{
    auto window = TRY(target_window(app, invocation));
    TRY((window.*Control)());
    return json();
}

// Matches a window to its configuration entry by label. The result points into the application's
// configuration, so it is not to be kept beyond it, and it is null for a window whose label has no
// entry: callers must check.
WindowConfig const* window_config(AppHandle const& app, Window const& window)
{
    for (auto const& config : app.config().windows)
        if (config.label == window.label())
            return &config;
    return nullptr;
}

// Answers from the configuration entry, not from the window itself, so the value is the one
// configured. The member pointer selects which boolean is read.
template<bool WindowConfig::* Flag>
base::Result<json> window_flag(AppHandle const& app, Invocation& invocation)
{
    auto window = TRY(target_window(app, invocation));
    auto const* config = window_config(app, window);
    return json(config ? config->*Flag : true);
}

base::Result<json> window_title(AppHandle const& app, Invocation& invocation)
{
    auto window = TRY(target_window(app, invocation));
    auto const* config = window_config(app, window);
    // This is the configured title; a window without an entry answers an empty string.
    return json(config ? config->title : "");
}

base::Result<json> all_windows(AppHandle const& app, Invocation&)
{
    // Labels alone, in the order the handle lists the windows; get_all_webviews answers objects
    // instead.
    json labels = json::array();
    for (auto const& window : app.windows())
        labels.push_back(window.label());
    return labels;
}

base::Result<json> available_monitors(AppHandle const& app, Invocation& invocation)
{
    auto window = TRY(target_window(app, invocation));
    json list = json::array();
    for (auto const& monitor : TRY(window.available_monitors()))
        list.push_back(monitor_json(monitor));
    return list;
}

// The monitor holding the window's top-left corner, else the first one.
base::Result<json> current_monitor(AppHandle const& app, Invocation& invocation)
{
    auto window = TRY(target_window(app, invocation));
    auto monitors = TRY(window.available_monitors());
    // Null rather than an error when no monitor is reported; this also keeps front() below from
    // being called on an empty list.
    if (monitors.empty())
        return json();
    auto position = TRY(window.outer_position());
    for (auto const& monitor : monitors) {
        if (monitor_holds(monitor, position.x, position.y))
            return monitor_json(monitor);
    }
    // Reached when the corner lies on no monitor, as when a window is dragged partly off the left
    // edge: at x -10 with a single monitor starting at x 0, no monitor holds the corner, and that
    // monitor is still the answer.
    return monitor_json(monitors.front());
}

base::Result<json> primary_monitor(AppHandle const& app, Invocation& invocation)
{
    auto window = TRY(target_window(app, invocation));
    auto monitors = TRY(window.available_monitors());
    // The first monitor listed counts as the primary one, the same one current_monitor falls back
    // to.
    return monitors.empty() ? json() : monitor_json(monitors.front());
}

base::Result<json> toggle_maximize(AppHandle const& app, Invocation& invocation)
{
    auto window = TRY(target_window(app, invocation));
    // The state is read first and decides which control runs, so a failed query leaves the window
    // as it was.
    if (TRY(window.is_maximized()))
        TRY(window.unmaximize());
    else
        TRY(window.maximize());
    return json();
}

// Each row gives the module, the command name and the function that answers it. The templates are
// instantiated here into ordinary functions, so a new flag or control needs only a row. Both
// internal_toggle_maximize and toggle_maximize lead to the same function.
constexpr Command commands[] = {
    { "window", "get_all_windows", all_windows },
    { "window", "scale_factor", window_query<&Window::scale_factor> },
    { "window", "inner_position", window_query<&Window::outer_position> },
    { "window", "outer_position", window_query<&Window::outer_position> },
    { "window", "inner_size", window_query<&Window::inner_size> },
    { "window", "outer_size", window_query<&Window::inner_size> },
    { "window", "is_fullscreen", window_query<&Window::is_fullscreen> },
    { "window", "is_minimized", window_query<&Window::is_minimized> },
    { "window", "is_maximized", window_query<&Window::is_maximized> },
    { "window", "is_focused", window_query<&Window::is_focused> },
    { "window", "is_decorated", window_query<&Window::is_decorated> },
    { "window", "is_resizable", window_query<&Window::is_resizable> },
    { "window", "is_visible", window_query<&Window::is_visible> },
    { "window", "is_maximizable", window_flag<&WindowConfig::maximizable> },
    { "window", "is_minimizable", window_flag<&WindowConfig::minimizable> },
    { "window", "is_closable", window_flag<&WindowConfig::closable> },
    { "window", "is_always_on_top", window_flag<&WindowConfig::always_on_top> },
    { "window", "is_enabled", window_flag<&WindowConfig::focusable> },
    { "window", "title", window_title },
    { "window", "current_monitor", current_monitor },
    { "window", "primary_monitor", primary_monitor },
    { "window", "available_monitors", available_monitors },
    { "window", "internal_toggle_maximize", toggle_maximize },
    { "window", "close", window_control<&Window::close> },
    { "window", "hide", window_control<&Window::hide> },
    { "window", "show", window_control<&Window::show> },
    { "window", "maximize", window_control<&Window::maximize> },
    { "window", "unmaximize", window_control<&Window::unmaximize> },
    { "window", "minimize", window_control<&Window::minimize> },
    { "window", "set_focus", window_control<&Window::set_focus> },
    { "window", "toggle_maximize", toggle_maximize },
};

}

std::span<Command const> window_commands() { return commands; }

}
