#include "tray.h"

#include <base/installed_files.h>
#include <desktop/main_window.h>
#include <updater/flows.h>

#include "tray_icon_theme.h"

namespace desktop {

namespace {

base::Result<shell::Menu> tray_menu()
{
    auto open = TRY(shell::menu_item(std::string(open_item_id), "Open Tandrel", true));
    auto check_update = TRY(shell::menu_item(std::string(check_update_item_id), "Check for Updates...", true));
    auto separator = shell::menu_separator();
    auto quit = TRY(shell::menu_item(std::string(quit_item_id), "Quit Tandrel", true));
    return shell::make_menu({ std::move(open), std::move(check_update), std::move(separator), std::move(quit) });
}

// Only the release of a left click reveals; the press only highlights the icon
// and the right button opens the menu, both the status area's doing.
void on_tray_event(shell::AppHandle const& app, shell::TrayEvent const& event)
{
    using Event = shell::TrayEvent;
    if (event.kind == Event::Kind::Click && event.button == Event::Button::Left
        && event.state == Event::ButtonState::Up)
        show_main_window(app);
}

void on_menu_event(shell::AppHandle const& app, shell::MenuEvent const& event, TrayUpdateCheck const& check)
{
    if (event.id == open_item_id) {
        show_main_window(app);
    } else if (event.id == check_update_item_id) {
        // Each choice starts its own check; nobody waits for it.
        app.spawn([check, handle = app] { check(handle); });
    } else if (event.id == quit_item_id) {
        app.exit(0);
    }
}

}

base::Result<> setup_tray(shell::AppHandle const& app) { return setup_tray(app, updater::check_for_updates); }

base::Result<> setup_tray(shell::AppHandle const& app, TrayUpdateCheck check)
{
    auto menu = TRY(tray_menu());
    // The icon, and the outlined glyph for status areas that draw pixmaps only.
    auto icon = TRY(shell::decode_png(tray_icon_png()));
    auto outlined = TRY(shell::decode_png(tray_outlined_icon_png()));
    // The tray: icon, menu and handlers, given to the shell.
    shell::TrayConfig tray;
    tray.icon = std::move(icon);
    tray.icon_is_template = true;
    // Status areas that cannot recolour a template: those that find the
    // symbolic icon draw it in their own text colour, the others the outlined
    // glyph, which shows on light and dark panels.
    tray.plain_icon = std::move(outlined);
    auto const executable = base::running_executable();
    if (auto theme = executable ? find_tray_icon_theme(*executable, app.config().identifier) : std::nullopt) {
        tray.icon_name = std::move(theme->icon_name);
        tray.icon_theme_path = std::move(theme->folder);
    }
    tray.menu = std::move(menu);
    tray.menu_on_left_click = false;
    tray.on_tray_event = on_tray_event;
    tray.on_menu_event = [check = std::move(check)](shell::AppHandle const& app, shell::MenuEvent const& event) {
        on_menu_event(app, event, check);
    };
    TRY(app.create_tray(std::move(tray)));
    return {};
}

void show_main_window(shell::AppHandle const& app)
{
    // The main window; without it there is nothing to show.
    auto window = app.get_window(main_window_label);
    if (!window)
        return;
    // Shown, restored and focused, each whatever became of the one before.
    base::ignore_failure(window->show(), "the next steps still apply to the window as it is");
    base::ignore_failure(window->unminimize(), "the next step still applies to the window as it is");
    base::ignore_failure(window->set_focus(), "a window the desktop does not focus is still shown");
}

}
