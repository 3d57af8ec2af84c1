// The shell's own page commands, as tables of handlers that table.cpp puts
// together. A file holds a module's commands, or those of a
// module that answer the desktop's queries (window.cpp and window_desktop.cpp
// are both the window module, and window_desktop.cpp also holds the webview
// module's inspector; path.cpp and path_directory.cpp the path module; app.cpp
// and app_events.cpp the app module). The argument readers beside them serve
// several tables (../arguments.h, resource_arguments.h) or one module
// (menu_arguments.h).
#pragma once

#include <span>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

#include <shell/app.h>

namespace shell::commands {

using json = nlohmann::json;
using Handler = base::Result<json> (*)(AppHandle const&, Invocation&);
// A command that answers later, through the invocation's responder (work
// done on the task runtime, say).
using LaterHandler = void (*)(AppHandle const&, Invocation);

// One of `run` and `run_and_answer_later`.
struct Command {
    std::string_view module;
    std::string_view command;
    Handler run = nullptr;
    LaterHandler run_and_answer_later = nullptr;
};

// Each module's commands.
std::span<Command const> app_commands();
std::span<Command const> event_commands();
std::span<Command const> path_commands();
std::span<Command const> webview_commands();
std::span<Command const> window_commands();
// The page-facing commands of the desktop's folders, events, colour scheme,
// pointer and inspector (path, app, window, webview).
std::span<Command const> app_event_commands();
std::span<Command const> path_directory_commands();
std::span<Command const> window_desktop_commands();
std::span<Command const> webview_devtools_commands();

// What pages make: resources, images, menus and trays.
std::span<Command const> resources_commands();
std::span<Command const> image_commands();
std::span<Command const> menu_commands();
std::span<Command const> tray_commands();

// The window a command acts on: the one named by `label`, or the caller's.
base::Result<Window> target_window(AppHandle const&, Invocation const&);

json size_json(PhysicalSize);
json position_json(PhysicalPosition);
json monitor_json(Monitor const&);
// Whether the point (physical pixels of the desktop) is on the monitor.
bool monitor_holds(Monitor const&, std::int64_t x, std::int64_t y);

// A query of the target window, as JSON.
template<auto Query>
base::Result<json> window_query(AppHandle const& app, Invocation& invocation)
{
    auto window = TRY(target_window(app, invocation));
    auto value = TRY((window.*Query)());
    if constexpr (std::is_same_v<decltype(value), PhysicalSize>)
        return size_json(value);
    else if constexpr (std::is_same_v<decltype(value), PhysicalPosition>)
        return position_json(value);
    else
        return json(value);
}

}
