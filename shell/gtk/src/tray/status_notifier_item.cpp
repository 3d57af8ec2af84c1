/*
 * Puts one tray icon on the session bus as an object that answers property reads and method calls
 * from status-area hosts. Creation copies the look into fields, claims a bus name, exports the
 * object and then watches for a watcher, which is told the bus name each time one appears. Hosts
 * then read the fields through the property callback, while their requests run the stored actions.
 * An update rewrites fields first and then emits signals, so a host that reads in response gets
 * the new values. The callbacks hold a plain pointer to the item, so destruction has to withdraw
 * the watch and the object.
 */
#include "status_notifier_item.h"

#include <memory>

#include <unistd.h>

#include "../pixbuf.h"

namespace shell {

namespace {

// Parsed on each creation, and GDBus checks incoming calls against it. Every property listed here
// needs a branch in on_get_property that returns exactly the declared type. No method has an "out"
// argument, which is why on_method_call can answer each of them with an empty reply.
constexpr char const* interface_xml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Activate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="SecondaryActivate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Scroll">
      <arg name="delta" type="i" direction="in"/>
      <arg name="orientation" type="s" direction="in"/>
    </method>
    <method name="ProvideXdgActivationToken">
      <arg name="token" type="s" direction="in"/>
    </method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus">
      <arg name="status" type="s"/>
    </signal>
  </interface>
</node>)xml";

// The same for every item, and GDBus refuses to export an interface twice at one path of a
// connection, so two items alive together need separate connections.
constexpr char const* item_path = "/StatusNotifierItem";
constexpr char const* watcher_name = "org.kde.StatusNotifierWatcher";
constexpr char const* watcher_path = "/StatusNotifierWatcher";

// The reply of RequestName when the caller now owns the name.
constexpr guint32 primary_owner = 1;
// Makes the bus refuse at once when the name is held elsewhere, instead of queueing the caller for
// it.
constexpr guint32 do_not_queue = 4;

// The element type is passed because an array without children has nothing to infer it from. The
// result is floating: whoever receives it takes it over.
GVariant* empty_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

// Calls a method of the bus itself without waiting for its answer.
void tell_bus(GDBusConnection* connection, char const* method, GVariant* parameters)
{
    // With no callback, a failed call goes unnoticed. A floating `parameters` is consumed here.
    g_dbus_connection_call(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
        parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

// The icon as the item's pixmaps: none for an empty image. The item keeps
// them in ARGB, a copy of its own: a large image is scaled down first, as
// status areas draw icons of a few dozen pixels.
GVariant* pixmaps_of(Image const& image)
{
    // A 1024 by 512 image goes out as 256 by 128, which is 131072 bytes of pixels.
    auto icon = scaled_to_fit(image, max_pixmap_side);
    if (icon.rgba().empty())
        return empty_pixmaps();
    auto argb = argb32_pixels(icon);
    GVariantBuilder pixmaps;
    g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
    // The "@ay" slot takes the byte array as a ready-made variant. That variant copies the bytes,
    // so `argb` may go when the function returns.
    g_variant_builder_add(&pixmaps, "(ii@ay)", static_cast<gint32>(icon.width()), static_cast<gint32>(icon.height()),
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1));
    return g_variant_builder_end(&pixmaps);
}

}

// Moves alpha from the end of each pixel to its front: the bytes 10, 20, 30, 255 become 255, 10,
// 20, 30. Working byte by byte gives the same order on any machine. The loop bound adds to `pixel`
// rather than subtracting from the size, which would wrap around for an empty image.
std::vector<std::uint8_t> argb32_pixels(Image const& icon)
{
    auto rgba = icon.rgba();
    std::vector<std::uint8_t> argb(rgba.size());
    for (std::size_t pixel = 0; pixel + 3 < rgba.size(); pixel += 4) {
        argb[pixel] = rgba[pixel + 3];
        argb[pixel + 1] = rgba[pixel];
        argb[pixel + 2] = rgba[pixel + 1];
        argb[pixel + 3] = rgba[pixel + 2];
    }
    return argb;
}

// Blocks until the bus has answered the request for the name. After the item is allocated, an
// early return destroys it, and the destructor gives back just the steps that had succeeded.
base::Result<std::unique_ptr<StatusNotifierItem>> StatusNotifierItem::create(
    GDBusConnection* connection, StatusNotifierItemLook const& look, StatusNotifierItemActions actions)
{
    if (look.icon.width() > G_MAXINT32 || look.icon.height() > G_MAXINT32)
        return base::fail("the tray icon's image is too large");
    // D-Bus carries only UTF-8 text.
    for (auto const* text : { &look.icon_name, &look.icon_theme_path })
        if (!g_utf8_validate(text->data(), static_cast<gssize>(text->size()), nullptr))
            return base::fail("the tray icon's name and theme folder must be UTF-8 text");
    // Shared by the calls below, which need it null on entry; each failure returns before the next
    // use.
    g_autoptr(GError) error = nullptr;
    g_autoptr(GDBusNodeInfo) node = g_dbus_node_info_new_for_xml(interface_xml, &error);
    if (!node)
        return base::fail(std::string("cannot describe the tray icon's interface: ") + error->message);

    std::unique_ptr<StatusNotifierItem> item(new StatusNotifierItem());
    item->connection_ = GObjectPtr<GDBusConnection>(G_DBUS_CONNECTION(g_object_ref(connection)));
    item->id_ = look.id;
    item->title_ = look.title;
    item->icon_name_ = look.icon_name;
    item->icon_theme_path_ = look.icon_theme_path;
    item->menu_path_ = look.menu_path;
    item->item_is_menu_ = look.item_is_menu;
    item->tooltip_ = look.tooltip;
    item->active_ = look.active;
    item->actions_ = std::move(actions);
    // Sinking turns the floating variant into a reference the item owns. Built once here, it
    // serves every later read of IconPixmap without converting the pixels again.
    item->pixmap_.reset(g_variant_ref_sink(pixmaps_of(look.icon)));

    // A name of its own, unique in the session, under which hosts find the item.
    static unsigned next_item = 0;  // main thread only
    // In process 4321 the first item is "org.kde.StatusNotifierItem-4321-1". The counter also
    // advances when creation fails later, so a number is not used twice in a process.
    item->bus_name_ = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++next_item);
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
        "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", item->bus_name_.c_str(), do_not_queue),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (!reply)
        return base::fail(std::string("cannot own the tray icon's name on the session bus: ") + error->message);
    guint32 answer = 0;
    g_variant_get(reply, "(u)", &answer);
    // A refusal arrives as an ordinary reply, not as an error, so the number has to be checked
    // too.
    if (answer != primary_owner)
        return base::fail("cannot own the tray icon's name on the session bus: " + item->bus_name_ + " is taken");
    // Set only now, so that the destructor does not release a name the item never got.
    item->owns_name_ = true;

    // There is no setter because every property is read-only.
    static GDBusInterfaceVTable const vtable { on_method_call, on_get_property, nullptr, {} };
    // The raw pointer stays valid when the unique_ptr moves to the caller, since the item itself
    // does not move. GDBus keeps its own reference to the interface description, so `node` can be
    // freed on return.
    item->registration_ = g_dbus_connection_register_object(
        connection, item_path, node->interfaces[0], &vtable, item.get(), nullptr, &error);
    if (!item->registration_)
        return base::fail(std::string("cannot put the tray icon on the session bus: ") + error->message);

    // Called at once when a watcher runs, and again for each new one: a panel
    // that starts, or restarts, after the application still gets the icon.
    item->watch_ = g_bus_watch_name_on_connection(
        connection, watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE, on_watcher_appeared, nullptr, item.get(), nullptr);
    return item;
}

// Title and icon are announced on every call, tooltip and status only when they differ from the
// stored value.
void StatusNotifierItem::update(StatusNotifierItemLook const& look)
{
    // The null destination broadcasts the signal to all listeners instead of one host.
    auto signal = [&](char const* name, GVariant* parameters = nullptr) {
        g_dbus_connection_emit_signal(
            connection_.get(), nullptr, item_path, "org.kde.StatusNotifierItem", name, parameters, nullptr);
    };
    // Returns before any field changes, so the item keeps its former look whole.
    if (look.icon.width() > G_MAXINT32 || look.icon.height() > G_MAXINT32)
        return;
    title_ = look.title;
    menu_path_ = look.menu_path;
    item_is_menu_ = look.item_is_menu;
    signal("NewTitle");
    // Drops only the item's reference to the old pixmaps; a reply still being sent holds its own.
    pixmap_.reset(g_variant_ref_sink(pixmaps_of(look.icon)));
    signal("NewIcon");
    if (tooltip_ != look.tooltip) {
        tooltip_ = look.tooltip;
        signal("NewToolTip");
    }
    if (active_ != look.active) {
        active_ = look.active;
        // Carries the new value itself, in the same words as the Status property; the other
        // signals only tell hosts to read again.
        signal("NewStatus", g_variant_new("(s)", active_ ? "Active" : "Passive"));
    }
}

// Undoes creation in reverse order. A zero id or false flag marks a step that was not reached, so
// this also works for an item whose creation failed halfway.
StatusNotifierItem::~StatusNotifierItem()
{
    // Neither the watch nor the object calls back once given up.
    if (watch_)
        g_bus_unwatch_name(watch_);
    if (registration_)
        g_dbus_connection_unregister_object(connection_.get(), registration_);
    // Watchers drop the item when its name goes.
    if (owns_name_)
        tell_bus(connection_.get(), "ReleaseName", g_variant_new("(s)", bus_name_.c_str()));
}

// Addresses `owner`, the unique name of the watcher that has just appeared, so the registration
// reaches that very process even if the well-known name changes hands meanwhile.
void StatusNotifierItem::on_watcher_appeared(
    GDBusConnection* connection, gchar const*, gchar const* owner, gpointer data)
{
    auto& item = *static_cast<StatusNotifierItem*>(data);
    // The watcher answers nothing that matters to the item.
    g_dbus_connection_call(connection, owner, watcher_path, watcher_name, "RegisterStatusNotifierItem",
        g_variant_new("(s)", item.bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

// Each invocation must be answered exactly once, so every branch ends in one reply. An action runs
// to its end before the host gets its answer.
void StatusNotifierItem::on_method_call(GDBusConnection*, gchar const*, gchar const*, gchar const*,
    gchar const* method_name, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data)
{
    // GDBus has already refused calls whose arguments do not match the interface.
    auto& item = *static_cast<StatusNotifierItem*>(data);
    std::string_view method = method_name;
    // Each answer tells the host that its request has been handled.
    if (method == "Activate") {
        // Either action may be left empty, and calling an empty std::function would throw.
        if (item.actions_.activate)
            item.actions_.activate();
        g_dbus_method_invocation_return_value(invocation, nullptr);
    } else if (method == "ProvideXdgActivationToken") {
        // "&s" borrows the text from `parameters` without copying; the action gets a std::string
        // of its own, which it may keep.
        gchar const* token;
        g_variant_get(parameters, "(&s)", &token);
        if (item.actions_.activation_token)
            item.actions_.activation_token(token);
        g_dbus_method_invocation_return_value(invocation, nullptr);
    } else {
        // ContextMenu: the host shows the menu itself. SecondaryActivate and
        // Scroll mean nothing to this item.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
}

// GDBus takes over the returned variant. Freshly made ones are floating and can be handed over as
// they are.
GVariant* StatusNotifierItem::on_get_property(GDBusConnection*, gchar const*, gchar const*, gchar const*,
    gchar const* property_name, GError** error, gpointer data)
{
    auto const& item = *static_cast<StatusNotifierItem*>(data);
    std::string_view property = property_name;
    if (property == "Category")
        return g_variant_new_string("ApplicationStatus");
    if (property == "Id")
        return g_variant_new_string(item.id_.c_str());
    if (property == "Title")
        return g_variant_new_string(item.title_.c_str());
    if (property == "Status")
        return g_variant_new_string(item.active_ ? "Active" : "Passive");
    if (property == "WindowId")
        return g_variant_new_int32(0);
    // The stored variant is not floating, so an extra reference is given away; without it, a read
    // would use up the item's own.
    if (property == "IconPixmap")
        return g_variant_ref(item.pixmap_.get());
    // Hosts that find the named icon draw it instead of the pixmap.
    if (property == "IconName")
        return g_variant_new_string(item.icon_name_.c_str());
    if (property == "IconThemePath")
        return g_variant_new_string(item.icon_theme_path_.c_str());
    if (property == "OverlayIconName" || property == "AttentionIconName" || property == "AttentionMovieName")
        return g_variant_new_string("");
    if (property == "OverlayIconPixmap" || property == "AttentionIconPixmap")
        return empty_pixmaps();
    // The tooltip text travels in the third field, the title; the icon name, pixmaps and longer
    // description stay empty.
    if (property == "ToolTip")
        return g_variant_new("(s@a(iiay)ss)", "", empty_pixmaps(), item.tooltip_.c_str(), "");
    if (property == "ItemIsMenu")
        return g_variant_new_boolean(item.item_is_menu_);
    // An object path cannot be an empty string, so "/" is sent when there is no menu; "/MenuBar"
    // would go out unchanged.
    if (property == "Menu")
        return g_variant_new_object_path(item.menu_path_.empty() ? "/" : item.menu_path_.c_str());
    // GDBus requires the error to be set whenever null is returned.
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property_name);
    return nullptr;
}

}
