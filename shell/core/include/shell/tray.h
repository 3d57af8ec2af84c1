// Menus, the tray icon and PNG images.
//
// A tray icon lives in the desktop's status area for the life of the
// application; the shell keeps it and its menu. Its handlers run on the main
// thread, one event at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <shell/image.h>
#include <base/result.h>

namespace shell {

class AppHandle;

// The items every desktop knows, which do their work themselves: editing
// commands on the window's page, closing the window, quitting.
enum class PredefinedMenuItem { Copy, Cut, Paste, SelectAll, Undo, Redo, CloseWindow, Quit };

struct MenuItem {
    enum class Kind { Normal, Separator, Check, Submenu, Predefined };
    Kind kind = Kind::Normal;
    std::string id;     // what the menu handler dispatches on; empty for a separator
    std::string label;  // only shown
    bool enabled = true;
    std::optional<std::string> accelerator;  // as parse_accelerator reads it
    bool checked = false;                    // Check
    std::optional<Icon> icon;                // Normal: drawn before the label
    PredefinedMenuItem predefined = PredefinedMenuItem::Copy;  // Predefined
    std::vector<MenuItem> items;             // Submenu
    bool operator==(MenuItem const&) const = default;
};

struct Menu {
    std::vector<MenuItem> items;
    bool operator==(Menu const&) const = default;
};

// A normal item. The identifier must be non-empty and unique within its menu.
base::Result<MenuItem> menu_item(std::string id, std::string label, bool enabled, std::optional<std::string> accelerator = std::nullopt);
// The platform's standard separator.
MenuItem menu_separator();
// A menu from items in display order; refuses duplicate identifiers.
base::Result<Menu> make_menu(std::vector<MenuItem> items);

struct MenuEvent {
    std::string id;
};

struct TrayEvent {
    enum class Kind { Click, DoubleClick, Enter, Move, Leave };
    enum class Button { Left, Right, Middle };
    enum class ButtonState { Up, Down };
    Kind kind = Kind::Click;
    Button button = Button::Left;       // Click and DoubleClick
    ButtonState state = ButtonState::Up;  // Click
};

// Everything a tray icon is made from.
struct TrayConfig {
    Icon icon;
    // Drawn from the alpha channel alone, in the status area's own colour, where
    // the platform can; elsewhere the image is shown as it is.
    bool icon_is_template = false;
    // What a platform that shows images as they are draws instead of `icon`:
    // an image that stands out on light and dark status areas alike. None:
    // `icon` itself.
    std::optional<Icon> plain_icon;
    // A themed icon that status areas may draw instead of the images, looked
    // up by name in the folder of icon themes given (a symbolic icon, which
    // they recolour to their own text colour). Empty: none.
    std::string icon_name;
    std::string icon_theme_path;
    std::optional<Menu> menu;
    bool menu_on_left_click = true;
    std::optional<std::string> tooltip;
    // The item's name and title for status areas; empty: the application's
    // identifier and product name.
    std::string item_id;
    std::string title;
    // Hidden: status areas keep the item out of sight (a passive item).
    bool visible = true;
    std::function<void(AppHandle const&, MenuEvent const&)> on_menu_event;
    std::function<void(AppHandle const&, TrayEvent const&)> on_tray_event;
};

}
