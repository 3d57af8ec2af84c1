// Reading the menu module's arguments. Each error names the argument, as
// resource_arguments.h does.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include <shell/backend/backend.h>
#include <shell/menu_tree.h>
#include <shell/page_resources.h>

#include "resource_arguments.h"

namespace shell::commands {

using json = nlohmann::json;

// "menu", "normal", "check", "icon", "separator", "submenu" or "predefined".
std::string_view kind_name(MenuNodeKind);

// Makes the node a description gives, at `level` (a top menu is level 1),
// and those of its items; `made` collects each one made, so that a failure
// can undo them all. Items are resource ids or descriptions.
base::Result<ResourceId> make_node(
    PageResources&, json const& description, std::size_t level, std::vector<ResourceId>& made);

// The items of `items` (resource ids or descriptions) as ids, making those
// described at the level below `level`; `made` as for make_node.
base::Result<std::vector<ResourceId>> item_ids(
    PageResources&, json const& items, std::size_t level, std::vector<ResourceId>& made);

// `accelerator`, in its canonical form; none when it is null.
base::Result<std::optional<std::string>> accelerator_argument(json const& value);

// The node an argument names, and its id.
struct NamedNode {
    ResourceId id = 0;
    MenuNode* node = nullptr;
};
base::Result<NamedNode> node_argument(PageResources&, json const& args, char const* name);
// `rid`, which must name a menu or submenu.
base::Result<NamedNode> menu_argument(PageResources&, json const& args);

// `at`: a point of the window's content, { x, y } in logical pixels; none: at the pointer.
base::Result<std::optional<MenuPosition>> position_argument(json const& value);

// Items as a list, or one item alone.
json item_list(json const& items);

}
