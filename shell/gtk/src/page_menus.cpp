// A page's menus as GTK menus: popped up over the web view, or as the
// window's menu bar, whose shortcuts work while the window has the focus.
// Each item carries its id; a choice goes to the core's page_menu_item_chosen.
#include "page_menus.h"

#include <utility>

#include <shell/accelerator.h>

#include "backend.h"
#include "page_files.h"
#include "pixbuf.h"

namespace shell {

namespace {

// Names the copy of the id that make_item stores on the widget and on_item_activate reads back.
constexpr char item_id_key[] = "shell-menu-item-id";

GtkNativeWindow& native(WindowRecord& window) { return static_cast<GtkNativeWindow&>(*window.native); }

// The window is reached through the record's weak pointer, so a choice that comes after the
// window's record has gone is dropped.
void on_item_activate(GtkMenuItem* item, gpointer data)
{
    auto& record = *static_cast<GtkNativeWindow*>(data);
    auto const* id = static_cast<char const*>(g_object_get_data(G_OBJECT(item), item_id_key));
    auto window = record.window.lock();
    if (id && window)
        record.backend->core().menu_item_chosen(window, id);
}

struct Shortcut {
    guint key = 0;
    GdkModifierType modifiers {};
};

// Empty when there is no text, when it does not parse, or when GDK knows no key of that name; the
// item is then built without a shortcut. Control with shift gives the modifiers 4 | 1 = 5.
std::optional<Shortcut> shortcut(std::optional<std::string> const& text)
{
    if (!text)
        return std::nullopt;
    auto accelerator = parse_accelerator(*text);
    if (!accelerator)
        return std::nullopt;
    Shortcut shortcut;
    shortcut.key = gdk_keyval_from_name(accelerator->keysym.c_str());
    int modifiers = 0;
    if (accelerator->control)
        modifiers |= GDK_CONTROL_MASK;
    if (accelerator->shift)
        modifiers |= GDK_SHIFT_MASK;
    if (accelerator->alt)
        modifiers |= GDK_MOD1_MASK;
    if (accelerator->super)
        modifiers |= GDK_SUPER_MASK;
    shortcut.modifiers = static_cast<GdkModifierType>(modifiers);
    // gdk_keyval_from_name answers an unknown name with GDK_KEY_VoidSymbol.
    if (shortcut.key == GDK_KEY_VoidSymbol || shortcut.key == 0)
        return std::nullopt;
    return shortcut;
}

// The menu keeps a copy the size of a menu icon; the image's own pixels are
// read in place.
GtkWidget* icon_image(Image const& icon)
{
    auto pixbuf = shared_pixbuf(icon);
    if (!pixbuf)
        return nullptr;
    int size = 16;
    gtk_icon_size_lookup(GTK_ICON_SIZE_MENU, &size, nullptr);
    // Scaling makes a new pixbuf and the image widget takes its own reference to it, so neither
    // `pixbuf` nor `scaled` is needed after the return.
    GObjectPtr<GdkPixbuf> scaled(gdk_pixbuf_scale_simple(pixbuf.get(), size, size, GDK_INTERP_BILINEAR));
    return gtk_image_new_from_pixbuf(scaled.get());
}

// Where shortcuts go: the menu bar's group, or none (a popup only shows them).
struct MenuBuild {
    GtkNativeWindow& record;
    GtkAccelGroup* shortcuts = nullptr;
};

GtkWidget* make_menu(MenuBuild const&, std::vector<MenuItem> const& items);

// The label, with the shortcut written beside it.
GtkWidget* label_widget(GtkWidget* item, MenuItem const& item_record, std::optional<Shortcut> const& keys)
{
    auto* label = gtk_accel_label_new(item_record.label.c_str());
    gtk_widget_set_halign(label, GTK_ALIGN_FILL);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(label), item);
    // Set on the label itself, since a popup's items get no accelerator from which the label could
    // read it.
    if (keys)
        gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), keys->key, keys->modifiers);
    return label;
}

// Builds one entry. For a submenu it calls make_menu, which calls back here for the items inside,
// so the widgets nest as the records do. A separator, or an entry that opens a submenu, gets
// neither id nor handler: it reports no choice.
GtkWidget* make_item(MenuBuild const& build, MenuItem const& item_record)
{
    if (item_record.kind == MenuItem::Kind::Separator)
        return gtk_separator_menu_item_new();
    GtkWidget* item = item_record.kind == MenuItem::Kind::Check ? gtk_check_menu_item_new() : gtk_menu_item_new();
    // Setting the mark emits "activate" when it changes the state, so this comes before the
    // handler is connected; otherwise building a checked item would report a choice.
    if (item_record.kind == MenuItem::Kind::Check)
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), item_record.checked);
    auto keys = shortcut(item_record.accelerator);
    auto* label = label_widget(item, item_record, keys);
    if (auto* image = item_record.icon ? icon_image(*item_record.icon) : nullptr) {
        auto* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
        gtk_box_pack_start(GTK_BOX(box), image, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
        gtk_container_add(GTK_CONTAINER(item), box);
    } else {
        gtk_container_add(GTK_CONTAINER(item), label);
    }
    gtk_widget_set_sensitive(item, item_record.enabled);
    if (item_record.kind == MenuItem::Kind::Submenu) {
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), make_menu(build, item_record.items));
        return item;
    }
    // The widget owns this copy and frees it with g_free, so `item_record` need not outlive the
    // call.
    g_object_set_data_full(G_OBJECT(item), item_id_key, g_strdup(item_record.id.c_str()), g_free);
    // `&build.record` is the address of the window's record, not of the short-lived MenuBuild. The
    // record must therefore stay until drop_page_menus has destroyed the menus.
    g_signal_connect(item, "activate", G_CALLBACK(on_item_activate), &build.record);
    if (keys && build.shortcuts)
        gtk_widget_add_accelerator(item, "activate", build.shortcuts, keys->key, keys->modifiers, GTK_ACCEL_VISIBLE);
    return item;
}

GtkWidget* make_menu(MenuBuild const& build, std::vector<MenuItem> const& items)
{
    auto* menu = gtk_menu_new();
    if (build.shortcuts)
        gtk_menu_set_accel_group(GTK_MENU(menu), build.shortcuts);
    for (auto const& item_record : items)
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), make_item(build, item_record));
    return menu;
}

// Leaves both members empty, so a second call does nothing.
void drop_menu_bar(GtkNativeWindow& record)
{
    if (record.menu_bar) {
        gtk_widget_destroy(record.menu_bar);
        record.menu_bar = nullptr;
    }
    if (record.menu_bar_shortcuts) {
        // The window holds its own reference to the group: letting go of ours alone would leave
        // the group attached to the window.
        gtk_window_remove_accel_group(record.gtk_window, record.menu_bar_shortcuts.get());
        record.menu_bar_shortcuts.reset();
    }
}

// Builds the bar from scratch each time, after taking the old one down; an empty `menu` leaves the
// window with none.
void show_menu_bar(GtkNativeWindow& record, std::optional<Menu> const& menu)
{
    drop_menu_bar(record);
    if (!menu)
        return;
    record.menu_bar_shortcuts = GObjectPtr<GtkAccelGroup>(gtk_accel_group_new());
    // The group's shortcuts take effect only through a window it has been added to.
    gtk_window_add_accel_group(record.gtk_window, record.menu_bar_shortcuts.get());
    MenuBuild build { record, record.menu_bar_shortcuts.get() };
    record.menu_bar = gtk_menu_bar_new();
    for (auto const& item_record : menu->items)
        gtk_menu_shell_append(GTK_MENU_SHELL(record.menu_bar), make_item(build, item_record));
    gtk_box_pack_start(record.content_box, record.menu_bar, FALSE, FALSE, 0);
    gtk_widget_show_all(record.menu_bar);
}

// Runs from the main loop on behalf of set_window_menu. The id is cleared first, because the
// source ends with this call: a stale id would make set_window_menu skip the next rebuild and
// drop_page_menus remove a source that no longer exists.
gboolean show_pending_menu_bar(gpointer data)
{
    auto& record = *static_cast<GtkNativeWindow*>(data);
    record.pending_menu_bar_source = 0;
    if (auto pending = std::exchange(record.pending_menu_bar, std::nullopt))
        show_menu_bar(record, *pending);
    return G_SOURCE_REMOVE;
}

// Closing a popup does not clear `record.popup`; the widget stays there until the next popup_menu
// or drop_page_menus destroys it.
void drop_popup(GtkNativeWindow& record)
{
    if (record.popup) {
        gtk_widget_destroy(record.popup);
        record.popup = nullptr;
    }
}

}

void drop_page_menus(GtkNativeWindow& record)
{
    // The idle source holds a bare pointer to the record, so it must be removed before the record
    // goes.
    if (record.pending_menu_bar_source)
        g_source_remove(record.pending_menu_bar_source);
    record.pending_menu_bar_source = 0;
    drop_popup(record);
    drop_menu_bar(record);
}

// Checks that the web view is on screen before it touches an earlier popup, so a failed call
// leaves that one as it was. Success does not mean an item was chosen: a choice arrives through
// on_item_activate.
base::Result<> GtkBackend::popup_menu(
    std::shared_ptr<WindowRecord> const& window, Menu const& menu, std::optional<MenuPosition> at)
{
    auto& record = native(*window);
    auto* surface = gtk_widget_get_window(GTK_WIDGET(record.web_view));
    if (!surface || !gtk_widget_get_mapped(GTK_WIDGET(record.web_view)))
        return base::fail("the window \"" + window->label + "\" is not on screen; a menu cannot pop up over it");
    // One popup at a time: the one before goes.
    drop_popup(record);
    record.popup = make_menu(MenuBuild { record, nullptr }, menu.items);
    gtk_menu_attach_to_widget(GTK_MENU(record.popup), GTK_WIDGET(record.web_view), nullptr);
    gtk_widget_show_all(record.popup);
    // The call comes from the page, not from an input event GTK could place
    // the menu by: the pointer's place is read from the pointer itself.
    // It also stands in for the event GTK takes the menu's grab with.
    auto* seat = gdk_display_get_default_seat(gdk_window_get_display(surface));
    auto* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    // A one-pixel rectangle in the web view's coordinates, whose top left corner the menu's own is
    // set against. An `at` of (120, 40) puts the menu there; with neither `at` nor a pointer it
    // opens at (0, 0).
    GdkRectangle point { 0, 0, 1, 1 };
    if (at) {
        point.x = static_cast<int>(at->x);
        point.y = static_cast<int>(at->y);
    } else if (pointer) {
        gdk_window_get_device_position(surface, pointer, &point.x, &point.y, nullptr);
    }
    UniqueRef<GdkEvent, gdk_event_free> trigger(gdk_event_new(GDK_BUTTON_PRESS));
    // gdk_event_free releases the event's window, so the event needs a reference of its own.
    trigger->button.window = GDK_WINDOW(g_object_ref(surface));
    trigger->button.time = gtk_get_current_event_time();
    trigger->button.x = point.x;
    trigger->button.y = point.y;
    trigger->button.button = GDK_BUTTON_SECONDARY;
    if (pointer)
        gdk_event_set_device(trigger.get(), pointer);
    gtk_menu_popup_at_rect(
        GTK_MENU(record.popup), surface, &point, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, trigger.get());
    return {};
}

// Only stores a copy of the menu and schedules one rebuild: three calls before the main loop runs
// again build the bar once, from the third menu. As the old bar is not destroyed here, a call made
// during a bar item's "activate" does not pull that item from under its own signal.
base::Result<> GtkBackend::set_window_menu(std::shared_ptr<WindowRecord> const& window, Menu const* menu)
{
    auto& record = native(*window);
    record.pending_menu_bar = menu ? std::optional(*menu) : std::nullopt;
    if (!record.pending_menu_bar_source)
        record.pending_menu_bar_source = g_idle_add_full(G_PRIORITY_DEFAULT, show_pending_menu_bar, &record, nullptr);
    return {};
}

// The cases that set a command name meet at the one call at the end. Paste returns early, as it
// may have to ask the clipboard first; an item that is no editing command fails without touching
// the page.
base::Result<> GtkBackend::run_editing_command(WindowRecord& window, PredefinedMenuItem item)
{
    char const* command = nullptr;
    switch (item) {
    case PredefinedMenuItem::Copy:
        command = WEBKIT_EDITING_COMMAND_COPY;
        break;
    case PredefinedMenuItem::Cut:
        command = WEBKIT_EDITING_COMMAND_CUT;
        break;
    case PredefinedMenuItem::Paste:
        // Files and images on the clipboard too, as Ctrl+V pastes them.
        paste_into(native(window).web_view);
        return {};
    case PredefinedMenuItem::SelectAll:
        command = WEBKIT_EDITING_COMMAND_SELECT_ALL;
        break;
    case PredefinedMenuItem::Undo:
        command = WEBKIT_EDITING_COMMAND_UNDO;
        break;
    case PredefinedMenuItem::Redo:
        command = WEBKIT_EDITING_COMMAND_REDO;
        break;
    default:
        return base::fail("not an editing command");
    }
    webkit_web_view_execute_editing_command(native(window).web_view, command);
    return {};
}

}
