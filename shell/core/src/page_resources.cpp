/*
 * Keeps the images, menu nodes and trays that a page refers to by number, in a table made for its
 * window at first use. add_resource checks no limits, so check_room and check_image_room have to
 * be asked before it. Lookups check that the id exists and then that it is of the wanted kind. All
 * windows draw ids from one counter, so an id from an earlier page is not found in the table of
 * the next. When the page ends, its notifications, trays and window menu go too.
 */
#include <shell/page_resources.h>

#include <algorithm>
#include <atomic>

#include <base/result.h>

#include "app_state.h"

namespace shell {

namespace {

std::atomic<ResourceId> next_resource_id { 1 };

std::string not_found(std::string_view argument, ResourceId id)
{
    return "invalid argument `" + std::string(argument) + "`: resource " + std::to_string(id) + " not found";
}

// An absent id and one of another kind fail with different messages. The pointer leads into the
// table and must not be used once the entry is erased.
template<typename T>
base::Result<T*> find_kind(PageResources& resources, ResourceId id, std::string_view argument, char const* what)
{
    auto* resource = TRY(find_resource(resources, id, argument));
    if (auto* value = std::get_if<T>(resource))
        return value;
    return base::fail(
        "invalid argument `" + std::string(argument) + "`: resource " + std::to_string(id) + " is not " + what);
}

}

std::shared_ptr<PageResources> shared_page_resources(Window const& page)
{
    auto& window = core_window(*page.record());
    if (!window.page_resources)
        window.page_resources = std::make_shared<PageResources>();
    // A caller that keeps this pointer keeps the table past the page's end, when
    // end_page_resources drops only the window's own hold on it.
    return window.page_resources;
}

// The reference lasts only while something holds the table; work that may outlast the page takes
// shared_page_resources instead.
PageResources& page_resources(Window const& page) { return *shared_page_resources(page); }

base::Result<> check_room(PageResources const& resources, std::size_t count)
{
    // Comparing with what is left avoids a sum that could overflow, and the min keeps the
    // difference from wrapping below zero. Were the limit 100 with 98 held, 2 more would fit and 3
    // would fail.
    if (count > max_page_resources - std::min(max_page_resources, resources.entries.size()))
        return base::fail("the page has too many resources: at most " + std::to_string(max_page_resources)
            + " images, menus, menu items and trays at a time; close some first");
    return {};
}

ResourceId add_resource(PageResources& resources, Resource resource)
{
    auto id = next_resource_id.fetch_add(1);
    resources.entries.emplace(id, std::move(resource));
    return id;
}

base::Result<Resource*> find_resource(PageResources& resources, ResourceId id, std::string_view argument)
{
    auto found = resources.entries.find(id);
    if (found == resources.entries.end())
        return base::fail(not_found(argument, id));
    return &found->second;
}

base::Result<Image*> find_image(PageResources& resources, ResourceId id, std::string_view argument)
{
    return find_kind<Image>(resources, id, argument, "an image");
}

base::Result<MenuNode*> find_menu_node(PageResources& resources, ResourceId id, std::string_view argument)
{
    return find_kind<MenuNode>(resources, id, argument, "a menu or menu item");
}

base::Result<PageTray*> find_tray(PageResources& resources, ResourceId id, std::string_view argument)
{
    return find_kind<PageTray>(resources, id, argument, "a tray");
}

std::uint64_t held_image_bytes(PageResources const& resources)
{
    // Icons share the pixels of the images they were made from: each
    // image's pixels count once, whatever holds them.
    std::vector<std::vector<std::uint8_t> const*> pixels;
    // Collects the address of the pixel buffer, by which shared pixels are recognised.
    auto hold = [&](Image const& image) {
        if (image.pixels())
            pixels.push_back(image.pixels().get());
    };
    for (auto const& [id, resource] : resources.entries) {
        if (auto const* image = std::get_if<Image>(&resource))
            hold(*image);
        else if (auto const* node = std::get_if<MenuNode>(&resource); node && node->icon)
            hold(*node->icon);
        else if (auto const* tray = std::get_if<PageTray>(&resource))
            hold(tray->state->config.icon);
    }
    // unique removes only neighbouring repeats, so the addresses are sorted first: buffers A, B, A
    // become A, A, B and count as A and B.
    std::ranges::sort(pixels);
    auto repeated = std::ranges::unique(pixels);
    pixels.erase(repeated.begin(), repeated.end());
    std::uint64_t held = resources.decoding_bytes;
    for (auto const* image : pixels)
        held += image->size();
    return held;
}

base::Result<> check_image_room(PageResources const& resources, std::uint64_t bytes, std::string_view argument)
{
    auto held = held_image_bytes(resources);
    // Subtracts from the limit for the same reason as check_room; an image that exactly fills the
    // remaining bytes is accepted.
    if (bytes > max_page_image_bytes - std::min(max_page_image_bytes, held))
        return base::fail("invalid argument `" + std::string(argument) + "`: the page's images would take more than "
            + std::to_string(max_page_image_bytes) + " bytes of pixels; close some first");
    return {};
}

base::Result<Image> share_image(PageResources& resources, ResourceId id, std::string_view argument)
{
    // Returns a copy of the Image, which stays usable after the page closes the resource.
    return *TRY(find_image(resources, id, argument));
}

void close_resource(Window const& page, ResourceId id)
{
    // A page that is no longer open and an id that is not in the table are both ignored, so
    // closing a resource twice does nothing.
    auto open = open_page(page);
    if (!open)
        return;
    auto& [app_state, window, resources] = *open;
    auto& app = *app_state;
    auto found = resources.entries.find(id);
    if (found == resources.entries.end())
        return;
    if (auto* tray = std::get_if<PageTray>(&found->second)) {
        // Its handlers hold nothing of the page; the item leaves the status area.
        tray->state->native.reset();
        resources.entries.erase(found);
        return;
    }
    if (!std::holds_alternative<MenuNode>(found->second)) {
        resources.entries.erase(found);
        return;
    }
    // Only menu nodes get this far; they need the application and the window as well as the table.
    close_menu_node(app, window, resources, id);
}

void end_page_resources(AppState& app, CoreWindow& window)
{
    // What the page showed on the desktop goes with it.
    withdraw_page_notifications(app, window);
    // Notifications are kept apart from this table, so they are withdrawn above even for a page
    // that never made a resource.
    if (!window.page_resources)
        return;
    // A new table: nothing of the old page is found in it, and ids go on counting.
    auto resources = std::exchange(window.page_resources, nullptr);
    // The trays are taken down explicitly because the table may live on with another holder of the
    // shared pointer.
    for (auto& [id, resource] : resources->entries)
        if (auto* tray = std::get_if<PageTray>(&resource))
            tray->state->native.reset();
    // A window already destroyed is not asked to give up its menu.
    if (resources->window_menu && !window.destroyed)
        take_down_window_menu(app, window);
}

base::Result<> show_page_tray(Window const& page, std::shared_ptr<TrayRecord> const& tray)
{
    auto app = app_of(page);
    if (!app || !app->backend)
        return base::fail("the application has ended");
    return app->backend->create_page_tray(tray);
}

base::Result<> redraw_page_tray(Window const& page, TrayRecord& tray)
{
    auto app = app_of(page);
    // Having nothing to redraw counts as success, also after the application has ended, where
    // show_page_tray fails.
    if (!app || !app->backend || !tray.native)
        return {};
    return app->backend->update_tray(tray);
}

}
