// A tray icon as a StatusNotifierItem: an object on the session bus that
// status-area hosts (Plasma, waybar, XFCE, GNOME's AppIndicator extension) find
// through the org.kde.StatusNotifierWatcher and draw.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gio/gio.h>

#include <base/result.h>
#include <shell/image.h>
#include <shell/internal/gobject_ptr.h>

namespace shell {

// What the item shows.
struct StatusNotifierItemLook {
    std::string id;               // the application's identifier
    std::string title;            // the product name
    Image const& icon;            // drawn as it is, by hosts that draw no themed icon
    std::string icon_name;        // a themed icon; empty: none
    std::string icon_theme_path;  // where hosts look for it besides their themes
    std::string menu_path;        // empty: no menu
    bool item_is_menu = false;
    std::string tooltip;  // empty: none
    bool active = true;   // false: Status "Passive", which hosts may keep out of sight
};

// What the host's requests do. They run on the thread that created the item.
struct StatusNotifierItemActions {
    std::function<void()> activate;  // the release of a left click
    // The host's proof that the user asked for the next reveal.
    std::function<void(std::string token)> activation_token;
};

// The longest side of the pixmap the item sends; a larger image is scaled
// down to it, its sides in the same proportion.
inline constexpr std::uint32_t max_pixmap_side = 256;

// The pixels as the item sends them: ARGB32 in network byte order, row by row.
std::vector<std::uint8_t> argb32_pixels(Image const&);

// Owns its bus name, the exported object and the watch on the watcher; each is
// given back on destruction.
class StatusNotifierItem {
public:
    // Owns a name of the form "org.kde.StatusNotifierItem-<pid>-<n>", exports the
    // item at "/StatusNotifierItem" and registers with every watcher that appears.
    // A missing watcher is no failure: the item waits for one.
    static base::Result<std::unique_ptr<StatusNotifierItem>> create(
        GDBusConnection*, StatusNotifierItemLook const&, StatusNotifierItemActions);
    ~StatusNotifierItem();
    StatusNotifierItem(StatusNotifierItem const&) = delete;
    StatusNotifierItem& operator=(StatusNotifierItem const&) = delete;

    std::string const& bus_name() const { return bus_name_; }
    // Shows a changed look, telling hosts what to read again.
    void update(StatusNotifierItemLook const&);

private:
    StatusNotifierItem() = default;
    static void on_method_call(GDBusConnection*, gchar const* sender, gchar const* path, gchar const* interface,
        gchar const* method, GVariant* parameters, GDBusMethodInvocation*, gpointer item);
    static GVariant* on_get_property(GDBusConnection*, gchar const* sender, gchar const* path, gchar const* interface,
        gchar const* property, GError**, gpointer item);
    static void on_watcher_appeared(GDBusConnection*, gchar const* name, gchar const* owner, gpointer item);

    GObjectPtr<GDBusConnection> connection_;
    std::string bus_name_;
    bool owns_name_ = false;
    guint registration_ = 0;
    guint watch_ = 0;

    std::string id_;
    std::string title_;
    std::string icon_name_;
    std::string icon_theme_path_;
    std::string menu_path_;
    bool item_is_menu_ = false;
    std::string tooltip_;
    bool active_ = true;
    UniqueRef<GVariant, g_variant_unref> pixmap_;  // a(iiay)
    StatusNotifierItemActions actions_;
};

}
