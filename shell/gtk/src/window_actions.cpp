/*
 * Ties one table of shortcuts to GTK actions, to the accelerators and to the shortcuts window.
 * add_window_actions gives a window record its action group and signal handlers; the callbacks
 * then get that record back as their user data, so it must stay at one address while they can run.
 * A key press first goes to the web view and is noted in a small ring; when an equal event comes
 * back, the accelerators get it. What the actions may do follows the back-forward list and the
 * stored full-screen state, which update_window_actions copies into their enabled flags.
 */
#include "window_actions.h"

#include <algorithm>
#include <string>

#include <weburl/url.h>

#include "backend.h"
#include "native_window.h"
#include "page_context_menu.h"

namespace shell {

namespace {

// Rows with the same group must stay next to each other, because show_shortcuts starts a new
// heading whenever the group changes. The part of a "win." name after the dot has to match a name
// in entries; the "app." rows have no entry there. Unused accelerators come last, as the first
// null ends the list given to GTK.
constexpr WindowShortcut shortcuts[] = {
    { "win.reload", { "F5", "<Control>r", nullptr }, "Reload the page", "Page" },
    { "win.reload-bypass-cache", { "<Shift>F5", "<Control><Shift>r", nullptr }, "Reload, fetching everything again",
        "Page" },
    { "win.back", { "<Alt>Left", nullptr, nullptr }, "Go back", "Page" },
    { "win.forward", { "<Alt>Right", nullptr, nullptr }, "Go forward", "Page" },
    { "win.print", { "<Control>p", nullptr, nullptr }, "Print the page", "Page" },
    { "win.find", { "<Control>f", nullptr, nullptr }, "Find in the page", "Find" },
    { "win.find-next", { "<Control>g", "F3", nullptr }, "Next match", "Find" },
    { "win.find-previous", { "<Control><Shift>g", "<Shift>F3", nullptr }, "Previous match", "Find" },
    { "win.fullscreen", { "F11", nullptr, nullptr }, "Full screen on and off", "Window" },
    { "win.leave-fullscreen", { "Escape", nullptr, nullptr }, "Leave full screen", "Window" },
    // The question mark is a shifted key on most layouts, and GTK matches the Shift too.
    { "win.show-help-overlay", { "<Control>question", "<Control><Shift>question", nullptr }, "Keyboard shortcuts",
        "Window" },
    { "app.close-window", { "<Control>w", nullptr, nullptr }, "Close the window", "Window" },
    { "app.quit", { "<Control>q", nullptr, nullptr }, "Quit", "Window" },
};

// The cast is unchecked: data must be the record that add_window_actions registered.
GtkNativeWindow& record_of(gpointer data) { return *static_cast<GtkNativeWindow*>(data); }

// Reads the bits stored in the record and does not ask GTK, so a full-screen request shows here
// only once those bits have been updated.
bool full_screen(GtkNativeWindow const& record) { return (record.gdk_state & GDK_WINDOW_STATE_FULLSCREEN) != 0; }

std::string_view local_scheme(GtkNativeWindow const& record)
{
    return record.backend->core().context().config.names.local_scheme;
}

// Looks one entry back only. With a remote page current and a local page before it, WebKit can go
// back but this still answers false. Both the Back action and its enabled state use it, so the two
// apply the same rule.
bool may_go_back(GtkNativeWindow const& record)
{
    auto* web_view = record.web_view;
    if (!webkit_web_view_can_go_back(web_view))
        return false;
    auto* item = webkit_back_forward_list_get_back_item(webkit_web_view_get_back_forward_list(web_view));
    char const* current = webkit_web_view_get_uri(web_view);
    char const* previous = item ? webkit_back_forward_list_item_get_uri(item) : nullptr;
    // A null current URI becomes an empty text because a string_view cannot be built from a null
    // pointer; without a previous URI the answer is false.
    return previous && !back_leaves_for_local_page(current ? current : "", previous, local_scheme(record));
}

// In the error view, a reload is the view's next try.
void reload_page(GtkNativeWindow& record, bool bypass_cache)
{
    if (record.load_error && record.load_error->shown())
        record.load_error->try_again();
    else if (bypass_cache)
        webkit_web_view_reload_bypass_cache(record.web_view);
    else
        webkit_web_view_reload(record.web_view);
}

void reload(GSimpleAction*, GVariant*, gpointer data) { reload_page(record_of(data), false); }

void reload_bypass_cache(GSimpleAction*, GVariant*, gpointer data) { reload_page(record_of(data), true); }

void back(GSimpleAction*, GVariant*, gpointer data)
{
    auto& record = record_of(data);
    // Asked again here because the action's enabled flag is only as fresh as the last
    // update_window_actions.
    if (may_go_back(record))
        webkit_web_view_go_back(record.web_view);
}

void forward(GSimpleAction*, GVariant*, gpointer data)
{
    auto& record = record_of(data);
    if (webkit_web_view_can_go_forward(record.web_view))
        webkit_web_view_go_forward(record.web_view);
}

// The print dialog runs its own loop until it closes, so it starts once the
// key that asked for it has been handled.
void print(GSimpleAction*, GVariant*, gpointer data)
{
    auto& record = record_of(data);
    // A non-zero id means a dialog is already queued, so a second request before it starts is
    // dropped.
    if (record.print_source)
        return;
    // The queued callback holds a bare pointer to the record. If the record goes away first, the
    // source has to be removed by this id.
    record.print_source = g_idle_add_full(
        G_PRIORITY_DEFAULT,
        +[](gpointer data) -> gboolean {
            auto& record = record_of(data);
            // Cleared before the dialog's nested loop starts: the source ends with this call, and
            // an id left behind would block later prints. The record is not touched again once the
            // dialog returns.
            record.print_source = 0;
            g_autoptr(WebKitPrintOperation) operation = webkit_print_operation_new(record.web_view);
            webkit_print_operation_run_dialog(operation, record.gtk_window);
            return G_SOURCE_REMOVE;
        },
        data, nullptr);
}

void save_link_as(GSimpleAction*, GVariant* url, gpointer data)
{
    // The "s" in the action's entry makes the parameter a string, which the variant owns.
    save_as(record_of(data).web_view, g_variant_get_string(url, nullptr));
}

void find(GSimpleAction*, GVariant*, gpointer data)
{
    auto& record = record_of(data);
    if (record.find_bar)
        record.find_bar->open();
}

void find_next(GSimpleAction*, GVariant*, gpointer data)
{
    auto& record = record_of(data);
    if (record.find_bar)
        record.find_bar->find_next();
}

void find_previous(GSimpleAction*, GVariant*, gpointer data)
{
    auto& record = record_of(data);
    if (record.find_bar)
        record.find_bar->find_previous();
}

void toggle_fullscreen(GSimpleAction*, GVariant*, gpointer data)
{
    auto& record = record_of(data);
    if (full_screen(record))
        gtk_window_unfullscreen(record.gtk_window);
    else
        gtk_window_fullscreen(record.gtk_window);
}

void leave_fullscreen(GSimpleAction*, GVariant*, gpointer data)
{
    auto& record = record_of(data);
    if (full_screen(record))
        gtk_window_unfullscreen(record.gtk_window);
}

// The shortcuts window, from the same table as the accelerators.
void show_shortcuts(GSimpleAction*, GVariant*, gpointer data)
{
    auto& record = record_of(data);
    // A new window is built on each call and no pointer is kept; GTK owns it as a toplevel and
    // destroys it with its parent.
    auto* window = GTK_WIDGET(g_object_new(GTK_TYPE_SHORTCUTS_WINDOW, "title", "Keyboard Shortcuts", "modal", TRUE,
        "transient-for", record.gtk_window, "destroy-with-parent", TRUE, nullptr));
    auto* section =
        GTK_WIDGET(g_object_new(GTK_TYPE_SHORTCUTS_SECTION, "section-name", "window", "visible", TRUE, nullptr));
    GtkWidget* group = nullptr;
    std::string group_title;
    for (auto const& shortcut : shortcuts) {
        // Compares with the previous row only, so the table gives three groups: Page, Find and
        // Window.
        if (!group || group_title != shortcut.group) {
            group_title = shortcut.group;
            group =
                GTK_WIDGET(g_object_new(GTK_TYPE_SHORTCUTS_GROUP, "title", shortcut.group, "visible", TRUE, nullptr));
            gtk_container_add(GTK_CONTAINER(section), group);
        }
        // Alternatives are joined with a space, the form GtkShortcutsShortcut reads: the reload
        // row gives "F5 <Control>r".
        std::string accelerators;
        for (auto const* accelerator : shortcut.accelerators) {
            // The shifted question mark is the same key to the reader.
            if (accelerator && std::string_view(accelerator) != "<Control><Shift>question")
                accelerators += (accelerators.empty() ? "" : " ") + std::string(accelerator);
        }
        auto* item = GTK_WIDGET(g_object_new(GTK_TYPE_SHORTCUTS_SHORTCUT, "accelerator", accelerators.c_str(), "title",
            shortcut.title, "visible", TRUE, nullptr));
        gtk_container_add(GTK_CONTAINER(group), item);
    }
    gtk_container_add(GTK_CONTAINER(window), section);
    gtk_widget_show(window);
}

// Names carry no "win." here; that prefix comes from inserting the group into the window. Only
// save-as takes a parameter, a string, and it has no row in the shortcut table.
GActionEntry const entries[] = {
    { "reload", reload, nullptr, nullptr, nullptr, {} },
    { "reload-bypass-cache", reload_bypass_cache, nullptr, nullptr, nullptr, {} },
    { "back", back, nullptr, nullptr, nullptr, {} },
    { "forward", forward, nullptr, nullptr, nullptr, {} },
    { "print", print, nullptr, nullptr, nullptr, {} },
    { "find", find, nullptr, nullptr, nullptr, {} },
    { "find-next", find_next, nullptr, nullptr, nullptr, {} },
    { "find-previous", find_previous, nullptr, nullptr, nullptr, {} },
    { "fullscreen", toggle_fullscreen, nullptr, nullptr, nullptr, {} },
    { "leave-fullscreen", leave_fullscreen, nullptr, nullptr, nullptr, {} },
    { "show-help-overlay", show_shortcuts, nullptr, nullptr, nullptr, {} },
    { "save-as", save_link_as, "s", nullptr, nullptr, {} },
};

void set_enabled(GtkNativeWindow& record, char const* name, bool enabled)
{
    auto* action = g_action_map_lookup_action(G_ACTION_MAP(record.actions.get()), name);
    if (action)
        g_simple_action_set_enabled(G_SIMPLE_ACTION(action), enabled);
}

// Alt+Left and Alt+Right go to the window first: WebKit reports them as
// handled whenever the page could move a caret or scroll, whether or not it
// did, so a page would never hand them back; browsers keep them for history.
bool window_takes_first(GdkEventKey const& event)
{
    // The mask drops lock keys and mouse buttons, so Alt+Left still matches with Num Lock on,
    // while Alt+Shift+Left leaves two modifiers and does not.
    auto modifiers = event.state & gtk_accelerator_get_default_mod_mask();
    bool arrow = event.keyval == GDK_KEY_Left || event.keyval == GDK_KEY_Right || event.keyval == GDK_KEY_KP_Left
        || event.keyval == GDK_KEY_KP_Right;
    return arrow && modifiers == GDK_MOD1_MASK;
}

// Keys go to the page first. WebKit answers a key asynchronously and hands a
// key the page left unhandled back to GTK as a new event for the window, with
// the web view told to let that one through; only then may an accelerator
// have it.
gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer data)
{
    auto& record = record_of(data);
    auto* web_view = GTK_WIDGET(record.web_view);
    // A match means this is the second pass of a key the page has already seen. Without this check
    // it would be sent to the page again and no accelerator would get its turn.
    if (record.keys_sent_to_page.take_back(*event)) {
        if (!gtk_window_activate_key(record.gtk_window, event))
            return FALSE;  // the window's own handling, down to the web view, which lets it through
        // The web view still expects this key back; its passing through
        // clears that, so that the page gets the next key.
        gtk_widget_event(web_view, reinterpret_cast<GdkEvent*>(event));
        return TRUE;
    }
    if (gtk_window_get_focus(record.gtk_window) != web_view || window_takes_first(*event))
        return FALSE;  // the find bar, the error view's button: GTK's own order
    // Noted before dispatch, so that the entry exists by the time the web view can hand the key
    // back.
    record.keys_sent_to_page.sent(*event);
    if (gtk_widget_event(web_view, reinterpret_cast<GdkEvent*>(event)))
        return TRUE;
    // The web view declined at once, so GTK carries on with this same event. The entry is
    // withdrawn, as it no longer stands for a key in the page's hands.
    record.keys_sent_to_page.take_back(*event);
    return FALSE;
}

// The mouse's back and forward buttons.
gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data)
{
    // GDK sends extra double and triple press events on top of the plain ones; skipping them makes
    // each press count once.
    if (event->type != GDK_BUTTON_PRESS || (event->button != 8 && event->button != 9))
        return FALSE;
    auto& record = record_of(data);
    // Going through the group respects the enabled flag: with Back disabled, button 8 does
    // nothing, yet the press is still consumed.
    g_action_group_activate_action(
        G_ACTION_GROUP(record.actions.get()), event->button == 8 ? "back" : "forward", nullptr);
    return TRUE;
}

}

std::span<WindowShortcut const> window_shortcuts() { return shortcuts; }

void set_window_accelerators(GtkApplication* application)
{
    for (auto const& shortcut : shortcuts) {
        // One slot more than a row has accelerators, so the list ends in null even when all three
        // are used.
        char const* accelerators[4] = {};
        std::copy(shortcut.accelerators.begin(), shortcut.accelerators.end(), accelerators);
        gtk_application_set_accels_for_action(application, shortcut.action, accelerators);
    }
}

bool back_leaves_for_local_page(std::string_view current, std::string_view previous, std::string_view scheme)
{
    // A text that does not parse counts as not local.
    auto is_local = [scheme](std::string_view url) {
        auto parsed = weburl::parse(url);
        return parsed && parsed->scheme == scheme;
    };
    // From local to local and from remote to remote are allowed; only remote to local gives true.
    return is_local(previous) && !is_local(current);
}

void update_window_actions(GtkNativeWindow& record)
{
    // The group does not exist until add_window_actions has run, so an earlier call does nothing.
    if (!record.actions)
        return;
    set_enabled(record, "back", may_go_back(record));
    set_enabled(record, "forward", webkit_web_view_can_go_forward(record.web_view));
    // While disabled, the action does not claim Escape, which stays free for other uses outside
    // full screen.
    set_enabled(record, "leave-fullscreen", full_screen(record));
}

void add_window_actions(GtkNativeWindow& record)
{
    // The group must exist before the handlers are connected and the first update is made, since
    // both use it.
    record.actions = GObjectPtr<GSimpleActionGroup>(g_simple_action_group_new());
    g_action_map_add_action_entries(G_ACTION_MAP(record.actions.get()), entries, G_N_ELEMENTS(entries), &record);
    gtk_widget_insert_action_group(GTK_WIDGET(record.gtk_window), "win", G_ACTION_GROUP(record.actions.get()));
    g_signal_connect(record.gtk_window, "key-press-event", G_CALLBACK(on_key_press), &record);
    g_signal_connect(record.web_view, "button-press-event", G_CALLBACK(on_button_press), &record);
    g_signal_connect_swapped(webkit_web_view_get_back_forward_list(record.web_view), "changed",
        G_CALLBACK(+[](GtkNativeWindow* record) { update_window_actions(*record); }), &record);
    // New actions start enabled, and the list may not change for a while, so the flags are set
    // once here.
    update_window_actions(record);
}

void KeysSentToPage::sent(GdkEventKey const& event)
{
    // The ring holds 32 keys: after slot 31 the next one goes to slot 0 and overwrites what is
    // there. A key lost that way would be taken for a fresh one on its return.
    keys_[next_] = { event.time, event.keyval, event.hardware_keycode, event.state };
    next_ = (next_ + 1) % kept;
}

bool KeysSentToPage::take_back(GdkEventKey const& event)
{
    for (auto& key : keys_) {
        // The time tells repeated presses of one key apart. The last test keeps an empty slot from
        // matching an event whose fields are all zero.
        if (key.time == event.time && key.keyval == event.keyval && key.keycode == event.hardware_keycode
            && key.state == event.state && (key.time || key.keyval)) {
            // Emptying the slot makes each entry match once; next_ stays where it is, so gaps are
            // simply filled as the ring comes round.
            key = {};
            return true;
        }
    }
    return false;
}

}
