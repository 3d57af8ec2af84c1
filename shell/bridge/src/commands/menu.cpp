// The menu module: native menus a page builds, pops up over its window or
// shows as the window's menu bar. Menus and their items are resources of the
// page; a choice reaches the page as the event "menu://clicked".
#include <array>
#include <cmath>

#include <shell/accelerator.h>
#include <shell/page_resources.h>

#include "commands.h"
#include "resource_arguments.h"

namespace shell {

namespace commands {

namespace {

constexpr std::array<std::pair<std::string_view, MenuNodeKind>, 7> kind_names { {
    { "menu", MenuNodeKind::Menu },
    { "normal", MenuNodeKind::Normal },
    { "check", MenuNodeKind::Check },
    { "icon", MenuNodeKind::Icon },
    { "separator", MenuNodeKind::Separator },
    { "submenu", MenuNodeKind::Submenu },
    { "predefined", MenuNodeKind::Predefined },
} };

struct PredefinedLook {
    std::string_view name;
    PredefinedMenuItem item;
    std::string_view text;
    std::string_view accelerator;
};

constexpr std::array<PredefinedLook, 8> predefined_items { {
    { "copy", PredefinedMenuItem::Copy, "Copy", "Ctrl+C" },
    { "cut", PredefinedMenuItem::Cut, "Cut", "Ctrl+X" },
    { "paste", PredefinedMenuItem::Paste, "Paste", "Ctrl+V" },
    { "select_all", PredefinedMenuItem::SelectAll, "Select All", "Ctrl+A" },
    { "undo", PredefinedMenuItem::Undo, "Undo", "Ctrl+Z" },
    { "redo", PredefinedMenuItem::Redo, "Redo", "Ctrl+Shift+Z" },
    { "close_window", PredefinedMenuItem::CloseWindow, "Close Window", "Ctrl+W" },
    { "quit", PredefinedMenuItem::Quit, "Quit", "Ctrl+Q" },
} };

std::string_view kind_name(MenuNodeKind kind)
{
    for (auto const& [name, value] : kind_names)
        if (value == kind)
            return name;
    return "normal";
}

PageResources& resources_of(Invocation& invocation) { return page_resources(invocation.window); }

bool holds_items(MenuNode const& node) { return node.kind == MenuNodeKind::Menu || node.kind == MenuNodeKind::Submenu; }

base::Result<MenuNodeKind> node_kind(json const& value)
{
    if (value.is_null())
        return base::fail(invalid("kind", "missing"));
    if (value.is_string())
        for (auto const& [name, kind] : kind_names)
            if (value.get_ref<std::string const&>() == name)
                return kind;
    return base::fail(invalid("kind", "expected one of \"menu\", \"normal\", \"check\", \"icon\", \"separator\", \"submenu\", \"predefined\""));
}

base::Result<PredefinedLook> predefined_item(json const& value)
{
    if (value.is_string())
        for (auto const& look : predefined_items)
            if (value.get_ref<std::string const&>() == look.name)
                return look;
    return base::fail(invalid("item", "expected one of \"copy\", \"cut\", \"paste\", \"select_all\", \"undo\", \"redo\", "
                                      "\"close_window\", \"quit\""));
}

base::Result<std::optional<std::string>> accelerator_argument(json const& value)
{
    if (value.is_null())
        return std::optional<std::string>();
    auto written = TRY(text(value, "accelerator", 64));
    auto parsed = parse_accelerator(written);
    if (!parsed)
        return base::fail(invalid("accelerator", parsed.error().message));
    return std::optional(accelerator_text(*parsed));
}

// Fails when `name` is given for a kind that has no such property.
base::Result<> refuse_unless(json const& description, char const* name, bool allowed, MenuNodeKind kind)
{
    if (allowed || member(description, name).is_null())
        return {};
    return base::fail(invalid(name, "a " + std::string(kind_name(kind)) + " item has none"));
}

// A node from its description, without its items.
base::Result<MenuNode> describe_node(PageResources& resources, json const& description)
{
    MenuNode node;
    node.kind = TRY(node_kind(member(description, "kind")));
    auto kind = node.kind;
    bool is_item = kind != MenuNodeKind::Menu && kind != MenuNodeKind::Submenu && kind != MenuNodeKind::Separator;
    TRY(refuse_unless(description, "checked", kind == MenuNodeKind::Check, kind));
    TRY(refuse_unless(description, "icon", kind == MenuNodeKind::Icon, kind));
    TRY(refuse_unless(description, "item", kind == MenuNodeKind::Predefined, kind));
    TRY(refuse_unless(description, "items", holds_items(node), kind));
    TRY(refuse_unless(description, "accelerator", is_item, kind));
    TRY(refuse_unless(description, "text", kind != MenuNodeKind::Separator, kind));
    if (kind == MenuNodeKind::Predefined) {
        auto look = TRY(predefined_item(member(description, "item")));
        node.predefined = look.item;
        node.text = look.text;
        node.accelerator = std::string(look.accelerator);
    }
    if (auto given = TRY(optional_text(member(description, "text"), "text", max_menu_text_bytes)))
        node.text = std::move(*given);
    if (auto given = TRY(optional_flag(member(description, "enabled"), "enabled")))
        node.enabled = *given;
    if (auto given = TRY(optional_flag(member(description, "checked"), "checked")))
        node.checked = *given;
    if (auto given = TRY(accelerator_argument(member(description, "accelerator"))))
        node.accelerator = std::move(given);
    if (auto icon = TRY(optional_resource_id(member(description, "icon"), "icon")))
        node.icon = TRY(share_image(resources, *icon, "icon"));
    return node;
}

// Makes the nodes of a description, and those of its items; `made` collects
// each one made, so that a failure can undo them all.
base::Result<ResourceId> make_node(PageResources& resources, json const& description, std::size_t level, std::vector<ResourceId>& made);

// Items given as resource ids or descriptions, made where described.
base::Result<std::vector<ResourceId>> item_ids(PageResources& resources, json const& items, std::size_t level, std::vector<ResourceId>& made)
{
    if (items.is_null())
        return std::vector<ResourceId>();
    if (!items.is_array())
        return base::fail(invalid("items", "expected a list of resource ids or item descriptions"));
    if (items.size() > max_menu_items)
        return base::fail(invalid("items", "a menu holds at most " + std::to_string(max_menu_items) + " items"));
    std::vector<ResourceId> ids;
    for (auto const& item : items) {
        if (item.is_object())
            ids.push_back(TRY(make_node(resources, item, level + 1, made)));
        else if (item.is_number_unsigned())
            ids.push_back(TRY(resource_id(item, "items")));
        else
            return base::fail(invalid("items", "expected a list of resource ids or item descriptions"));
    }
    return ids;
}

base::Result<ResourceId> make_node(PageResources& resources, json const& description, std::size_t level, std::vector<ResourceId>& made)
{
    auto node = TRY(describe_node(resources, description));
    if (holds_items(node) && level > max_menu_depth)
        return base::fail(invalid("items", "menus may be nested at most " + std::to_string(max_menu_depth) + " levels deep"));
    TRY(check_room(resources, 1));
    auto id = add_resource(resources, std::move(node));
    made.push_back(id);
    auto items = TRY(item_ids(resources, member(description, "items"), level, made));
    if (!items.empty())
        TRY(insert_menu_items(resources, id, 0, items));
    return id;
}

// Drops what a failed call made; items the page made before only leave it.
void undo_made(Window const& window, std::vector<ResourceId> const& made)
{
    auto& resources = page_resources(window);
    for (auto id = made.rbegin(); id != made.rend(); ++id) {
        auto found = resources.entries.find(*id);
        if (found == resources.entries.end())
            continue;
        auto items = std::get<MenuNode>(found->second).items;
        for (auto item : items)
            if (std::ranges::find(made, item) == made.end())
                detach_menu_item(resources, item);
        close_resource(window, *id);
    }
}

// Runs `body` with the list of what it makes; a failure undoes it all.
template<typename Body>
base::Result<json> making(Invocation& invocation, Body body)
{
    std::vector<ResourceId> made;
    auto result = body(resources_of(invocation), made);
    if (!result)
        undo_made(invocation.window, made);
    return result;
}

base::Result<json> menu_new(AppHandle const&, Invocation& invocation)
{
    return making(invocation, [&](PageResources& resources, std::vector<ResourceId>& made) -> base::Result<json> {
        return json(TRY(make_node(resources, invocation.args, 1, made)));
    });
}

base::Result<MenuNode*> node_argument(Invocation& invocation, char const* name = "rid")
{
    auto id = TRY(resource_id(member(invocation.args, name), name));
    return find_menu_node(resources_of(invocation), id, name);
}

base::Result<MenuNode*> menu_argument(Invocation& invocation)
{
    auto* node = TRY(node_argument(invocation));
    if (!holds_items(*node))
        return base::fail(invalid("rid", "resource " + std::to_string(member(invocation.args, "rid").get<ResourceId>())
            + " is not a menu or submenu"));
    return node;
}

// Items as a list, or one item alone.
json item_list(json const& items) { return items.is_array() || items.is_null() ? items : json::array({ items }); }

base::Result<json> add_items(Invocation& invocation, std::optional<std::size_t> at)
{
    auto* menu = TRY(menu_argument(invocation));
    auto menu_id = member(invocation.args, "rid").get<ResourceId>();
    std::size_t position = menu->items.size();
    if (at)
        position = *at;
    auto result = making(invocation, [&](PageResources& resources, std::vector<ResourceId>& made) -> base::Result<json> {
        auto items = item_list(member(invocation.args, "items"));
        if (items.is_null())
            return base::fail(invalid("items", "missing"));
        auto ids = TRY(item_ids(resources, items, 0, made));
        TRY(insert_menu_items(resources, menu_id, position, ids));
        return json();
    });
    if (result)
        refresh_menu_views(invocation.window, menu_id);
    return result;
}

base::Result<json> menu_append(AppHandle const&, Invocation& invocation) { return add_items(invocation, std::nullopt); }
base::Result<json> menu_prepend(AppHandle const&, Invocation& invocation) { return add_items(invocation, 0); }

base::Result<json> menu_insert(AppHandle const&, Invocation& invocation)
{
    auto position = TRY(whole_number(member(invocation.args, "position"), "position", max_menu_items));
    return add_items(invocation, position);
}

base::Result<json> menu_remove(AppHandle const&, Invocation& invocation)
{
    TRY(menu_argument(invocation));
    auto menu_id = member(invocation.args, "rid").get<ResourceId>();
    auto* item = TRY(node_argument(invocation, "item"));
    auto item_id = member(invocation.args, "item").get<ResourceId>();
    if (item->parent != menu_id)
        return base::fail(invalid("item", "resource " + std::to_string(item_id) + " is not in menu " + std::to_string(menu_id)));
    detach_menu_item(resources_of(invocation), item_id);
    refresh_menu_views(invocation.window, menu_id);
    return json();
}

base::Result<json> menu_remove_at(AppHandle const&, Invocation& invocation)
{
    auto* menu = TRY(menu_argument(invocation));
    auto menu_id = member(invocation.args, "rid").get<ResourceId>();
    auto position = TRY(whole_number(member(invocation.args, "position"), "position", UINT32_MAX));
    if (position >= menu->items.size())
        return base::fail(invalid("position", std::to_string(position) + " is past the end of the menu, which holds "
            + std::to_string(menu->items.size()) + " items"));
    auto item_id = menu->items[position];
    detach_menu_item(resources_of(invocation), item_id);
    refresh_menu_views(invocation.window, menu_id);
    return json(item_id);
}

json item_summary(ResourceId id, MenuNode const& node) { return { { "id", id }, { "kind", kind_name(node.kind) } }; }

base::Result<json> menu_items(AppHandle const&, Invocation& invocation)
{
    auto* menu = TRY(menu_argument(invocation));
    auto& resources = resources_of(invocation);
    json list = json::array();
    for (auto id : menu->items)
        list.push_back(item_summary(id, *TRY(find_menu_node(resources, id, "rid"))));
    return list;
}

// An item anywhere below the menu, or null.
base::Result<json> menu_get(AppHandle const&, Invocation& invocation)
{
    TRY(menu_argument(invocation));
    auto menu_id = member(invocation.args, "rid").get<ResourceId>();
    auto wanted = TRY(resource_id(member(invocation.args, "id"), "id"));
    auto& resources = resources_of(invocation);
    auto node_of = [&](ResourceId id) -> MenuNode const* {
        auto found = resources.entries.find(id);
        return found == resources.entries.end() ? nullptr : std::get_if<MenuNode>(&found->second);
    };
    auto const* node = node_of(wanted);
    for (auto const* above = node; above && above->parent; above = node_of(above->parent))
        if (above->parent == menu_id)
            return item_summary(wanted, *node);
    return json();
}

base::Result<std::optional<MenuPosition>> position_argument(json const& value)
{
    if (value.is_null())
        return std::optional<MenuPosition>();
    auto coordinate = [&](char const* name) -> base::Result<double> {
        auto const& number = member(value, name);
        if (!number.is_number() || !std::isfinite(number.get<double>()) || number.get<double>() < 0 || number.get<double>() > 100'000)
            return base::fail(invalid("at", "expected { x, y } with numbers from 0 to 100000"));
        return number.get<double>();
    };
    if (!value.is_object())
        return base::fail(invalid("at", "expected { x, y } with numbers from 0 to 100000"));
    return std::optional(MenuPosition { TRY(coordinate("x")), TRY(coordinate("y")) });
}

base::Result<json> menu_popup(AppHandle const&, Invocation& invocation)
{
    TRY(menu_argument(invocation));
    auto menu_id = member(invocation.args, "rid").get<ResourceId>();
    auto at = TRY(position_argument(member(invocation.args, "at")));
    auto window = invocation.window;
    if (!TRY(window.is_visible()))
        return base::fail("the window \"" + window.label() + "\" is hidden; a menu cannot pop up over it");
    auto menu = menu_snapshot(resources_of(invocation), menu_id);
    if (menu.items.empty())
        return base::fail(invalid("rid", "the menu has no items"));
    TRY(popup_menu(window, menu, at));
    return json();
}

// The desktop's usual menu: File with Close Window and Quit, and Edit with the editing commands.
base::Result<json> menu_create_default(AppHandle const&, Invocation& invocation)
{
    auto predefined = [](char const* item) { return json { { "kind", "predefined" }, { "item", item } }; };
    json description = {
        { "kind", "menu" },
        { "items",
            json::array({
                { { "kind", "submenu" }, { "text", "File" }, { "items", json::array({ predefined("close_window"), predefined("quit") }) } },
                { { "kind", "submenu" }, { "text", "Edit" },
                    { "items",
                        json::array({ predefined("undo"), predefined("redo"), { { "kind", "separator" } }, predefined("cut"),
                            predefined("copy"), predefined("paste"), { { "kind", "separator" } }, predefined("select_all") }) } },
            }) },
    };
    return making(invocation, [&](PageResources& resources, std::vector<ResourceId>& made) -> base::Result<json> {
        return json(TRY(make_node(resources, description, 1, made)));
    });
}

// A menu bar at the top of the calling page's window; null takes it away.
base::Result<json> menu_set_as_window_menu(AppHandle const&, Invocation& invocation)
{
    auto& resources = resources_of(invocation);
    auto id = TRY(optional_resource_id(member(invocation.args, "rid"), "rid"));
    if (id) {
        auto* node = TRY(find_menu_node(resources, *id, "rid"));
        if (node->kind != MenuNodeKind::Menu)
            return base::fail(invalid("rid", "resource " + std::to_string(*id) + " is not a menu"));
    }
    auto previous = TRY(set_window_menu(invocation.window, id));
    return previous ? json(*previous) : json();
}

// macOS only: there they name the Window and Help menus of the menu bar.
base::Result<json> menu_set_for_nsapp(AppHandle const&, Invocation& invocation)
{
    auto* node = TRY(node_argument(invocation));
    if (node->kind != MenuNodeKind::Submenu)
        return base::fail(invalid("rid", "resource " + std::to_string(member(invocation.args, "rid").get<ResourceId>())
            + " is not a submenu"));
    return json();
}

base::Result<json> menu_text(AppHandle const&, Invocation& invocation) { return json(TRY(node_argument(invocation))->text); }

// Changes one property of an item and redraws what shows it.
template<typename Change>
base::Result<json> change_node(Invocation& invocation, Change change)
{
    auto* node = TRY(node_argument(invocation));
    TRY(change(*node));
    refresh_menu_views(invocation.window, member(invocation.args, "rid").get<ResourceId>());
    return json();
}

base::Result<json> menu_set_text(AppHandle const&, Invocation& invocation)
{
    return change_node(invocation, [&](MenuNode& node) -> base::Result<> {
        if (node.kind == MenuNodeKind::Separator)
            return base::fail(invalid("rid", "a separator has no text"));
        node.text = TRY(text(member(invocation.args, "text"), "text", max_menu_text_bytes));
        return {};
    });
}

base::Result<json> menu_is_enabled(AppHandle const&, Invocation& invocation) { return json(TRY(node_argument(invocation))->enabled); }

base::Result<json> menu_set_enabled(AppHandle const&, Invocation& invocation)
{
    return change_node(invocation, [&](MenuNode& node) -> base::Result<> {
        node.enabled = TRY(flag(member(invocation.args, "enabled"), "enabled"));
        return {};
    });
}

base::Result<MenuNode*> check_item(Invocation& invocation)
{
    auto* node = TRY(node_argument(invocation));
    if (node->kind != MenuNodeKind::Check)
        return base::fail(invalid("rid", "resource " + std::to_string(member(invocation.args, "rid").get<ResourceId>())
            + " is not a check item"));
    return node;
}

base::Result<json> menu_is_checked(AppHandle const&, Invocation& invocation) { return json(TRY(check_item(invocation))->checked); }

base::Result<json> menu_set_checked(AppHandle const&, Invocation& invocation)
{
    TRY(check_item(invocation));
    return change_node(invocation, [&](MenuNode& node) -> base::Result<> {
        node.checked = TRY(flag(member(invocation.args, "checked"), "checked"));
        return {};
    });
}

base::Result<json> menu_set_accelerator(AppHandle const&, Invocation& invocation)
{
    return change_node(invocation, [&](MenuNode& node) -> base::Result<> {
        if (holds_items(node) || node.kind == MenuNodeKind::Separator)
            return base::fail(invalid("rid", "a " + std::string(kind_name(node.kind)) + " has no shortcut"));
        node.accelerator = TRY(accelerator_argument(member(invocation.args, "accelerator")));
        return {};
    });
}

base::Result<json> menu_set_icon(AppHandle const&, Invocation& invocation)
{
    return change_node(invocation, [&](MenuNode& node) -> base::Result<> {
        if (node.kind != MenuNodeKind::Icon)
            return base::fail(invalid("rid", "only icon items have an icon"));
        auto icon = TRY(optional_resource_id(member(invocation.args, "icon"), "icon"));
        std::optional<Image> image;
        if (icon)
            image = TRY(share_image(resources_of(invocation), *icon, "icon"));
        node.icon = std::move(image);
        return {};
    });
}

constexpr Command commands[] = {
    { "menu", "new", menu_new },
    { "menu", "append", menu_append },
    { "menu", "prepend", menu_prepend },
    { "menu", "insert", menu_insert },
    { "menu", "remove", menu_remove },
    { "menu", "remove_at", menu_remove_at },
    { "menu", "items", menu_items },
    { "menu", "get", menu_get },
    { "menu", "popup", menu_popup },
    { "menu", "create_default", menu_create_default },
    { "menu", "set_as_app_menu", menu_set_as_window_menu },
    { "menu", "set_as_window_menu", menu_set_as_window_menu },
    { "menu", "text", menu_text },
    { "menu", "set_text", menu_set_text },
    { "menu", "is_enabled", menu_is_enabled },
    { "menu", "set_enabled", menu_set_enabled },
    { "menu", "set_accelerator", menu_set_accelerator },
    { "menu", "set_as_windows_menu_for_nsapp", menu_set_for_nsapp },
    { "menu", "set_as_help_menu_for_nsapp", menu_set_for_nsapp },
    { "menu", "is_checked", menu_is_checked },
    { "menu", "set_checked", menu_set_checked },
    { "menu", "set_icon", menu_set_icon },
};

}

std::span<Command const> menu_commands() { return commands; }

}

}
