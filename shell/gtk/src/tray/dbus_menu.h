// A menu exported over the com.canonical.dbusmenu protocol, which
// status-area hosts read to draw a tray icon's menu themselves.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gio/gio.h>

#include <base/result.h>
#include <shell/internal/gobject_ptr.h>
#include <shell/menu.h>

namespace shell {

// Exported at its path on the connection from creation until destruction.
// Items get the ids 1..n in menu order, submenus' items right after their
// submenu; the root is 0. Calls arrive on the thread that created it.
class DbusMenu {
public:
    // `on_clicked` gets the identifier of an enabled normal item the user chose.
    static base::Result<std::unique_ptr<DbusMenu>> create(
        GDBusConnection*, std::string path, Menu menu, std::function<void(std::string const& id)> on_clicked);
    ~DbusMenu();
    DbusMenu(DbusMenu const&) = delete;
    DbusMenu& operator=(DbusMenu const&) = delete;

    std::string const& path() const { return path_; }
    // Shows another menu: hosts are told that the layout changed.
    void set_menu(Menu menu);

    // An item and the ids of its children, in the order ids are given.
    struct Node {
        MenuItem const* item = nullptr;  // null for the root
        std::vector<gint32> children;
    };

private:
    DbusMenu() = default;
    static void on_method_call(GDBusConnection*, gchar const* sender, gchar const* path, gchar const* interface,
        gchar const* method, GVariant* parameters, GDBusMethodInvocation*, gpointer menu);
    static GVariant* on_get_property(GDBusConnection*, gchar const* sender, gchar const* path, gchar const* interface,
        gchar const* property, GError**, gpointer menu);
    // Answers one event; false for an unknown id.
    bool handle_event(gint32 id, std::string_view event);

    GObjectPtr<GDBusConnection> connection_;
    std::string path_;
    Menu menu_;
    std::vector<Node> nodes_;  // by id
    guint32 revision_ = 1;
    std::function<void(std::string const&)> on_clicked_;
    guint registration_ = 0;
};

}
