// Native menus: their items and the events of a choice. The tray's menu, a
// page's menus and the window's menu bar are all made of these.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <base/result.h>
#include <shell/image.h>

namespace shell {

// The items every desktop knows, which do their work themselves: editing
// commands on the window's page, closing the window, quitting.
enum class PredefinedMenuItem { Copy, Cut, Paste, SelectAll, Undo, Redo, CloseWindow, Quit };

struct MenuItem {
    enum class Kind { Normal, Separator, Check, Submenu, Predefined };
    Kind kind = Kind::Normal;
    std::string id;     // what the menu handler dispatches on; empty for a separator
    std::string label;  // only shown
    bool enabled = true;
    std::optional<std::string> accelerator;                    // as parse_accelerator reads it
    bool checked = false;                                      // Check
    std::optional<Image> icon;                                 // Normal: drawn before the label
    PredefinedMenuItem predefined = PredefinedMenuItem::Copy;  // Predefined
    std::vector<MenuItem> items;                               // Submenu
    bool operator==(MenuItem const&) const = default;
};

struct Menu {
    std::vector<MenuItem> items;
    bool operator==(Menu const&) const = default;
};

// A normal item. The identifier must be non-empty and unique within its menu.
base::Result<MenuItem> menu_item(
    std::string id, std::string label, bool enabled, std::optional<std::string> accelerator = std::nullopt);
// The platform's standard separator.
MenuItem menu_separator();
// A menu from items in display order; refuses duplicate identifiers.
base::Result<Menu> make_menu(std::vector<MenuItem> items);

struct MenuEvent {
    std::string id;
};

}
