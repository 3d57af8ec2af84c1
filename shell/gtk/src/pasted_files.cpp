// Pastes of files and images. WebKit gives a page's paste event the
// clipboard's text only; when the clipboard holds copied files or an image,
// Ctrl+V and the context menu's Paste hand them to the focused element as
// Files instead. What the clipboard holds is only known by asking its owner,
// so Ctrl+V is held back until the answer: with text only, the key goes on
// to WebKit as it came.
#include <chrono>
#include <memory>
#include <utility>

#include <shell/diagnostics.h>

#include "file_delivery.h"
#include "page_files.h"

namespace shell {

namespace {

constexpr char state_key[] = "shell-pasted-files";
constexpr char context_menu_action[] = "shell-paste";

// What the handlers remember for one web view. The view owns it from attach_pasted_files on, and
// it is deleted with the view.
struct PasteState {
    std::shared_ptr<PageFileHost> host;
    // A Ctrl+V held back while the clipboard is asked, sent on to WebKit when
    // it holds text only.
    UniqueRef<GdkEvent, gdk_event_free> held_key;
    // Set while paste_as_webkit_does sends the held key, so that on_key_press lets it through
    // instead of holding it again.
    bool resending = false;
};

PasteState* state_of(WebKitWebView* web_view)
{
    return static_cast<PasteState*>(g_object_get_data(G_OBJECT(web_view), state_key));
}

// Asked anew each time, since the view may have moved to another page; a view with no URL counts
// as one that may not have files.
bool page_takes_files(WebKitWebView* web_view, PasteState const& state)
{
    char const* url = webkit_web_view_get_uri(web_view);
    return url && state.host->takes_files(url);
}

// One paste, from the question to the clipboard to the page's answer.
struct Paste {
    // A strong reference: the view, and the PasteState kept on it, outlast the wait for the
    // clipboard.
    GObjectPtr<WebKitWebView> web_view;
    std::shared_ptr<PageFileHost> host;
    bool text = false;  // the clipboard also holds text
};

// With a held key, that event is replayed and WebKit handles it as an ordinary key press; without
// one, as after a choice from a menu, the editing command is run.
void paste_as_webkit_does(Paste const& paste)
{
    auto* web_view = paste.web_view.get();
    auto* state = state_of(web_view);
    if (state && state->held_key) {
        // The key itself, so the page also sees its keydown.
        auto key = std::move(state->held_key);
        // gtk_widget_event runs the handlers before it returns, so the flag covers just this
        // event.
        state->resending = true;
        gtk_widget_event(GTK_WIDGET(web_view), key.get());
        state->resending = false;
        return;
    }
    webkit_web_view_execute_editing_command(web_view, WEBKIT_EDITING_COMMAND_PASTE);
}

void drop_held_key(WebKitWebView* web_view)
{
    if (auto* state = state_of(web_view))
        state->held_key.reset();
}

// Where the clipboard callbacks for files and images meet. `files` may be empty because everything
// was skipped or the image could not be read; the paste then falls back to WebKit's own.
void to_page(std::unique_ptr<Paste> paste, HandedFiles files)
{
    for (auto const& line : files.skipped)
        write_diagnostic_line(line);
    if (files.files.empty()) {
        paste_as_webkit_does(*paste);
        return;
    }
    // The files take the key's place from here on. Left in the state, the key would be sent by a
    // later text paste from a menu.
    drop_held_key(paste->web_view.get());
    // The view and the handoff are read before the call below: it moves `paste` into the callback,
    // and the order in which arguments are evaluated is not fixed.
    auto* web_view = paste->web_view.get();
    auto* handoff = paste->host->handoff;
    deliver_page_file_event(web_view, *handoff,
        PageFileEvent { .kind = PageFileEvent::Kind::Paste, .x = 0, .y = 0, .files = std::move(files.files) },
        [paste = std::shared_ptr<Paste>(std::move(paste))](PageFileOutcome outcome) {
            for (auto const& failure : outcome.failures)
                write_diagnostic_line("[shell] pasted file not delivered: ", failure);
            // The focus is in a frame, or the page left the files alone: the
            // clipboard's text, if any, is pasted as before.
            if (!outcome.delivered || (!outcome.handled && paste->text))
                webkit_web_view_execute_editing_command(paste->web_view.get(), WEBKIT_EDITING_COMMAND_PASTE);
        });
}

// Takes back ownership of the Paste that on_targets released; to_page then carries it on.
void on_uri_list(GtkClipboard*, GtkSelectionData* data, gpointer user_data)
{
    std::unique_ptr<Paste> paste(static_cast<Paste*>(user_data));
    auto files = select_regular_files(local_paths_of_selection(data), paste->host->caps, "pasted");
    to_page(std::move(paste), std::move(files));
}

// A pasted image has no name of its own; browsers call it this.
HandedFiles pasted_image(GBytes* png, FileCaps const& caps)
{
    HandedFiles handed;
    auto size = g_bytes_get_size(png);
    // A size equal to the limit passes. The shift turns bytes into MiB: 67108864 >> 20 is 64.
    if (size > caps.max_bytes) {
        handed.skipped.push_back(
            "[shell] pasted image skipped: it is more than " + std::to_string(caps.max_bytes >> 20) + " MiB");
        return handed;
    }
    auto now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
    // The content is in `bytes`, which holds a reference of its own because the caller drops its
    // one on return.
    handed.files.push_back(HandedFile {
        .path = "image.png",
        .bytes = std::shared_ptr<GBytes>(g_bytes_ref(png), g_bytes_unref),
        .name = "image.png",
        .media_type = "image/png",
        .size = size,
        .modified_ms = now.count(),
    });
    return handed;
}

// Encodes the decoded image as PNG, so the page gets the same type as from on_png. A missing image
// or a failed encoding goes on as an empty set, which to_page turns into an ordinary paste.
void on_image(GtkClipboard*, GdkPixbuf* pixbuf, gpointer user_data)
{
    std::unique_ptr<Paste> paste(static_cast<Paste*>(user_data));
    gchar* buffer = nullptr;
    gsize size = 0;
    if (!pixbuf || !gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr)) {
        to_page(std::move(paste), {});
        return;
    }
    // Takes `buffer` over, so it is freed with the last reference to the bytes.
    g_autoptr(GBytes) png = g_bytes_new_take(buffer, size);
    auto files = pasted_image(png, paste->host->caps);
    to_page(std::move(paste), std::move(files));
}

// Passes the PNG bytes on without decoding them. `user_data` is claimed only once there are bytes,
// since otherwise on_image claims the same pointer, and it must be freed just once.
void on_png(GtkClipboard* clipboard, GtkSelectionData* data, gpointer user_data)
{
    gint length = 0;
    auto const* bytes = data ? gtk_selection_data_get_data_with_length(data, &length) : nullptr;
    if (!bytes || length <= 0) {
        // Not as PNG after all: GTK converts what the owner gives.
        gtk_clipboard_request_image(clipboard, on_image, user_data);
        return;
    }
    std::unique_ptr<Paste> paste(static_cast<Paste*>(user_data));
    // A copy, as the selection data is GTK's and is good only during the callback.
    g_autoptr(GBytes) png = g_bytes_new(bytes, static_cast<gsize>(length));
    auto files = pasted_image(png, paste->host->caps);
    to_page(std::move(paste), std::move(files));
}

// Atoms are interned, so equal names give the same atom and comparing the atoms is enough.
bool has_target(GdkAtom* targets, gint count, char const* name)
{
    auto wanted = gdk_atom_intern(name, FALSE);
    for (gint i = 0; i < count; ++i)
        if (targets[i] == wanted)
            return true;
    return false;
}

// Chooses one path by what the clipboard offers: files first, then an image, then WebKit's own
// paste. A clipboard with both a URI list and a PNG is thus pasted as files. On the first two
// paths release() hands the Paste to the callback, which takes it over; on the last it is freed
// here.
void on_targets(GtkClipboard* clipboard, GdkAtom* targets, gint count, gpointer user_data)
{
    std::unique_ptr<Paste> paste(static_cast<Paste*>(user_data));
    paste->text = targets && gtk_targets_include_text(targets, count);
    if (targets
        && (has_target(targets, count, "text/uri-list")
            || has_target(targets, count, "x-special/gnome-copied-files"))) {
        auto target = has_target(targets, count, "text/uri-list") ? "text/uri-list" : "x-special/gnome-copied-files";
        gtk_clipboard_request_contents(clipboard, gdk_atom_intern(target, FALSE), on_uri_list, paste.release());
        return;
    }
    if (targets && gtk_targets_include_image(targets, count, FALSE)) {
        if (has_target(targets, count, "image/png"))
            gtk_clipboard_request_contents(
                clipboard, gdk_atom_intern_static_string("image/png"), on_png, paste.release());
        else
            gtk_clipboard_request_image(clipboard, on_image, paste.release());
        return;
    }
    paste_as_webkit_does(*paste);
}

gboolean on_key_press(GtkWidget* widget, GdkEventKey* key, gpointer)
{
    auto* web_view = WEBKIT_WEB_VIEW(widget);
    auto* state = state_of(web_view);
    if (!state || state->resending)
        return FALSE;
    // The mask drops Caps Lock and Num Lock, and what is left must match exactly: Ctrl+V with Caps
    // Lock on arrives as a capital V and counts, Ctrl+Shift+V does not.
    auto modifiers = key->state & gtk_accelerator_get_default_mod_mask();
    bool ctrl_v = modifiers == GDK_CONTROL_MASK && gdk_keyval_to_lower(key->keyval) == GDK_KEY_v;
    bool shift_insert =
        modifiers == GDK_SHIFT_MASK && (key->keyval == GDK_KEY_Insert || key->keyval == GDK_KEY_KP_Insert);
    if ((!ctrl_v && !shift_insert) || !page_takes_files(web_view, *state))
        return FALSE;
    // The event is GTK's and ends with the handler, so a copy is held. A second press before the
    // answer replaces it: with text only, the first answer then sends that key, and the second
    // finds none and runs the editing command.
    state->held_key.reset(gdk_event_copy(reinterpret_cast<GdkEvent*>(key)));
    paste_into(web_view);
    // TRUE stops the event here; WebKit gets the key only if it is sent again.
    return TRUE;
}

void on_paste_action(GSimpleAction*, GVariant*, gpointer data) { paste_into(WEBKIT_WEB_VIEW(data)); }

// The context menu's Paste pastes files and images too.
gboolean on_context_menu(WebKitWebView* web_view, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer)
{
    auto* state = state_of(web_view);
    if (!state || !page_takes_files(web_view, *state))
        return FALSE;
    for (auto* item = webkit_context_menu_get_items(menu); item; item = item->next) {
        auto* entry = WEBKIT_CONTEXT_MENU_ITEM(item->data);
        if (webkit_context_menu_item_get_stock_action(entry) != WEBKIT_CONTEXT_MENU_ACTION_PASTE)
            continue;
        auto* original = webkit_context_menu_item_get_gaction(entry);
        g_autoptr(GSimpleAction) paste = g_simple_action_new(context_menu_action, nullptr);
        // Paste stays greyed out where WebKit's own entry was.
        g_simple_action_set_enabled(paste, !original || g_action_get_enabled(original));
        // Tied to the view's lifetime: should the action outlive the view, the handler is
        // disconnected and not called with a dead pointer.
        g_signal_connect_object(
            paste, "activate", G_CALLBACK(on_paste_action), web_view, static_cast<GConnectFlags>(0));
        // Read before the removal, which takes `item` out of the list.
        auto position = static_cast<guint>(g_list_position(webkit_context_menu_get_items(menu), item));
        auto* replacement = webkit_context_menu_item_new_from_gaction(G_ACTION(paste), "_Paste", nullptr);
        webkit_context_menu_remove(menu, entry);
        webkit_context_menu_insert(menu, replacement, static_cast<gint>(position));
        // The removal has freed the list node `item` points to, so the loop must not step on from
        // it.
        break;
    }
    return FALSE;
}

void free_state(gpointer data) { delete static_cast<PasteState*>(data); }

}

// Returns before the clipboard has been read when the page may have files: on_targets carries on
// with the answer and owns the Paste from then on. Otherwise WebKit's paste is run at once.
void paste_into(WebKitWebView* web_view)
{
    auto* state = state_of(web_view);
    if (!state || !page_takes_files(web_view, *state)) {
        webkit_web_view_execute_editing_command(web_view, WEBKIT_EDITING_COMMAND_PASTE);
        return;
    }
    auto* clipboard = gtk_widget_get_clipboard(GTK_WIDGET(web_view), GDK_SELECTION_CLIPBOARD);
    auto* paste = new Paste { GObjectPtr<WebKitWebView>(WEBKIT_WEB_VIEW(g_object_ref(web_view))), state->host, false };
    gtk_clipboard_request_targets(clipboard, on_targets, paste);
}

// The state is put on the view before the handlers are connected, as they do nothing without it;
// the view deletes it through free_state.
void attach_pasted_files(WebKitWebView* web_view, std::shared_ptr<PageFileHost> host)
{
    auto* state = new PasteState();
    state->host = std::move(host);
    g_object_set_data_full(G_OBJECT(web_view), state_key, state, free_state);
    g_signal_connect(web_view, "key-press-event", G_CALLBACK(on_key_press), nullptr);
    g_signal_connect(web_view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

}
