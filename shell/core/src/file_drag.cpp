#include <shell/file_drag.h>

namespace shell {

static std::string_view kind_name(FileDrag::Kind kind)
{
    switch (kind) {
    case FileDrag::Kind::Enter:
        return "enter";
    case FileDrag::Kind::Over:
        return "over";
    case FileDrag::Kind::Drop:
        return "drop";
    case FileDrag::Kind::Leave:
        return "leave";
    }
    return "over";
}

std::string file_drag_event(FileDrag::Kind kind) { return "file-drop://" + std::string(kind_name(kind)); }

nlohmann::json file_drag_payload(FileDrag const& drag)
{
    return nlohmann::json {
        { "type", kind_name(drag.kind) },
        { "paths", drag.paths },
        { "position", { { "x", drag.x }, { "y", drag.y } } },
    };
}

}
