// Files dragged over a window from the desktop and dropped on it, as the
// window's page hears them: the events "file-drop://enter", "file-drop://over",
// "file-drop://drop" and "file-drop://leave".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace shell {

struct FileDrag {
    enum class Kind { Enter, Over, Drop, Leave };
    Kind kind = Kind::Over;
    // The files' paths as UTF-8 text, for Enter and Drop.
    std::vector<std::string> paths;
    // The pointer, in the page's CSS pixels; not for Leave.
    double x = 0, y = 0;
};

// "file-drop://enter", ...
std::string file_drag_event(FileDrag::Kind);
// { type: "enter" | "over" | "drop" | "leave", paths, position: { x, y } }.
nlohmann::json file_drag_payload(FileDrag const&);

}
