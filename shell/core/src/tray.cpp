// Tray icons: made on the main thread, kept for the life of the application,
// and their events handed to their handlers.
#include <shell/tray.h>

#include <shell/app.h>

#include "app_state.h"

namespace shell {

namespace {

// Four bytes a pixel: a 16 by 16 icon needs exactly 1024. Casting the width first has the product
// computed as size_t.
bool holds_its_pixels(Image const& icon)
{
    return icon.width() != 0 && icon.height() != 0
        && icon.rgba().size() == std::size_t(icon.width()) * icon.height() * 4;
}

}

base::Result<> AppHandle::create_tray(TrayConfig config) const
{
    auto& app = *state_;
    if (!app.on_main_thread())
        return base::fail("a tray icon can only be created on the main thread");
    if (!app.backend)
        return base::fail("the application has ended");
    // The plain icon is optional, but one that is given must pass the same test.
    if (!holds_its_pixels(config.icon) || (config.plain_icon && !holds_its_pixels(*config.plain_icon)))
        return base::fail("the tray icon's image is empty or the wrong size");
    auto tray = std::make_shared<TrayRecord>();
    tray->config = std::move(config);
    // On failure this returns and the record is dropped; only trays the backend has made are kept.
    TRY(app.backend->create_tray(tray));
    app.trays.push_back(std::move(tray));
    return {};
}

void dispatch_tray_event(AppState& app, TrayRecord const& tray, TrayEvent const& event)
{
    // Once exit is requested, handlers no longer hear of tray events.
    if (app.exit_requested || !tray.config.on_tray_event)
        return;
    tray.config.on_tray_event(AppHandle(app.shared_from_this()), event);
}

void dispatch_menu_event(AppState& app, TrayRecord const& tray, std::string_view id)
{
    if (app.exit_requested || !tray.config.on_menu_event)
        return;
    // The handler gets its own handle and a copy of the id, as `id` is only a view.
    tray.config.on_menu_event(AppHandle(app.shared_from_this()), MenuEvent { std::string(id) });
}

}
