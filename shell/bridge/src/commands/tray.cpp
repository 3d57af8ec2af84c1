// The tray module: status-area items a page makes, each its own
// StatusNotifierItem beside the application's own tray (which no page can
// reach). Clicks reach the page as "tray://event", choices from the tray's
// menu as "menu://clicked".
#include <shell/menu_tree.h>
#include <shell/page_events.h>
#include <shell/page_resources.h>

#include "commands.h"
#include "resource_arguments.h"

namespace shell::commands {

namespace {

// Lets a page make, find, change and remove its own trays. tray_new fills the config of a shared
// TrayRecord, stores it in a PageTray among the window's resources and then shows it, answering
// the resource id that the setters take as `rid`. The setters go through change_tray, which finds
// the tray, applies one change and redraws. A tray's menu is kept twice, as a resource id in the
// PageTray and as a snapshot in the config, and the two must change together. Lookups go through
// the calling window's resources.
constexpr std::size_t max_tray_id_bytes = 256;

PageResources& resources_of(Invocation& invocation) { return page_resources(invocation.window); }

std::size_t tray_count(PageResources const& resources)
{
    return static_cast<std::size_t>(std::ranges::count_if(
        resources.entries, [](auto const& entry) { return std::holds_alternative<PageTray>(entry.second); }));
}

// `rid` is an optional way to get the resource id as well; it is written only when a tray matches.
PageTray* tray_named(PageResources& resources, std::string_view id, ResourceId* rid = nullptr)
{
    for (auto& [key, resource] : resources.entries) {
        if (auto* tray = std::get_if<PageTray>(&resource); tray && tray->id == id) {
            if (rid)
                *rid = key;
            return tray;
        }
    }
    return nullptr;
}

json tray_event_payload(ResourceId rid, std::string const& id, TrayEvent const& event)
{
    // Both tables are indexed by the enumerators' numeric values, so their order must follow
    // TrayEvent's enums.
    static constexpr char const* kinds[] = { "click", "double_click", "enter", "move", "leave" };
    static constexpr char const* buttons[] = { "left", "right", "middle" };
    return { { "rid", rid }, { "id", id }, { "kind", kinds[static_cast<int>(event.kind)] },
        { "button", buttons[static_cast<int>(event.button)] },
        { "buttonState", event.state == TrayEvent::ButtonState::Up ? "up" : "down" } };
}

// The events of a page's tray go to that page alone, while it lives.
void connect_events(TrayConfig& config, std::weak_ptr<WindowRecord> window, ResourceId rid, std::string id)
{
    // The callback holds the window weakly, since a strong pointer would let a tray keep its
    // window's record alive. Once the window is gone, lock() gives null and the event is dropped.
    config.on_tray_event = [window, rid, id](AppHandle const&, TrayEvent const& event) {
        if (auto page = window.lock())
            emit_to_page(Window(page), "tray://event", tray_event_payload(rid, id, event));
    };
    // Menu choices carry the chosen item's id and take another route than tray events, through
    // page_menu_item_chosen.
    config.on_menu_event = [window](AppHandle const&, MenuEvent const& event) {
        if (auto page = window.lock())
            page_menu_item_chosen(Window(page), event.id);
    };
}

base::Result<Image> image_argument(PageResources& resources, json const& value)
{
    auto rid = TRY(optional_resource_id(value, "icon"));
    // No icon gives an empty Image, which is also how tray_set_icon takes an icon away.
    if (!rid)
        return Image {};
    return share_image(resources, *rid, "icon");
}

// Answers the id and not the node, since the PageTray stores the id; the node is looked up only to
// check that it can hold items.
base::Result<std::optional<ResourceId>> menu_resource(PageResources& resources, json const& value)
{
    auto rid = TRY(optional_resource_id(value, "menu"));
    if (rid) {
        auto* node = TRY(find_menu_node(resources, *rid, "menu"));
        if (!holds_items(*node))
            return base::fail(invalid("menu", "resource " + std::to_string(*rid) + " is not a menu or submenu"));
    }
    return rid;
}

base::Result<json> tray_new(AppHandle const&, Invocation& invocation)
{
    auto& resources = resources_of(invocation);
    auto const& args = invocation.args;
    // Both limits, on resources and on trays, are checked before anything is made.
    TRY(check_room(resources, 1));
    if (tray_count(resources) >= max_page_trays)
        return base::fail("the page has too many trays: at most " + std::to_string(max_page_trays) + " at a time");
    auto id = TRY(optional_text(member(args, "id"), "id", max_tray_id_bytes));
    // A given id must be non-empty and not yet used by a tray of this page. The message may read
    // `id` because this branch is entered only when it is set.
    if (id && (id->empty() || tray_named(resources, *id)))
        return base::fail(invalid("id", id->empty() ? "empty" : "the page already has a tray with this id"));
    auto state = std::make_shared<TrayRecord>();
    // A reference into the shared record, so what is written through it after the PageTray is
    // stored still reaches that tray.
    auto& config = state->config;
    // The arguments are all read before add_resource, so a bad one fails without leaving a tray
    // among the resources.
    config.icon = TRY(image_argument(resources, member(args, "icon")));
    auto menu = TRY(menu_resource(resources, member(args, "menu")));
    config.tooltip = TRY(optional_text(member(args, "tooltip"), "tooltip", max_menu_text_bytes));
    config.title = TRY(optional_text(member(args, "title"), "title", max_menu_text_bytes)).value_or("");
    // A tray is visible, and opens its menu on a left click, unless the page says otherwise.
    config.visible = TRY(optional_flag(member(args, "visible"), "visible")).value_or(true);
    config.menu_on_left_click =
        TRY(optional_flag(member(args, "showMenuOnLeftClick"), "showMenuOnLeftClick")).value_or(true);
    if (menu)
        config.menu = menu_snapshot(resources, *menu);

    // Stored with an empty id at first, because the default id needs the resource id that
    // add_resource hands out: with rid 7 and no id given, the tray becomes "tray-7".
    auto rid = add_resource(resources, PageTray { .id = "", .menu = menu, .state = state });
    auto& tray = std::get<PageTray>(resources.entries.at(rid));
    tray.id = id.value_or("tray-" + std::to_string(rid));
    config.item_id = tray.id;
    // The callbacks need the final rid and id, and must be in place before the tray is shown and
    // can be clicked.
    connect_events(config, invocation.window.record(), rid, tray.id);
    if (auto shown = show_page_tray(invocation.window, state); !shown) {
        // A tray that could not be shown is taken out again, so it neither counts towards the
        // limit nor keeps its id in use.
        resources.entries.erase(rid);
        return base::fail("cannot show the tray: " + shown.error().message);
    }
    return json(rid);
}

base::Result<json> tray_get_by_id(AppHandle const&, Invocation& invocation)
{
    auto id = TRY(text(member(invocation.args, "id"), "id", max_tray_id_bytes));
    ResourceId rid = 0;
    // An unknown id answers null here, as a lookup; tray_remove_by_id treats it as an error.
    if (!tray_named(resources_of(invocation), id, &rid))
        return json();
    return json(rid);
}

base::Result<json> tray_remove_by_id(AppHandle const&, Invocation& invocation)
{
    auto id = TRY(text(member(invocation.args, "id"), "id", max_tray_id_bytes));
    ResourceId rid = 0;
    if (!tray_named(resources_of(invocation), id, &rid))
        return base::fail(invalid("id", "the page has no tray with this id"));
    close_resource(invocation.window, rid);
    return json();
}

// Changes the tray named by `rid` and has the status area show it.
template<typename Change>
base::Result<json> change_tray(Invocation& invocation, Change change)
{
    auto& resources = resources_of(invocation);
    auto rid = TRY(resource_id(member(invocation.args, "rid"), "rid"));
    auto* tray = TRY(find_tray(resources, rid, "rid"));
    // The setters read their argument before they assign, so a bad one leaves the config as it was
    // and skips the redraw. If the redraw fails, the error is answered with the new value already
    // in the config.
    TRY(change(resources, *tray));
    TRY(redraw_page_tray(invocation.window, *tray->state));
    return json();
}

base::Result<json> tray_set_icon(AppHandle const&, Invocation& invocation)
{
    return change_tray(invocation, [&](PageResources& resources, PageTray& tray) -> base::Result<> {
        tray.state->config.icon = TRY(image_argument(resources, member(invocation.args, "icon")));
        return {};
    });
}

base::Result<json> tray_set_menu(AppHandle const&, Invocation& invocation)
{
    return change_tray(invocation, [&](PageResources& resources, PageTray& tray) -> base::Result<> {
        // Sets the id and the snapshot together; a null menu clears both.
        tray.menu = TRY(menu_resource(resources, member(invocation.args, "menu")));
        tray.state->config.menu = tray.menu ? std::optional(menu_snapshot(resources, *tray.menu)) : std::nullopt;
        return {};
    });
}

base::Result<json> tray_set_tooltip(AppHandle const&, Invocation& invocation)
{
    return change_tray(invocation, [&](PageResources&, PageTray& tray) -> base::Result<> {
        // A null leaves the tray with no tooltip at all, whereas tray_set_title turns null into an
        // empty title.
        tray.state->config.tooltip =
            TRY(optional_text(member(invocation.args, "tooltip"), "tooltip", max_menu_text_bytes));
        return {};
    });
}

base::Result<json> tray_set_title(AppHandle const&, Invocation& invocation)
{
    return change_tray(invocation, [&](PageResources&, PageTray& tray) -> base::Result<> {
        tray.state->config.title =
            TRY(optional_text(member(invocation.args, "title"), "title", max_menu_text_bytes)).value_or("");
        return {};
    });
}

base::Result<json> tray_set_visible(AppHandle const&, Invocation& invocation)
{
    return change_tray(invocation, [&](PageResources&, PageTray& tray) -> base::Result<> {
        // Required here, while tray_new takes a missing `visible` as true.
        tray.state->config.visible = TRY(flag(member(invocation.args, "visible"), "visible"));
        return {};
    });
}

base::Result<json> tray_set_show_menu_on_left_click(AppHandle const&, Invocation& invocation)
{
    return change_tray(invocation, [&](PageResources&, PageTray& tray) -> base::Result<> {
        // The same setting that tray_new reads as `showMenuOnLeftClick`; the argument has another
        // name here.
        tray.state->config.menu_on_left_click = TRY(flag(member(invocation.args, "onLeftClick"), "onLeftClick"));
        return {};
    });
}

// macOS only: status areas on Linux read icons over the bus and have no template images.
base::Result<json> tray_set_temp_dir_path(AppHandle const&, Invocation& invocation)
{
    return change_tray(invocation, [&](PageResources&, PageTray&) -> base::Result<> {
        // The path is checked and then dropped. `rid` must still name a tray, which is redrawn
        // unchanged.
        TRY(optional_text(member(invocation.args, "path"), "path", 4096));
        return {};
    });
}

base::Result<json> tray_set_icon_as_template(AppHandle const&, Invocation& invocation)
{
    return change_tray(invocation, [&](PageResources&, PageTray&) -> base::Result<> {
        // Must be true or false, though the value is not kept.
        TRY(flag(member(invocation.args, "asTemplate"), "asTemplate"));
        return {};
    });
}

// A handler can be reached only through its row here, under the command name the row gives.
constexpr Command commands[] = {
    { "tray", "new", tray_new },
    { "tray", "get_by_id", tray_get_by_id },
    { "tray", "remove_by_id", tray_remove_by_id },
    { "tray", "set_icon", tray_set_icon },
    { "tray", "set_menu", tray_set_menu },
    { "tray", "set_tooltip", tray_set_tooltip },
    { "tray", "set_title", tray_set_title },
    { "tray", "set_visible", tray_set_visible },
    { "tray", "set_temp_dir_path", tray_set_temp_dir_path },
    { "tray", "set_icon_as_template", tray_set_icon_as_template },
    { "tray", "set_show_menu_on_left_click", tray_set_show_menu_on_left_click },
};

}

std::span<Command const> tray_commands() { return commands; }

}
