// The tray icon: what it is made from and the events it raises.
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

#include <base/result.h>
#include <shell/image.h>
#include <shell/menu.h>

namespace shell {

class AppHandle;

struct TrayEvent {
    enum class Kind { Click, DoubleClick, Enter, Move, Leave };
    enum class Button { Left, Right, Middle };
    enum class ButtonState { Up, Down };
    Kind kind = Kind::Click;
    Button button = Button::Left;         // Click and DoubleClick
    ButtonState state = ButtonState::Up;  // Click
};

// Everything a tray icon is made from.
struct TrayConfig {
    Image icon;
    // Drawn from the alpha channel alone, in the status area's own colour, where
    // the platform can; elsewhere the image is shown as it is.
    bool icon_is_template = false;
    // What a platform that shows images as they are draws instead of `icon`:
    // an image that stands out on light and dark status areas alike. None:
    // `icon` itself.
    std::optional<Image> plain_icon;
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
