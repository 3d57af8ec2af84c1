// The menu module: native menus a page builds, pops up over its window or
// shows as the window's menu bar. Menus and their items are resources of the
// page; a choice reaches the page as the event "menu://clicked".
#include <shell/menu_tree.h>
#include <shell/page_resources.h>

#include "commands.h"
#include "menu_arguments.h"

namespace shell::commands {

namespace {

PageResources& resources_of(Invocation& invocation) { return page_resources(invocation.window); }

// The node the call's `rid` names.
base::Result<NamedNode> named_node(Invocation& invocation)
{
    // Accepts a node of whatever kind; callers that need a certain kind check it themselves.
    return node_argument(resources_of(invocation), invocation.args, "rid");
}

// Drops what a failed call made; items the page made before only leave it.
void undo_made(Window const& window, std::vector<ResourceId> const& made)
{
    auto& resources = page_resources(window);
    // Goes from the last made to the first. An id no longer in the table is skipped, so an entry
    // that has already gone does no harm.
    for (auto id = made.rbegin(); id != made.rend(); ++id) {
        auto found = resources.entries.find(*id);
        if (found == resources.entries.end())
            continue;
        // A copy, so the loop does not walk the node's own list while items are being detached
        // from it. If the call made 7 and 8, and 8 holds 7 and the older item 3, then 3 is
        // detached and survives, 8 is closed, and 7 is closed on its own turn. std::get requires
        // each id in `made` to name a menu node.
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
    // The body must add each id as soon as it makes the node, since only listed ids are undone.
    // The work sits in a callable so that a TRY inside it returns here, where the undoing happens,
    // and not straight out of the command.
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

base::Result<json> add_items(Invocation& invocation, std::optional<std::size_t> at)
{
    auto menu = TRY(menu_argument(resources_of(invocation), invocation.args));
    // Without `at` the items go to the end: a menu of 3 items gives position 3. The position is
    // worked out before new items are made, and from then on the menu is named by its id, not by
    // the node pointer.
    std::size_t position = menu.node->items.size();
    if (at)
        position = *at;
    auto result =
        making(invocation, [&](PageResources& resources, std::vector<ResourceId>& made) -> base::Result<json> {
            auto items = item_list(member(invocation.args, "items"));
            if (items.is_null())
                return base::fail(invalid("items", "missing"));
            auto ids = TRY(item_ids(resources, items, 0, made));
            // All the items exist before the first is inserted, so a bad description late in the
            // list fails before the menu is touched. A failed insertion is undone in the same way.
            TRY(insert_menu_items(resources, menu.id, position, ids));
            return json();
        });
    // One refresh for the whole batch, and only when it succeeded.
    if (result)
        refresh_menu_views(invocation.window, menu.id);
    return result;
}

base::Result<json> menu_append(AppHandle const&, Invocation& invocation) { return add_items(invocation, std::nullopt); }
base::Result<json> menu_prepend(AppHandle const&, Invocation& invocation) { return add_items(invocation, 0); }

base::Result<json> menu_insert(AppHandle const&, Invocation& invocation)
{
    // The bound is max_menu_items, not this menu's present length; a position past the length is
    // passed on to insert_menu_items.
    auto position = TRY(whole_number(member(invocation.args, "position"), "position", max_menu_items));
    return add_items(invocation, position);
}

base::Result<json> menu_remove(AppHandle const&, Invocation& invocation)
{
    auto menu = TRY(menu_argument(resources_of(invocation), invocation.args));
    auto item = TRY(node_argument(resources_of(invocation), invocation.args, "item"));
    // Only a direct child can be removed. For an item of a submenu, the parent is the submenu, so
    // the page has to name that one as `rid`.
    if (item.node->parent != menu.id)
        return base::fail(
            invalid("item", "resource " + std::to_string(item.id) + " is not in menu " + std::to_string(menu.id)));
    // Detaching takes the item out of the menu but leaves its resource in the page's table.
    detach_menu_item(resources_of(invocation), item.id);
    refresh_menu_views(invocation.window, menu.id);
    return json();
}

base::Result<json> menu_remove_at(AppHandle const&, Invocation& invocation)
{
    auto menu = TRY(menu_argument(resources_of(invocation), invocation.args));
    auto position = TRY(whole_number(member(invocation.args, "position"), "position", UINT32_MAX));
    // Checked here because the list is indexed directly below. With 3 items, 0 to 2 are valid and
    // 3 fails; an empty menu has no valid position.
    if (position >= menu.node->items.size())
        return base::fail(invalid("position",
            std::to_string(position) + " is past the end of the menu, which holds "
                + std::to_string(menu.node->items.size()) + " items"));
    // Read before detaching, since afterwards the same position would name the following item or
    // none. The page gets this id back as the answer.
    auto item_id = menu.node->items[position];
    detach_menu_item(resources_of(invocation), item_id);
    refresh_menu_views(invocation.window, menu.id);
    return json(item_id);
}

json item_summary(ResourceId id, MenuNode const& node) { return { { "id", id }, { "kind", kind_name(node.kind) } }; }

base::Result<json> menu_items(AppHandle const&, Invocation& invocation)
{
    auto& resources = resources_of(invocation);
    auto menu = TRY(menu_argument(resources, invocation.args));
    json list = json::array();
    // Lists direct children only, in menu order; a submenu appears as one entry without its
    // contents. An id that cannot be found fails the whole call.
    for (auto id : menu.node->items)
        list.push_back(item_summary(id, *TRY(find_menu_node(resources, id, "rid"))));
    return list;
}

// An item anywhere below the menu, or null.
base::Result<json> menu_get(AppHandle const&, Invocation& invocation)
{
    auto& resources = resources_of(invocation);
    auto menu = TRY(menu_argument(resources, invocation.args));
    auto wanted = TRY(resource_id(member(invocation.args, "id"), "id"));
    // Gives null for an unknown id and for a resource that is not a menu node, so both end in a
    // null answer where find_menu_node would make the call fail.
    auto node_of = [&](ResourceId id) -> MenuNode const* {
        auto found = resources.entries.find(id);
        return found == resources.entries.end() ? nullptr : std::get_if<MenuNode>(&found->second);
    };
    auto const* node = node_of(wanted);
    // Climbs from the wanted node through its parents until one of them is the menu. If menu 1
    // holds submenu 4 and that holds item 9, asking for 9 sees parent 4, then parent 1, and
    // answers with 9's summary, not the submenu's. A node without a parent ends the climb.
    for (auto const* above = node; above && above->parent; above = node_of(above->parent))
        if (above->parent == menu.id)
            return item_summary(wanted, *node);
    return json();
}

base::Result<json> menu_popup(AppHandle const&, Invocation& invocation)
{
    auto menu_id = TRY(menu_argument(resources_of(invocation), invocation.args)).id;
    auto at = TRY(position_argument(member(invocation.args, "at")));
    auto window = invocation.window;
    if (!TRY(window.is_visible()))
        return base::fail("the window \"" + window.label() + "\" is hidden; a menu cannot pop up over it");
    // The popup is given a snapshot, not the nodes in the page's table. It is taken after the
    // visibility check, so a hidden window is reported before an empty menu.
    auto menu = menu_snapshot(resources_of(invocation), menu_id);
    if (menu.items.empty())
        return base::fail(invalid("rid", "the menu has no items"));
    TRY(popup_menu(window, menu, at));
    return json();
}

// The desktop's usual menu: File with Close Window and Quit, and Edit with the editing commands.
base::Result<json> menu_create_default(AppHandle const&, Invocation& invocation)
{
    // Builds the same kind of description a page would send to `new`, so make_node handles both
    // and a failure halfway is undone alike. The predefined items name only their action and carry
    // no text.
    auto predefined = [](char const* item) { return json { { "kind", "predefined" }, { "item", item } }; };
    json description = {
        { "kind", "menu" },
        { "items",
            json::array({
                { { "kind", "submenu" }, { "text", "File" },
                    { "items", json::array({ predefined("close_window"), predefined("quit") }) } },
                { { "kind", "submenu" }, { "text", "Edit" },
                    { "items",
                        json::array({ predefined("undo"), predefined("redo"), { { "kind", "separator" } },
                            predefined("cut"), predefined("copy"), predefined("paste"), { { "kind", "separator" } },
                            predefined("select_all") }) } },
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
    // An empty id skips the kind check and goes on to set_window_menu as the request to remove the
    // bar.
    auto id = TRY(optional_resource_id(member(invocation.args, "rid"), "rid"));
    if (id) {
        // The lookup also finds submenus and single items, hence the kind check after it.
        auto* node = TRY(find_menu_node(resources, *id, "rid"));
        if (node->kind != MenuNodeKind::Menu)
            return base::fail(invalid("rid", "resource " + std::to_string(*id) + " is not a menu"));
    }
    auto previous = TRY(set_window_menu(invocation.window, id));
    // Answers with the id of the menu shown before, or null if there was none.
    return previous ? json(*previous) : json();
}

// macOS only: there they name the Window and Help menus of the menu bar.
base::Result<json> menu_set_for_nsapp(AppHandle const&, Invocation& invocation)
{
    // The argument is still checked, so a wrong `rid` fails; a submenu gets a null answer and
    // nothing changes.
    auto named = TRY(named_node(invocation));
    if (named.node->kind != MenuNodeKind::Submenu)
        return base::fail(invalid("rid", "resource " + std::to_string(named.id) + " is not a submenu"));
    return json();
}

base::Result<json> menu_text(AppHandle const&, Invocation& invocation)
{
    return json(TRY(named_node(invocation)).node->text);
}

// Changes one property of an item and redraws what shows it.
template<typename Change>
base::Result<json> change_node(Invocation& invocation, Change change)
{
    auto named = TRY(named_node(invocation));
    // A failed change returns before the refresh. The callbacks here read and check their argument
    // before assigning, so a failure leaves the node as it was.
    TRY(change(*named.node));
    refresh_menu_views(invocation.window, named.id);
    return json();
}

base::Result<json> menu_set_text(AppHandle const&, Invocation& invocation)
{
    return change_node(invocation, [&](MenuNode& node) -> base::Result<> {
        // Checked before the argument is read, so a separator gets this message even when `text`
        // is missing.
        if (node.kind == MenuNodeKind::Separator)
            return base::fail(invalid("rid", "a separator has no text"));
        node.text = TRY(text(member(invocation.args, "text"), "text", max_menu_text_bytes));
        return {};
    });
}

base::Result<json> menu_is_enabled(AppHandle const&, Invocation& invocation)
{
    return json(TRY(named_node(invocation)).node->enabled);
}

base::Result<json> menu_set_enabled(AppHandle const&, Invocation& invocation)
{
    return change_node(invocation, [&](MenuNode& node) -> base::Result<> {
        node.enabled = TRY(flag(member(invocation.args, "enabled"), "enabled"));
        return {};
    });
}

// Shared by the reading and the setting command, so both refuse other kinds of item with the same
// message.
base::Result<MenuNode*> check_item(Invocation& invocation)
{
    auto named = TRY(named_node(invocation));
    if (named.node->kind != MenuNodeKind::Check)
        return base::fail(invalid("rid", "resource " + std::to_string(named.id) + " is not a check item"));
    return named.node;
}

base::Result<json> menu_is_checked(AppHandle const&, Invocation& invocation)
{
    return json(TRY(check_item(invocation))->checked);
}

base::Result<json> menu_set_checked(AppHandle const&, Invocation& invocation)
{
    // Called only for its kind check; change_node looks the node up again and makes the change.
    TRY(check_item(invocation));
    return change_node(invocation, [&](MenuNode& node) -> base::Result<> {
        node.checked = TRY(flag(member(invocation.args, "checked"), "checked"));
        return {};
    });
}

base::Result<json> menu_set_accelerator(AppHandle const&, Invocation& invocation)
{
    return change_node(invocation, [&](MenuNode& node) -> base::Result<> {
        // Menus, submenus and separators are refused by kind before the accelerator is read.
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
        // Stays empty when the page sends no icon, and assigning it then clears the present one.
        // An id that cannot be found returns before the assignment, so the old icon remains.
        std::optional<Image> image;
        if (icon)
            image = TRY(share_image(resources_of(invocation), *icon, "icon"));
        // The item keeps the image itself and not the resource id, so no lookup in the table is
        // needed later to show it.
        node.icon = std::move(image);
        return {};
    });
}

// Some names share a handler: set_as_app_menu also acts on the calling window alone, and the two
// nsapp names do the same check. Each row fills `run`, so every menu command answers when its
// handler returns.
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

// Callers get a view of the static table, not a copy.
std::span<Command const> menu_commands() { return commands; }

}
