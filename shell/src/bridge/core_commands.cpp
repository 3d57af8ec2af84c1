// The shell's own page commands: events, window queries and controls, the
// application's identity, path helpers and web view queries.
#include <algorithm>
#include <filesystem>
#include <string_view>

#include <shell/bridge.h>

#include "arguments.h"
#include "dispatch.h"

namespace shell {

namespace {

using json = nlohmann::json;
using Handler = base::Result<json> (*)(AppHandle const&, Invocation&);

// The window a command acts on: the one named by `label`, or the caller's.
base::Result<Window> target_window(AppHandle const& app, Invocation const& invocation)
{
    auto label = TRY(optional_text_argument(invocation.args, "label"));
    if (!label)
        return invocation.window;
    // Only a missing label means the caller's window. One that matches no window fails, so that a
    // command never lands on a window the page did not name.
    if (auto window = app.get_window(*label))
        return *window;
    return base::fail("window not found: " + *label);
}

json size_json(PhysicalSize size) { return { { "width", size.width }, { "height", size.height } }; }
json position_json(PhysicalPosition position) { return { { "x", position.x }, { "y", position.y } }; }
json monitor_json(Monitor const& monitor)
{
    return { { "name", monitor.name }, { "position", position_json(monitor.position) }, { "size", size_json(monitor.size) },
        { "scaleFactor", monitor.scale_factor } };
}

// One template serves the queries of the table: it finds the window, calls the member function
// given as Query and turns the value into JSON. The type of the value picks the shape: a size
// becomes width and height, a position becomes x and y, and the rest, such as a flag or the scale
// factor, goes out as it is.
template<auto Query>
base::Result<json> window_query(AppHandle const& app, Invocation& invocation)
{
    auto window = TRY(target_window(app, invocation));
    auto value = TRY((window.*Query)());
    // The choice has to be made at compile time, because the branches not taken would not compile
    // for the other types: a flag cannot be passed to size_json.
    if constexpr (std::is_same_v<decltype(value), PhysicalSize>)
        return size_json(value);
    else if constexpr (std::is_same_v<decltype(value), PhysicalPosition>)
        return position_json(value);
    else
        return json(value);
}

// Each Control makes a separate function with the Handler signature, so its address can stand in
// the constant table. An error of the control becomes the answer; success answers null.
template<auto Control>
base::Result<json> window_control(AppHandle const& app, Invocation& invocation)
{
    auto window = TRY(target_window(app, invocation));
    TRY((window.*Control)());
    return json();
}

// Matches by label, and the first match wins. Null means the window has no entry in the
// configuration, which window_flag and window_title both handle.
WindowConfig const* window_config(AppHandle const& app, Window const& window)
{
    for (auto const& config : app.config().windows)
        if (config.label == window.label())
            return &config;
    return nullptr;
}

// Reads a configured flag, chosen at compile time by a pointer to the member. The live window is
// used only for its label, so later changes to it are not seen.
template<bool WindowConfig::*Flag>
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
    return json(config ? config->title : "");
}

base::Result<json> all_windows(AppHandle const& app, Invocation&)
{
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
    // With no monitors there is nothing to compare or fall back to; leaving here also keeps
    // front() from being called on an empty list.
    if (monitors.empty())
        return json();
    auto position = TRY(window.outer_position());
    for (auto const& monitor : monitors) {
        // The far edges are excluded and summed in 64 bits. With monitors at x 0 and x 1920, both
        // 1920 wide, a corner at x 1920 is inside the second only.
        bool inside = position.x >= monitor.position.x && position.y >= monitor.position.y
            && position.x < monitor.position.x + std::int64_t(monitor.size.width)
            && position.y < monitor.position.y + std::int64_t(monitor.size.height);
        if (inside)
            return monitor_json(monitor);
    }
    // The corner can lie outside every monitor while part of the window is still visible, so the
    // first monitor is given instead of null.
    return monitor_json(monitors.front());
}

// Relies on the primary monitor being first in the list that the window reports; an empty list
// answers null.
base::Result<json> primary_monitor(AppHandle const& app, Invocation& invocation)
{
    auto window = TRY(target_window(app, invocation));
    auto monitors = TRY(window.available_monitors());
    return monitors.empty() ? json() : monitor_json(monitors.front());
}

base::Result<json> toggle_maximize(AppHandle const& app, Invocation& invocation)
{
    auto window = TRY(target_window(app, invocation));
    // Asks the window for its present state and does the opposite, so it also works after the user
    // has maximized the window by hand.
    if (TRY(window.is_maximized()))
        TRY(window.unmaximize());
    else
        TRY(window.maximize());
    return json();
}

base::Result<json> all_webviews(AppHandle const& app, Invocation&)
{
    json list = json::array();
    for (auto const& window : app.windows())
        list.push_back({ { "label", window.label() }, { "windowLabel", window.label() } });
    return list;
}

// Each window has one web view filling it.
base::Result<json> webview_position(AppHandle const&, Invocation&) { return position_json({}); }

base::Result<json> app_version(AppHandle const& app, Invocation&) { return json(app.config().version); }
base::Result<json> app_name(AppHandle const& app, Invocation&) { return json(app.package_info().name); }
base::Result<json> app_identifier(AppHandle const& app, Invocation&) { return json(app.config().identifier); }
base::Result<json> shell_version_command(AppHandle const&, Invocation&) { return json(std::string(shell_version)); }

base::Result<json> path_normalize(AppHandle const&, Invocation& invocation)
{
    auto path = TRY(text_argument(invocation.args, "path"));
    // The work is done on the text alone: the path need not exist and symbolic links are not
    // followed. "a/./b/../c" comes out as "a/c".
    return json(std::filesystem::path(path).lexically_normal().string());
}

// An empty list is accepted and gives an empty text, but one element that is not a text fails the
// whole call.
base::Result<json> path_join(AppHandle const&, Invocation& invocation)
{
    auto paths = invocation.args.find("paths");
    if (paths == invocation.args.end() || !paths->is_array())
        return base::fail("argument `paths` must be a list of texts");
    std::filesystem::path joined;
    for (auto const& part : *paths) {
        if (!part.is_string())
            return base::fail("argument `paths` must be a list of texts");
        // An absolute part replaces what was joined before it: on POSIX systems "a" and "/b" give
        // "/b".
        joined /= part.get<std::string>();
    }
    // Normalizing after the join lets a later part cancel an earlier one: "a/b" and "../c" give
    // "a/c".
    return json(joined.lexically_normal().string());
}

base::Result<json> path_dirname(AppHandle const&, Invocation& invocation)
{
    auto path = std::filesystem::path(TRY(text_argument(invocation.args, "path")));
    // Catches the empty path and a bare root such as "/", whose parent_path() would be the root
    // itself.
    if (!path.has_relative_path())
        return base::fail("the path has no parent");
    // A lone name such as "a.txt" gives an empty text. A trailing separator counts as an empty
    // last name, so "/a/b/" gives "/a/b" and not "/a".
    return json(path.parent_path().string());
}

base::Result<json> path_extname(AppHandle const&, Invocation& invocation)
{
    auto path = std::filesystem::path(TRY(text_argument(invocation.args, "path")));
    // Only the part from the last dot counts, so "a.tar.gz" gives "gz". A name whose only dot
    // comes first, such as ".profile", has no extension and fails below.
    auto extension = path.extension().string();
    if (extension.empty())
        return base::fail("the path has no extension");
    // Drops the leading dot. The text is not empty here, so position 1 is valid; for "a." the
    // answer is an empty text.
    return json(extension.substr(1));
}

base::Result<json> path_basename(AppHandle const&, Invocation& invocation)
{
    auto path = std::filesystem::path(TRY(text_argument(invocation.args, "path")));
    auto ext = TRY(optional_text_argument(invocation.args, "ext"));
    auto name = path.filename().string();
    // A path that ends in a separator, such as "a/b/", has an empty file name and is refused.
    if (name.empty())
        return base::fail("the path has no file name");
    // The ending is compared as plain text, dot included: "a.txt" loses ".txt" to become "a", but
    // with "txt" it becomes "a.". The size test keeps a name that equals the ending, so ".txt" is
    // not cut to nothing.
    if (ext && name.ends_with(*ext) && name.size() > ext->size())
        name.resize(name.size() - ext->size());
    return json(name);
}

base::Result<json> path_is_absolute(AppHandle const&, Invocation& invocation)
{
    // The rule is that of the platform: "/a" is absolute on POSIX systems, but on Windows it lacks
    // a drive.
    return json(std::filesystem::path(TRY(text_argument(invocation.args, "path"))).is_absolute());
}

// A row of the command table. The views point at string literals, which last for the whole run.
struct CoreCommand {
    std::string_view module;
    std::string_view command;
    Handler run;
};

// The lookup goes from the top and stops at the first match, so a second row with the same module
// and command would never run.
constexpr CoreCommand core_commands[] = {
    { "app", "version", app_version },
    { "app", "name", app_name },
    { "app", "identifier", app_identifier },
    { "app", "shell_version", shell_version_command },
    { "event", "listen", event_listen },
    { "event", "unlisten", event_unlisten },
    { "event", "emit", event_emit },
    { "event", "emit_to", event_emit_to },
    { "path", "normalize", path_normalize },
    { "path", "join", path_join },
    { "path", "dirname", path_dirname },
    { "path", "extname", path_extname },
    { "path", "basename", path_basename },
    { "path", "is_absolute", path_is_absolute },
    { "webview", "get_all_webviews", all_webviews },
    { "webview", "webview_position", webview_position },
    { "webview", "webview_size", window_query<&Window::inner_size> },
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

// Builds the keys from the table itself, in the form "plugin:window|hide", so a new row is listed
// without a change here.
std::vector<std::string> core_command_keys()
{
    std::vector<std::string> keys;
    for (auto const& command : core_commands)
        keys.push_back("plugin:" + std::string(command.module) + "|" + std::string(command.command));
    return keys;
}

bool run_core_command(AppHandle const& app, std::string_view module, Invocation& invocation)
{
    auto found = std::ranges::find_if(core_commands, [&](CoreCommand const& command) {
        return command.module == module && command.command == invocation.command;
    });
    // Nothing has been taken from the invocation yet, so the caller can still answer through it
    // after false.
    if (found == std::end(core_commands))
        return false;
    // The responder is moved out before the handler runs, and the handler's result is answered
    // here, be it a value or an error. After true the caller must not use invocation.respond
    // again.
    auto respond = std::move(invocation.respond);
    respond(found->run(app, invocation));
    return true;
}

}
