// The webview module: each window has one web view, which fills it.
#include "commands.h"

namespace shell::commands {

namespace {

// One entry per window, since a web view goes by its window's label: both fields carry the same
// string. With no windows open the answer is an empty array.
base::Result<json> all_webviews(AppHandle const& app, Invocation&)
{
    json list = json::array();
    for (auto const& window : app.windows())
        list.push_back({ { "label", window.label() }, { "windowLabel", window.label() } });
    return list;
}

// A default position, because the web view fills its window; webview_size can answer with the
// window's inner size for the same reason.
base::Result<json> webview_position(AppHandle const&, Invocation&) { return position_json({}); }

constexpr Command commands[] = {
    { "webview", "get_all_webviews", all_webviews },
    { "webview", "webview_position", webview_position },
    { "webview", "webview_size", window_query<&Window::inner_size> },
};

}

std::span<Command const> webview_commands() { return commands; }

}
