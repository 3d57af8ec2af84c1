// The menus of a page: nodes in the page's resource table that hold items,
// what the backends are shown of them, and a choice of one of their items.
#include <shell/menu_tree.h>

#include <algorithm>

#include <base/result.h>
#include <shell/page_events.h>

#include "app_state.h"

namespace shell {

namespace {

MenuNode* menu_node(PageResources& resources, ResourceId id)
{
    auto found = resources.entries.find(id);
    return found == resources.entries.end() ? nullptr : std::get_if<MenuNode>(&found->second);
}

// Levels of menus from the top menu down to this one (a top menu is level 1).
std::size_t menu_level(PageResources& resources, ResourceId id)
{
    std::size_t level = 1;
    for (auto* node = menu_node(resources, id); node && node->parent; node = menu_node(resources, node->parent))
        ++level;
    return level;
}

// Levels of menus a node opens: none for a plain item.
std::size_t levels_below(PageResources& resources, ResourceId id)
{
    auto* node = menu_node(resources, id);
    if (!node || !holds_items(*node))
        return 0;
    std::size_t deepest = 0;
    for (auto child : node->items)
        deepest = std::max(deepest, levels_below(resources, child));
    return deepest + 1;
}

MenuItem snapshot_item(PageResources const& resources, ResourceId id, MenuNode const& node)
{
    MenuItem item;
    item.id = std::to_string(id);
    item.label = node.text;
    item.enabled = node.enabled;
    item.accelerator = node.accelerator;
    switch (node.kind) {
    case MenuNodeKind::Menu:
    case MenuNodeKind::Submenu:
        item.kind = MenuItem::Kind::Submenu;
        item.items = menu_snapshot(resources, id).items;
        break;
    case MenuNodeKind::Normal:
        item.kind = MenuItem::Kind::Normal;
        break;
    case MenuNodeKind::Icon:
        item.kind = MenuItem::Kind::Normal;
        item.icon = node.icon;
        break;
    case MenuNodeKind::Check:
        item.kind = MenuItem::Kind::Check;
        item.checked = node.checked;
        break;
    case MenuNodeKind::Separator:
        item = menu_separator();
        break;
    case MenuNodeKind::Predefined:
        item.kind = MenuItem::Kind::Predefined;
        item.predefined = node.predefined;
        break;
    }
    return item;
}

ResourceId top_menu(PageResources& resources, ResourceId id)
{
    for (auto* node = menu_node(resources, id); node && node->parent; node = menu_node(resources, node->parent))
        id = node->parent;
    return id;
}

// The window's record as the core holds it, while the window is open; null otherwise.
std::shared_ptr<CoreWindow> open_window(AppState& app, CoreWindow& window)
{
    auto shared = find_window(app, window.label);
    if (!app.backend || !shared || shared.get() != &window)
        return nullptr;
    return shared;
}

void show_window_menu(AppState& app, CoreWindow& window, PageResources const& resources)
{
    auto shared = open_window(app, window);
    if (!shared)
        return;
    std::optional<Menu> menu;
    if (resources.window_menu)
        menu = menu_snapshot(resources, *resources.window_menu);
    base::ignore_failure(app.backend->set_window_menu(shared, menu ? &*menu : nullptr),
        "a menu bar the backend cannot change keeps what it showed; the page's menu is the same");
}

void show_tray(AppState& app, PageResources const& resources, PageTray& tray)
{
    tray.state->config.menu = tray.menu ? std::optional(menu_snapshot(resources, *tray.menu)) : std::nullopt;
    if (app.backend && tray.state->native)
        base::ignore_failure(app.backend->update_tray(*tray.state),
            "a tray the backend cannot redraw keeps what it showed; the page's menu is the same");
}

// Collects a node and, for menus, every item below it.
void collect_subtree(PageResources& resources, ResourceId id, std::vector<ResourceId>& out)
{
    out.push_back(id);
    if (auto* node = menu_node(resources, id))
        for (auto child : node->items)
            collect_subtree(resources, child, out);
}

}

bool holds_items(MenuNode const& node) { return node.kind == MenuNodeKind::Menu || node.kind == MenuNodeKind::Submenu; }

base::Result<> insert_menu_items(
    PageResources& resources, ResourceId menu_id, std::size_t position, std::vector<ResourceId> const& items)
{
    auto* menu = TRY(find_menu_node(resources, menu_id, "rid"));
    if (!holds_items(*menu))
        return base::fail("invalid argument `rid`: resource " + std::to_string(menu_id) + " is not a menu or submenu");
    if (position > menu->items.size())
        return base::fail("invalid argument `position`: " + std::to_string(position)
            + " is past the end of the menu, which holds " + std::to_string(menu->items.size()) + " items");
    if (items.size() > max_menu_items - std::min(max_menu_items, menu->items.size()))
        return base::fail(
            "invalid argument `items`: a menu holds at most " + std::to_string(max_menu_items) + " items");
    auto level = menu_level(resources, menu_id);
    for (auto item_id = items.begin(); item_id != items.end(); ++item_id) {
        auto* item = TRY(find_menu_node(resources, *item_id, "items"));
        auto name = "invalid argument `items`: resource " + std::to_string(*item_id);
        if (item->kind == MenuNodeKind::Menu)
            return base::fail(name + " is a menu; only submenus go into menus");
        if (item->parent || std::find(items.begin(), item_id, *item_id) != item_id)
            return base::fail(name + " is already in a menu; remove it there first");
        // A submenu may hold neither itself nor a menu above it.
        for (auto above = menu_id; above; above = menu_node(resources, above)->parent)
            if (above == *item_id)
                return base::fail(name + " would hold itself");
        if (level + levels_below(resources, *item_id) > max_menu_depth)
            return base::fail("invalid argument `items`: menus may be nested at most " + std::to_string(max_menu_depth)
                + " levels deep");
    }
    menu->items.insert(menu->items.begin() + static_cast<std::ptrdiff_t>(position), items.begin(), items.end());
    for (auto item_id : items)
        menu_node(resources, item_id)->parent = menu_id;
    return {};
}

void detach_menu_item(PageResources& resources, ResourceId item_id)
{
    auto* item = menu_node(resources, item_id);
    if (!item || !item->parent)
        return;
    if (auto* menu = menu_node(resources, item->parent))
        std::erase(menu->items, item_id);
    item->parent = 0;
}

Menu menu_snapshot(PageResources const& resources, ResourceId id)
{
    Menu menu;
    auto found = resources.entries.find(id);
    auto const* node = found == resources.entries.end() ? nullptr : std::get_if<MenuNode>(&found->second);
    if (!node)
        return menu;
    for (auto child : node->items) {
        auto entry = resources.entries.find(child);
        if (entry != resources.entries.end())
            if (auto const* child_node = std::get_if<MenuNode>(&entry->second))
                menu.items.push_back(snapshot_item(resources, child, *child_node));
    }
    return menu;
}

void refresh_menu_views(Window const& page, ResourceId changed)
{
    auto open = open_page(page);
    if (!open)
        return;
    auto& [app_state, window, resources] = *open;
    auto& app = *app_state;
    auto top = top_menu(resources, changed);
    if (resources.window_menu == top)
        show_window_menu(app, window, resources);
    for (auto& [id, resource] : resources.entries)
        if (auto* tray = std::get_if<PageTray>(&resource); tray && tray->menu == top)
            show_tray(app, resources, *tray);
}

void close_menu_node(AppState& app, CoreWindow& window, PageResources& resources, ResourceId id)
{
    auto top = top_menu(resources, id);
    detach_menu_item(resources, id);
    std::vector<ResourceId> gone;
    collect_subtree(resources, id, gone);
    for (auto item : gone)
        resources.entries.erase(item);
    bool bar_gone = resources.window_menu == id;
    if (bar_gone)
        resources.window_menu.reset();
    for (auto& [tray_id, resource] : resources.entries) {
        auto* tray = std::get_if<PageTray>(&resource);
        if (!tray || !tray->menu)
            continue;
        if (*tray->menu == id) {
            tray->menu.reset();
            show_tray(app, resources, *tray);
        } else if (*tray->menu == top) {
            show_tray(app, resources, *tray);
        }
    }
    if (bar_gone || resources.window_menu == top)
        show_window_menu(app, window, resources);
}

void take_down_window_menu(AppState& app, CoreWindow& window)
{
    if (auto shared = open_window(app, window))
        base::ignore_failure(app.backend->set_window_menu(shared, nullptr),
            "the page is gone; a menu bar the backend cannot take away only stays in sight");
}

base::Result<> popup_menu(Window const& page, Menu const& menu, std::optional<MenuPosition> at)
{
    auto app = app_of(page);
    if (!app || !app->backend)
        return base::fail("the application has ended");
    return app->backend->popup_menu(page.record(), menu, at);
}

base::Result<std::optional<ResourceId>> set_window_menu(Window const& page, std::optional<ResourceId> id)
{
    auto app = app_of(page);
    if (!app || !app->backend)
        return base::fail("the application has ended");
    auto& resources = page_resources(page);
    std::optional<Menu> menu;
    if (id)
        menu = menu_snapshot(resources, *id);
    TRY(app->backend->set_window_menu(page.record(), menu ? &*menu : nullptr));
    return std::exchange(resources.window_menu, id);
}

void page_menu_item_chosen(Window const& page, std::string_view id_text)
{
    ResourceId id = 0;
    for (char c : id_text) {
        if (c < '0' || c > '9' || id > (UINT64_MAX - 9) / 10)
            return;
        id = id * 10 + static_cast<ResourceId>(c - '0');
    }
    auto app = app_of(page);
    auto& window = core_window(*page.record());
    if (!app || window.destroyed || app->exit_requested)
        return;
    auto& resources = page_resources(page);
    auto found = resources.entries.find(id);
    auto* node = found == resources.entries.end() ? nullptr : std::get_if<MenuNode>(&found->second);
    if (!node || !node->enabled)
        return;
    nlohmann::json payload = { { "id", id } };
    switch (node->kind) {
    case MenuNodeKind::Check:
        node->checked = !node->checked;
        payload["checked"] = node->checked;
        refresh_menu_views(page, id);
        break;
    case MenuNodeKind::Predefined:
        if (node->predefined == PredefinedMenuItem::CloseWindow)
            base::ignore_failure(page.close(), "a window that is already closing has nothing left to close");
        else if (node->predefined == PredefinedMenuItem::Quit)
            AppHandle(app).exit(0);
        else if (app->backend)
            base::ignore_failure(app->backend->run_editing_command(window, node->predefined),
                "an editing command with nothing to act on does nothing, as the desktop's own menus do");
        return;
    case MenuNodeKind::Normal:
    case MenuNodeKind::Icon:
        break;
    default:
        return;
    }
    emit_to_page(page, "menu://clicked", payload);
}

}
