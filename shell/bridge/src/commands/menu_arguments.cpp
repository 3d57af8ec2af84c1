// Reading the menu module's arguments: menu and item descriptions, the
// nodes they name, the point a menu pops up at.
#include "menu_arguments.h"

#include <array>
#include <cmath>

#include <shell/accelerator.h>

namespace shell::commands {

namespace {

// Turns the JSON a page sends into menu nodes kept among the page's resources. make_node reads one
// description through describe_node, stores the node, then gives its "items" to item_ids, which
// calls make_node again for each nested description, so the two walk down the tree together. The
// id of each stored node goes into the caller's `made` list at once, so a tree that fails halfway
// can still be taken apart. Below them are readers for single arguments: an accelerator, a
// position, and the node or menu that an id names.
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

base::Result<MenuNodeKind> node_kind(json const& value)
{
    // member() gives null for an absent key as well as for an explicit null, so both are reported
    // as missing rather than as a wrong kind.
    if (value.is_null())
        return base::fail(invalid("kind", "missing"));
    if (value.is_string())
        for (auto const& [name, kind] : kind_names)
            if (value.get_ref<std::string const&>() == name)
                return kind;
    return base::fail(invalid("kind",
        "expected one of \"menu\", \"normal\", \"check\", \"icon\", \"separator\", \"submenu\", \"predefined\""));
}

base::Result<PredefinedLook> predefined_item(json const& value)
{
    if (value.is_string())
        for (auto const& look : predefined_items)
            if (value.get_ref<std::string const&>() == look.name)
                return look;
    return base::fail(invalid("item",
        "expected one of \"copy\", \"cut\", \"paste\", \"select_all\", \"undo\", \"redo\", "
        "\"close_window\", \"quit\""));
}

// Fails when `name` is given for a kind that has no such property.
base::Result<> refuse_unless(json const& description, char const* name, bool allowed, MenuNodeKind kind)
{
    // A null counts as not given: "checked": null passes on a normal item, while "checked": false
    // is refused there.
    if (allowed || member(description, name).is_null())
        return {};
    return base::fail(invalid(name, "a " + std::string(kind_name(kind)) + " item has none"));
}

// A node from its description, without its items.
base::Result<MenuNode> describe_node(PageResources& resources, json const& description)
{
    MenuNode node;
    // The kind is read first because each refusal below depends on it.
    node.kind = TRY(node_kind(member(description, "kind")));
    auto kind = node.kind;
    bool is_item = !holds_items(node) && kind != MenuNodeKind::Separator;
    TRY(refuse_unless(description, "checked", kind == MenuNodeKind::Check, kind));
    TRY(refuse_unless(description, "icon", kind == MenuNodeKind::Icon, kind));
    TRY(refuse_unless(description, "item", kind == MenuNodeKind::Predefined, kind));
    TRY(refuse_unless(description, "items", holds_items(node), kind));
    TRY(refuse_unless(description, "accelerator", is_item, kind));
    TRY(refuse_unless(description, "text", kind != MenuNodeKind::Separator, kind));
    // The predefined look goes in before the page's own values are read, so those replace it one
    // by one: item "copy" with the text "Duplicate" shows that text and keeps Ctrl+C. Reading them
    // the other way round would overwrite what the page gave.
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
    // A null leaves the accelerator as it is, so a page can replace a predefined one but cannot
    // remove it this way.
    if (auto given = TRY(accelerator_argument(member(description, "accelerator"))))
        node.accelerator = std::move(given);
    if (auto icon = TRY(optional_resource_id(member(description, "icon"), "icon")))
        node.icon = TRY(share_image(resources, *icon, "icon"));
    return node;
}

}

std::string_view kind_name(MenuNodeKind kind)
{
    for (auto const& [name, value] : kind_names)
        if (value == kind)
            return name;
    // Reached only for a value that kind_names does not list.
    return "normal";
}

base::Result<std::optional<std::string>> accelerator_argument(json const& value)
{
    if (value.is_null())
        return std::optional<std::string>();
    // The length limit of 64 bytes applies before the parser sees the text.
    auto written = TRY(text(value, "accelerator", 64));
    auto parsed = parse_accelerator(written);
    if (!parsed)
        return base::fail(invalid("accelerator", parsed.error().message));
    // The text is rebuilt from the parsed accelerator, so the node holds the shell's spelling and
    // not the page's.
    return std::optional(accelerator_text(*parsed));
}

// Items given as resource ids or descriptions, made where described.
base::Result<std::vector<ResourceId>> item_ids(
    PageResources& resources, json const& items, std::size_t level, std::vector<ResourceId>& made)
{
    if (items.is_null())
        return std::vector<ResourceId>();
    if (!items.is_array())
        return base::fail(invalid("items", "expected a list of resource ids or item descriptions"));
    // The count is checked before the loop, so a list that is too long makes none of its items.
    if (items.size() > max_menu_items)
        return base::fail(invalid("items", "a menu holds at most " + std::to_string(max_menu_items) + " items"));
    std::vector<ResourceId> ids;
    for (auto const& item : items) {
        // An object is a description and is made one level further down; an unsigned number stands
        // for a resource that exists already, and only its form is checked here. The ids keep the
        // order of the list.
        if (item.is_object())
            ids.push_back(TRY(make_node(resources, item, level + 1, made)));
        else if (item.is_number_unsigned())
            ids.push_back(TRY(resource_id(item, "items")));
        else
            return base::fail(invalid("items", "expected a list of resource ids or item descriptions"));
    }
    return ids;
}

base::Result<ResourceId> make_node(
    PageResources& resources, json const& description, std::size_t level, std::vector<ResourceId>& made)
{
    // Nothing has been stored yet, so a bad description fails here without leaving a node behind.
    auto node = TRY(describe_node(resources, description));
    // Only kinds that hold items are limited: a plain item may sit at level max_menu_depth + 1, a
    // submenu may not. As describe_node refuses "items" on the other kinds, this also bounds the
    // recursion.
    if (holds_items(node) && level > max_menu_depth)
        return base::fail(
            invalid("items", "menus may be nested at most " + std::to_string(max_menu_depth) + " levels deep"));
    TRY(check_room(resources, 1));
    // The node is stored before its items are made because insert_menu_items needs the parent's
    // id.
    auto id = add_resource(resources, std::move(node));
    // Recorded before the next step that can fail; otherwise an error in an item would leave this
    // node out of the caller's undo list.
    made.push_back(id);
    auto items = TRY(item_ids(resources, member(description, "items"), level, made));
    if (!items.empty())
        TRY(insert_menu_items(resources, id, 0, items));
    return id;
}

base::Result<std::optional<MenuPosition>> position_argument(json const& value)
{
    if (value.is_null())
        return std::optional<MenuPosition>();
    auto coordinate = [&](char const* name) -> base::Result<double> {
        auto const& number = member(value, name);
        // is_number comes first because get<double> throws on other types, a missing coordinate
        // (null) among them. The isfinite test is needed since NaN compares false with both limits
        // and would pass them.
        if (!number.is_number() || !std::isfinite(number.get<double>()) || number.get<double>() < 0
            || number.get<double>() > 100'000)
            return base::fail(invalid("at", "expected { x, y } with numbers from 0 to 100000"));
        return number.get<double>();
    };
    if (!value.is_object())
        return base::fail(invalid("at", "expected { x, y } with numbers from 0 to 100000"));
    return std::optional(MenuPosition { TRY(coordinate("x")), TRY(coordinate("y")) });
}

// Items as a list, or one item alone.
json item_list(json const& items) { return items.is_array() || items.is_null() ? items : json::array({ items }); }

base::Result<NamedNode> node_argument(PageResources& resources, json const& args, char const* name)
{
    auto id = TRY(resource_id(member(args, name), name));
    // The id travels with the node so that later errors can print it, as menu_argument does.
    return NamedNode { id, TRY(find_menu_node(resources, id, name)) };
}

base::Result<NamedNode> menu_argument(PageResources& resources, json const& args)
{
    auto named = TRY(node_argument(resources, args, "rid"));
    if (!holds_items(*named.node))
        return base::fail(invalid("rid", "resource " + std::to_string(named.id) + " is not a menu or submenu"));
    return named;
}

}
