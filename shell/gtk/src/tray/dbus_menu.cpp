/*
 * Exports a menu on D-Bus as com.canonical.dbusmenu, for a host that draws it and sends clicks
 * back. create and set_menu flatten the tree into nodes_, where an item's id is its index and id 0
 * is the root; the nodes point into menu_, so the two must be replaced together. on_method_call
 * checks ids with known_id, answers layout and property queries from the nodes, and passes events
 * to handle_event, which runs on_clicked_. set_menu raises revision_ and emits LayoutUpdated so
 * that the host can fetch the layout again.
 */
#include "dbus_menu.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace shell {

namespace {

// GDBus checks calls against this description, so the argument types here must match the format
// strings in on_method_call. A method added here also needs a branch there, and a property one in
// on_get_property; without it callers get an unknown method or property error.
constexpr char const* interface_xml = R"xml(<node>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg name="parentId" type="i" direction="in"/>
      <arg name="recursionDepth" type="i" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="revision" type="u" direction="out"/>
      <arg name="layout" type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="properties" type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg name="id" type="i" direction="in"/>
      <arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg name="id" type="i" direction="in"/>
      <arg name="eventId" type="s" direction="in"/>
      <arg name="data" type="v" direction="in"/>
      <arg name="timestamp" type="u" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg name="events" type="a(isvu)" direction="in"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg name="id" type="i" direction="in"/>
      <arg name="needUpdate" type="b" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="updatesNeeded" type="ai" direction="out"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg name="updatedProps" type="a(ia{sv})"/>
      <arg name="removedProps" type="a(ias)"/>
    </signal>
    <signal name="LayoutUpdated">
      <arg name="revision" type="u"/>
      <arg name="parent" type="i"/>
    </signal>
    <signal name="ItemActivationRequested">
      <arg name="id" type="i"/>
      <arg name="timestamp" type="u"/>
    </signal>
  </interface>
</node>)xml";

// Hosts read an underscore as the mark of a mnemonic; a literal one is doubled.
std::string escaped_label(std::string const& label)
{
    std::string escaped;
    for (char c : label) {
        // "save_as" becomes "save__as", which a host shows with one underscore and no mnemonic.
        escaped += c;
        if (c == '_')
            escaped += '_';
    }
    return escaped;
}

// Which of the requested properties to send: all of them when none are named.
struct PropertyFilter {
    std::vector<std::string> names;
    bool wants(std::string_view name) const { return names.empty() || std::ranges::find(names, name) != names.end(); }
};

PropertyFilter property_filter(GVariant* names)
{
    PropertyFilter filter;
    GVariantIter iter;
    g_variant_iter_init(&iter, names);
    gchar const* name;
    while (g_variant_iter_next(&iter, "&s", &name))
        filter.names.emplace_back(name);
    return filter;
}

using Nodes = std::vector<DbusMenu::Node>;

// Guards the unchecked indexing in item_properties and layout. It accepts 0, as the nodes start
// with the root.
bool known_id(Nodes const& nodes, gint32 id) { return id >= 0 && static_cast<std::size_t>(id) < nodes.size(); }

// Gives ids depth first: each item, then the items of its submenu.
void number_items(Nodes& nodes, gint32 parent, std::vector<MenuItem> const& items)
{
    for (auto const& item : items) {
        // For the items Open, More (a submenu of A and B) and Quit, the ids are 1, 2, 3, 4 and 5,
        // and the root's children are 1, 2 and 5.
        auto id = static_cast<gint32>(nodes.size());
        nodes.push_back({ &item, {} });
        // Looked up by index each time, because push_back may move the nodes and would leave a
        // kept reference dangling.
        nodes[static_cast<std::size_t>(parent)].children.push_back(id);
        if (item.kind == MenuItem::Kind::Submenu)
            number_items(nodes, id, item.items);
    }
}

// Also counts items nested under one that is no submenu, which number_items skips, so the count is
// never below the number of ids given.
std::size_t count_items(std::vector<MenuItem> const& items)
{
    std::size_t count = items.size();
    for (auto const& item : items)
        count += count_items(item.items);
    return count;
}

// The a{sv} of the root (id 0) or of an item.
GVariant* item_properties(Nodes const& nodes, gint32 id, PropertyFilter const& filter)
{
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
    auto add = [&](char const* name, GVariant* value) {
        if (filter.wants(name))
            g_variant_builder_add(&builder, "{sv}", name, value);
        else {
            // A new GVariant has a floating reference that the builder would have taken; sinking
            // it lets the autoptr free the value.
            g_autoptr(GVariant) unwanted = g_variant_ref_sink(value);
        }
    };
    auto const* item = nodes[static_cast<std::size_t>(id)].item;
    // Only the root has no item; it is described as a submenu so that the host looks for children.
    if (!item) {
        add("children-display", g_variant_new_string("submenu"));
        return g_variant_builder_end(&builder);
    }
    // A separator gets no label or enabled state, so asking for its label with GetProperty is an
    // error.
    if (item->kind == MenuItem::Kind::Separator) {
        add("type", g_variant_new_string("separator"));
    } else {
        add("label", g_variant_new_string(escaped_label(item->label).c_str()));
        add("enabled", g_variant_new_boolean(item->enabled));
    }
    if (item->kind == MenuItem::Kind::Check) {
        add("toggle-type", g_variant_new_string("checkmark"));
        add("toggle-state", g_variant_new_int32(item->checked ? 1 : 0));
    }
    if (item->kind == MenuItem::Kind::Submenu)
        add("children-display", g_variant_new_string("submenu"));
    add("visible", g_variant_new_boolean(true));
    return g_variant_builder_end(&builder);
}

// The (ia{sv}av) of a node and its children down to `depth` levels (-1: all).
GVariant* layout(Nodes const& nodes, gint32 id, gint32 depth, PropertyFilter const& filter)
{
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    // Depth 1 gives the direct children, each with an empty list of its own. From -1 the count
    // goes to -2, -3 and so on without meeting 0, and the recursion ends at items without
    // children.
    if (depth != 0) {
        for (auto child : nodes[static_cast<std::size_t>(id)].children)
            g_variant_builder_add(&children, "v", layout(nodes, child, depth - 1, filter));
    }
    // g_variant_new takes over the floating properties and ends the children builder, so neither
    // is freed here.
    return g_variant_new("(i@a{sv}av)", id, item_properties(nodes, id, filter), &children);
}

void return_unknown_id(GDBusMethodInvocation* invocation, gint32 id)
{
    g_dbus_method_invocation_return_error(
        invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no menu item has the id %d", id);
}

}

base::Result<std::unique_ptr<DbusMenu>> DbusMenu::create(
    GDBusConnection* connection, std::string path, Menu menu, std::function<void(std::string const& id)> on_clicked)
{
    // The root takes id 0, so n items use ids up to n; keeping n below G_MAXINT32 lets each fit a
    // gint32.
    if (count_items(menu.items) >= static_cast<std::size_t>(G_MAXINT32))
        return base::fail("the tray menu has too many items");
    g_autoptr(GError) error = nullptr;
    g_autoptr(GDBusNodeInfo) node = g_dbus_node_info_new_for_xml(interface_xml, &error);
    if (!node)
        return base::fail(std::string("cannot describe the tray menu's interface: ") + error->message);
    std::unique_ptr<DbusMenu> exported(new DbusMenu());
    exported->connection_ = GObjectPtr<GDBusConnection>(G_DBUS_CONNECTION(g_object_ref(connection)));
    exported->path_ = std::move(path);
    exported->menu_ = std::move(menu);
    exported->nodes_ = { Node {} };
    // Numbering follows the move into menu_, since the nodes keep pointers to the items there.
    number_items(exported->nodes_, 0, exported->menu_.items);
    exported->on_clicked_ = std::move(on_clicked);
    static GDBusInterfaceVTable const vtable { on_method_call, on_get_property, nullptr, {} };
    // Registered last, when the nodes and the click handler are in place for the first call. If it
    // fails, registration_ is 0 and the destructor has nothing to unregister.
    exported->registration_ = g_dbus_connection_register_object(
        connection, exported->path_.c_str(), node->interfaces[0], &vtable, exported.get(), nullptr, &error);
    if (!exported->registration_)
        return base::fail(std::string("cannot put the tray menu on the session bus: ") + error->message);
    return exported;
}

DbusMenu::~DbusMenu()
{
    // No call reaches this object once it is unregistered.
    if (registration_)
        g_dbus_connection_unregister_object(connection_.get(), registration_);
}

void DbusMenu::set_menu(Menu menu)
{
    // A menu too large to number is dropped and the present one stays, with no signal.
    if (count_items(menu.items) >= static_cast<std::size_t>(G_MAXINT32))
        return;
    menu_ = std::move(menu);
    // The old nodes point at items of the menu just replaced, so they are rebuilt before anything
    // reads them.
    nodes_ = { Node {} };
    number_items(nodes_, 0, menu_.items);
    // Raised before the signal, which carries the new number; parent 0 tells the host that the
    // whole menu changed.
    ++revision_;
    g_dbus_connection_emit_signal(connection_.get(), nullptr, path_.c_str(), "com.canonical.dbusmenu", "LayoutUpdated",
        g_variant_new("(ui)", revision_, 0), nullptr);
}

// Returns false only for an unknown id. An event that is ignored, such as a click on a disabled
// item, still counts as handled.
bool DbusMenu::handle_event(gint32 id, std::string_view event)
{
    if (!known_id(nodes_, id))
        return false;
    // Other events ("opened", "closed", "hovered") need no answer.
    auto const* item = nodes_[static_cast<std::size_t>(id)].item;
    if (!item || event != "clicked")
        return true;
    bool choosable = item->kind != MenuItem::Kind::Separator && item->kind != MenuItem::Kind::Submenu;
    if (choosable && item->enabled && on_clicked_) {
        // The handler may replace the menu, and with it the item.
        auto chosen = item->id;
        on_clicked_(chosen);
    }
    return true;
}

// Each branch ends in exactly one reply, and the reply uses up the invocation, so an error path
// must return at once.
void DbusMenu::on_method_call(GDBusConnection*, gchar const*, gchar const*, gchar const*, gchar const* method_name,
    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data)
{
    // GDBus has already refused calls whose arguments do not match the interface.
    auto& self = *static_cast<DbusMenu*>(data);
    auto const& menu = self.nodes_;
    std::string_view method = method_name;
    if (method == "GetLayout") {
        gint32 parent;
        gint32 depth;
        g_autoptr(GVariant) names = nullptr;
        g_variant_get(parameters, "(ii@as)", &parent, &depth, &names);
        auto filter = property_filter(names);
        if (!known_id(menu, parent))
            return return_unknown_id(invocation, parent);
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(u@(ia{sv}av))", self.revision_, layout(menu, parent, depth, filter)));
    } else if (method == "GetGroupProperties") {
        g_autoptr(GVariant) ids = nullptr;
        g_autoptr(GVariant) names = nullptr;
        g_variant_get(parameters, "(@ai@as)", &ids, &names);
        auto filter = property_filter(names);
        GVariantBuilder found;
        g_variant_builder_init(&found, G_VARIANT_TYPE("a(ia{sv})"));
        gsize count = 0;
        // Points into ids without copying, so it is valid only as long as ids is held.
        auto const* id_values = static_cast<gint32 const*>(g_variant_get_fixed_array(ids, &count, sizeof(gint32)));
        // Ids that name nothing are left out.
        for (gsize i = 0; i < count; ++i) {
            if (known_id(menu, id_values[i]))
                g_variant_builder_add(&found, "(i@a{sv})", id_values[i], item_properties(menu, id_values[i], filter));
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &found));
    } else if (method == "GetProperty") {
        gint32 id;
        gchar const* name;
        g_variant_get(parameters, "(i&s)", &id, &name);
        if (!known_id(menu, id))
            return return_unknown_id(invocation, id);
        // Builds just the one property and looks it up, so a name the item lacks, such as
        // "toggle-state" on an item that is no check item, gives null and then an error.
        g_autoptr(GVariant) properties = g_variant_ref_sink(item_properties(menu, id, PropertyFilter { { name } }));
        g_autoptr(GVariant) value = g_variant_lookup_value(properties, name, nullptr);
        if (!value) {
            g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                "the menu item %d has no property \"%s\"", id, name);
            return;
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
    } else if (method == "Event") {
        gint32 id;
        gchar const* event;
        g_variant_get(parameters, "(i&svu)", &id, &event, nullptr, nullptr);
        if (!known_id(menu, id))
            return return_unknown_id(invocation, id);
        // The answer tells the host that the event has been handled.
        self.handle_event(id, event);
        g_dbus_method_invocation_return_value(invocation, nullptr);
    } else if (method == "EventGroup") {
        g_autoptr(GVariantIter) events = nullptr;
        g_variant_get(parameters, "(a(isvu))", &events);
        // Ids are sorted into known and unknown before any handler runs, because a handler may
        // replace the menu and change which ids exist. With ids up to 5, events for 2, 99 and 3
        // leave 2 and 3 to be handled and 99 in the error list.
        std::vector<std::pair<gint32, std::string>> accepted;
        GVariantBuilder errors;
        g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
        gint32 id;
        gchar const* event;
        gsize total = 0;
        while (g_variant_iter_next(events, "(i&svu)", &id, &event, nullptr, nullptr)) {
            ++total;
            if (known_id(menu, id))
                accepted.emplace_back(id, event);
            else
                g_variant_builder_add(&errors, "i", id);
        }
        // An empty group is no error and gets an empty list. On the error path nothing takes over
        // the builder, so it is cleared by hand.
        if (total > 0 && accepted.empty()) {
            g_variant_builder_clear(&errors);
            g_dbus_method_invocation_return_error(
                invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no menu item has any of the ids");
            return;
        }
        for (auto const& [accepted_id, accepted_event] : accepted)
            self.handle_event(accepted_id, accepted_event);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
    } else if (method == "AboutToShow") {
        gint32 id;
        g_variant_get(parameters, "(i)", &id);
        if (!known_id(menu, id))
            return return_unknown_id(invocation, id);
        // No update is needed before showing, since set_menu announces a new menu itself.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
    } else if (method == "AboutToShowGroup") {
        g_autoptr(GVariantIter) ids = nullptr;
        g_variant_get(parameters, "(ai)", &ids);
        GVariantBuilder errors;
        g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
        gint32 id;
        while (g_variant_iter_next(ids, "i", &id)) {
            if (!known_id(menu, id))
                g_variant_builder_add(&errors, "i", id);
        }
        // The list of menus that need an update is empty for the same reason; unknown ids go in
        // the second list.
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(@aiai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0), &errors));
    } else {
        g_dbus_method_invocation_return_error(
            invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "no method %s", method_name);
    }
}

// The four properties are constants, so the menu's own data is not used. A null return must come
// with error set, which GDBus sends to the caller.
GVariant* DbusMenu::on_get_property(
    GDBusConnection*, gchar const*, gchar const*, gchar const*, gchar const* property_name, GError** error, gpointer)
{
    std::string_view property = property_name;
    if (property == "Version")
        return g_variant_new_uint32(3);
    if (property == "TextDirection")
        return g_variant_new_string("ltr");
    if (property == "Status")
        return g_variant_new_string("normal");
    if (property == "IconThemePath")
        return g_variant_new_strv(nullptr, 0);
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property_name);
    return nullptr;
}

}
