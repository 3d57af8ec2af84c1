// What a page makes through the image, menu and tray commands: resources in a
// table that belongs to the page's web view. A page's resources end when the
// page is replaced (a new page commits, or its web process ends) and when its
// window goes. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <base/result.h>
#include <shell/backend/backend.h>
#include <shell/image.h>
#include <shell/menu.h>
#include <shell/tray.h>
#include <shell/window.h>

namespace shell {

// Numbers unique in the process and never used twice, so that an id of
// another page, or of one that is gone, names nothing in this table.
using ResourceId = std::uint64_t;

// Limits, each answered with an error.
inline constexpr std::size_t max_page_resources = 10'000;  // per page
inline constexpr std::size_t max_page_trays = 16;          // per page; each has a bus connection of its own
inline constexpr std::size_t max_menu_text_bytes = 4'096;  // labels, tooltips, titles
// The pixels a page holds: those of its images, item icons and tray icons,
// each image's pixels counted once however many icons share them, and those
// of the images being decoded for it. One image of the largest size (64
// megapixels).
inline constexpr std::uint64_t max_page_image_bytes = 256ull * 1024 * 1024;

enum class MenuNodeKind { Menu, Normal, Check, Icon, Separator, Submenu, Predefined };

// A menu (which only pops up or becomes a menu bar) or one of its items.
struct MenuNode {
    MenuNodeKind kind = MenuNodeKind::Normal;
    std::string text;
    bool enabled = true;
    bool checked = false;
    std::optional<std::string> accelerator;  // canonical, see accelerator.h
    std::optional<Image> icon;               // Icon items
    PredefinedMenuItem predefined = PredefinedMenuItem::Copy;
    std::vector<ResourceId> items;  // Menu and Submenu
    ResourceId parent = 0;          // the menu or submenu holding it; 0: none
};

// A status-area item of the page's own.
struct PageTray {
    std::string id;  // the page's name for it
    std::optional<ResourceId> menu;
    std::shared_ptr<TrayRecord> state;  // what the backend shows
};

using Resource = std::variant<Image, MenuNode, PageTray>;

struct PageResources {
    std::map<ResourceId, Resource> entries;
    std::optional<ResourceId> window_menu;  // shown as the window's menu bar
    // Pixels of PNG images being decoded for the page, held from the check of
    // their header until they arrive.
    std::uint64_t decoding_bytes = 0;
};

// The table of the window's current page; the shared form lets work that
// outlives the page see that it is gone.
PageResources& page_resources(Window const&);
std::shared_ptr<PageResources> shared_page_resources(Window const&);

// Fails unless `count` more resources fit in the page's table.
base::Result<> check_room(PageResources const&, std::size_t count);
ResourceId add_resource(PageResources&, Resource);

// Finds a resource of one kind; errors name the argument that held its id:
// "invalid argument `rid`: resource 17 not found".
base::Result<Resource*> find_resource(PageResources&, ResourceId, std::string_view argument);
base::Result<Image*> find_image(PageResources&, ResourceId, std::string_view argument);
base::Result<MenuNode*> find_menu_node(PageResources&, ResourceId, std::string_view argument);
base::Result<PageTray*> find_tray(PageResources&, ResourceId, std::string_view argument);

// The bytes of pixels the page holds (see max_page_image_bytes).
std::uint64_t held_image_bytes(PageResources const&);
// Fails unless `bytes` more of pixels fit in what the page holds.
base::Result<> check_image_room(PageResources const&, std::uint64_t bytes, std::string_view argument);
// An image for an item's or a tray's icon: it shares the image's pixels, so
// it takes no room of its own.
base::Result<Image> share_image(PageResources&, ResourceId, std::string_view argument);

// Drops a resource. A menu or submenu takes its items with it; an item leaves
// its menu; a menu shown as the menu bar or by a tray leaves it; a tray leaves
// the status area.
void close_resource(Window const&, ResourceId);

// Puts a tray of the page in the status area, and shows what changed in one;
// each fails once the application has ended, or as the backend fails.
base::Result<> show_page_tray(Window const&, std::shared_ptr<TrayRecord> const&);
base::Result<> redraw_page_tray(Window const&, TrayRecord&);

}
