// Menus: items, separators, and menus whose identifiers are unique.
#include <shell/menu.h>

#include <algorithm>

namespace shell {

base::Result<MenuItem> menu_item(
    std::string id, std::string label, bool enabled, std::optional<std::string> accelerator)
{
    if (id.empty())
        return base::fail("a menu item needs an identifier");
    MenuItem item;
    item.id = std::move(id);
    item.label = std::move(label);
    item.enabled = enabled;
    item.accelerator = std::move(accelerator);
    return item;
}

MenuItem menu_separator()
{
    MenuItem separator;
    separator.kind = MenuItem::Kind::Separator;
    separator.enabled = false;
    return separator;
}

base::Result<Menu> make_menu(std::vector<MenuItem> items)
{
    for (auto item = items.begin(); item != items.end(); ++item) {
        if (item->kind == MenuItem::Kind::Separator)
            continue;
        bool duplicate =
            std::any_of(items.begin(), item, [&](MenuItem const& earlier) { return earlier.id == item->id; });
        if (duplicate)
            return base::fail("the menu has two items with the identifier \"" + item->id + "\"");
    }
    return Menu { std::move(items) };
}

}
