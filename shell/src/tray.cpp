/*
 * Builds menus, creates tray icons and passes tray, menu and application events to the
 * application's handlers. menu_item checks an item by itself, and make_menu then checks the items
 * against each other. create_tray keeps the configuration, handlers included, in a shared
 * TrayState that goes to the backend and then into the application's tray list. The dispatch
 * functions read the tray handlers from there, and deliver nothing once an exit has been
 * requested.
 */
#include <algorithm>

#include <shell/app.h>
#include <shell/tray.h>

#include "app_state.h"

namespace shell {

namespace {

bool holds_its_pixels(Icon const& icon)
{
    // The cast comes first so that the whole product is computed as size_t. With four bytes a
    // pixel, a 16 by 16 icon needs exactly 1024 bytes.
    return icon.width != 0 && icon.height != 0 && icon.rgba.size() == std::size_t(icon.width) * icon.height * 4;
}

}

base::Result<MenuItem> menu_item(std::string id, std::string label, bool enabled, std::optional<std::string> accelerator)
{
    if (id.empty())
        return base::fail("a menu item needs an identifier");
    return MenuItem {
        .kind = MenuItem::Kind::Normal,
        .id = std::move(id),
        .label = std::move(label),
        .enabled = enabled,
        .accelerator = std::move(accelerator),
    };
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
        // Separators from menu_separator all keep the default id, so two of them would otherwise
        // count as duplicates.
        if (item->kind == MenuItem::Kind::Separator)
            continue;
        bool duplicate = std::any_of(items.begin(), item, [&](MenuItem const& earlier) { return earlier.id == item->id; });
        if (duplicate)
            return base::fail("the menu has two items with the identifier \"" + item->id + "\"");
    }
    return Menu { std::move(items) };
}

base::Result<> AppHandle::create_tray(TrayConfig config) const
{
    auto& app = *state_;
    if (!app.on_main_thread())
        return base::fail("a tray icon can only be created on the main thread");
    if (!app.backend)
        return base::fail("the application has ended");
    if (!holds_its_pixels(config.icon) || (config.plain_icon && !holds_its_pixels(*config.plain_icon)))
        return base::fail("the tray icon's image is empty or the wrong size");
    auto tray = std::make_shared<TrayState>();
    tray->config = std::move(config);
    tray->app = state_;
    // A refusal returns here, before the tray is listed, so app.trays holds only trays the backend
    // accepted.
    TRY(app.backend->create_tray(tray));
    app.trays.push_back(std::move(tray));
    return {};
}

void AppHandle::on_app_event(std::function<void(AppHandle const&, AppEvent const&)> handler) const
{
    std::scoped_lock lock(state_->listeners_mutex);
    state_->app_event_handlers.push_back(std::make_shared<std::function<void(AppHandle const&, AppEvent const&)>>(std::move(handler)));
}

void dispatch_tray_event(AppState& app, TrayState const& tray, TrayEvent const& event)
{
    if (app.exit_requested || !tray.config.on_tray_event)
        return;
    tray.config.on_tray_event(AppHandle(app.shared_from_this()), event);
}

void dispatch_menu_event(AppState& app, TrayState const& tray, std::string_view id)
{
    if (app.exit_requested || !tray.config.on_menu_event)
        return;
    tray.config.on_menu_event(AppHandle(app.shared_from_this()), MenuEvent { std::string(id) });
}

void dispatch_app_event(AppState& app, AppEvent const& event)
{
    if (app.exit_requested)
        return;
    std::vector<std::shared_ptr<std::function<void(AppHandle const&, AppEvent const&)>>> handlers;
    {
        // Copied under the lock and called after its release, so a handler may call on_app_event
        // without a deadlock. What it adds is first called for the next event.
        std::scoped_lock lock(app.listeners_mutex);
        handlers = app.app_event_handlers;
    }
    AppHandle handle(app.shared_from_this());
    for (auto const& handler : handlers)
        (*handler)(handle, event);
}

}
