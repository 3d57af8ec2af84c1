// The tray: an icon in the desktop's status area whose left click brings the
// main window back, and whose menu offers the same, an update check and quitting.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include <shell/app.h>

namespace desktop {

// The menu's entries, top to bottom.
inline constexpr std::string_view open_item_id = "open";
inline constexpr std::string_view check_update_item_id = "check_update";
inline constexpr std::string_view quit_item_id = "quit";

// The update check a "Check for Updates..." choice starts, as a detached task.
using TrayUpdateCheck = std::function<void(shell::AppHandle)>;

// Builds the menu and the icon and registers both handlers. The first failure
// is returned unchanged; the shell keeps the tray for the life of the application.
base::Result<> setup_tray(shell::AppHandle const&);
base::Result<> setup_tray(shell::AppHandle const&, TrayUpdateCheck);

// Shows the main window, takes it out of the minimised state and focuses it.
// Does nothing when there is no main window; failures are ignored.
void show_main_window(shell::AppHandle const&);

// The tray icon: a 32 by 32 PNG, white on transparent, drawn as a template.
std::span<std::uint8_t const> tray_icon_png();
// The same glyph with a dark outline, for status areas that draw it as it is.
std::span<std::uint8_t const> tray_outlined_icon_png();

}
