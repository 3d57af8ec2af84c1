// A page's menus: the nodes of its resource table that hold items (menus
// and submenus) and the items in them, what the backends are shown of them,
// and a choice of one of their items.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include <base/result.h>
#include <shell/backend/backend.h>
#include <shell/menu.h>
#include <shell/page_resources.h>
#include <shell/window.h>

namespace shell {

// Limits, each answered with an error.
inline constexpr std::size_t max_menu_depth = 64;     // a menu and its submenus, levels
inline constexpr std::size_t max_menu_items = 1'000;  // directly in one menu or submenu

// Menus and submenus hold items; the other nodes are items.
bool holds_items(MenuNode const&);

// Puts items into a menu or submenu at `position` (at most its size). Each
// must be an item in no menu; submenus may not hold themselves, and nesting
// and item counts stay within the limits. Nothing changes on failure.
base::Result<> insert_menu_items(
    PageResources&, ResourceId menu, std::size_t position, std::vector<ResourceId> const& items);
// Takes an item out of its menu; it stays a resource of the page.
void detach_menu_item(PageResources&, ResourceId item);

// The menu as the backends show it; item ids are the resource ids in decimal.
Menu menu_snapshot(PageResources const&, ResourceId menu);
// After a change to a node: the menu bar and the trays that show its menu are redrawn.
void refresh_menu_views(Window const&, ResourceId changed);

// What the backend shows of the page's menus; each fails once the
// application has ended, or as the backend fails.
// Pops the menu up over the window: at the pointer, or at a point of its content.
base::Result<> popup_menu(Window const&, Menu const&, std::optional<MenuPosition>);
// Shows the menu as the window's menu bar (none: no menu bar), and answers the one shown before.
base::Result<std::optional<ResourceId>> set_window_menu(Window const&, std::optional<ResourceId> menu);

// What the backends report. The user chose an item of a page's menu (popped
// up, the menu bar, a page tray's menu): check items flip, predefined items do
// their work, and the page gets "menu://clicked". `id` is the item's id as in
// menu_snapshot; ids that name nothing (any more) are ignored.
void page_menu_item_chosen(Window const&, std::string_view id);

}
