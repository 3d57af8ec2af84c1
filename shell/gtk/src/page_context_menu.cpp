/*
 * Edits the menu WebKit proposes before it is shown, in two passes. The first drops entries that
 * would open a window and swaps navigation and save entries for items bound to actions in the
 * window's own group, at the same position. The second tidies the separators the first has left
 * behind. A save item carries its address as the action's target; save_as starts a download of an
 * address and then has the user asked for the place.
 */
#include "page_context_menu.h"

#include <optional>
#include <string>
#include <vector>

#include "backend.h"
#include "downloads.h"
#include "native_window.h"

namespace shell {

namespace {

bool opens_a_window(WebKitContextMenuAction action)
{
    switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
        return true;
    default:
        return false;
    }
}

// The entry that stands in for a stock entry, if any.
struct Replacement {
    char const* action;  // in the window's group
    char const* label;
    char const* url = nullptr;  // the save-as action's target
};

// An empty result leaves the stock entry as it is. The labels are literals, but a save entry's
// `url` belongs to `hit` and may be null, so the result must not outlive the hit test result.
std::optional<Replacement> replacement(WebKitContextMenuAction action, WebKitHitTestResult* hit)
{
    switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
        return Replacement { "back", "_Back" };
    case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
        return Replacement { "forward", "_Forward" };
    case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
        return Replacement { "reload", "_Reload" };
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
        return Replacement { "save-as", "Save Lin_k As…", webkit_hit_test_result_get_link_uri(hit) };
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
        return Replacement { "save-as", "Sa_ve Image As…", webkit_hit_test_result_get_image_uri(hit) };
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
        return Replacement { "save-as", "Save Video As…", webkit_hit_test_result_get_media_uri(hit) };
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK:
        return Replacement { "save-as", "Save Audio As…", webkit_hit_test_result_get_media_uri(hit) };
    default:
        return std::nullopt;
    }
}

}

gboolean adjust_context_menu(
    WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit, gpointer data)
{
    auto& record = *static_cast<GtkNativeWindow*>(data);
    // A copy: the list changes as entries go.
    std::vector<WebKitContextMenuItem*> items;
    for (auto* item = webkit_context_menu_get_items(menu); item; item = item->next)
        items.push_back(WEBKIT_CONTEXT_MENU_ITEM(item->data));
    for (auto* item : items) {
        auto action = webkit_context_menu_item_get_stock_action(item);
        if (opens_a_window(action)) {
            webkit_context_menu_remove(menu, item);
            continue;
        }
        auto stand_in = replacement(action, hit);
        if (!stand_in || !record.actions)
            continue;
        // A save entry is no use without an address, so it goes. Back, Forward and Reload have a
        // null `url` too, hence the check on the action's name.
        if (std::string_view(stand_in->action) == "save-as" && !stand_in->url) {
            webkit_context_menu_remove(menu, item);
            continue;
        }
        auto* group_action = g_action_map_lookup_action(G_ACTION_MAP(record.actions.get()), stand_in->action);
        // An action the window's group lacks leaves WebKit's own entry in place.
        if (!group_action)
            continue;
        // The index is read before the removal, after which `item` would no longer be found. With
        // index 2 removed, inserting at 2 puts the new entry in the same place.
        auto position = g_list_index(webkit_context_menu_get_items(menu), item);
        auto* target = stand_in->url ? g_variant_new_string(stand_in->url) : nullptr;
        auto* own = webkit_context_menu_item_new_from_gaction(group_action, stand_in->label, target);
        webkit_context_menu_remove(menu, item);
        webkit_context_menu_insert(menu, own, position);
    }
    // Separators that now stand next to each other, or at an end, go too.
    WebKitContextMenuItem* previous = nullptr;
    items.clear();
    for (auto* item = webkit_context_menu_get_items(menu); item; item = item->next)
        items.push_back(WEBKIT_CONTEXT_MENU_ITEM(item->data));
    for (auto* item : items) {
        bool separator = webkit_context_menu_item_is_separator(item);
        // `previous` is the last entry kept, so a removed separator does not count. Separator, A,
        // separator, separator, B, separator becomes A, separator, B, separator here; the last one
        // goes after the loop.
        if (separator && (!previous || webkit_context_menu_item_is_separator(previous))) {
            webkit_context_menu_remove(menu, item);
            continue;
        }
        previous = item;
    }
    if (previous && webkit_context_menu_item_is_separator(previous))
        webkit_context_menu_remove(menu, previous);
    // FALSE lets WebKit go on to show the edited menu.
    return FALSE;
}

void save_as(WebKitWebView* web_view, char const* url)
{
    g_autoptr(WebKitDownload) download = webkit_web_view_download_uri(web_view, url);
    ask_where_to_save(download);
}

}
