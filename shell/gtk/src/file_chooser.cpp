// choose_files: asks the file-chooser portal first and falls back to GTK's
// dialog when no portal with a FileChooser answers on the session bus.
#include "file_chooser.h"

#include <memory>
#include <utility>

#include <gdk/gdkx.h>
#include <gio/gio.h>

#include <shell/diagnostics.h>
#include <shell/internal/gobject_ptr.h>

namespace shell {

namespace {

// The portal's bus name, used alike to look up its owner, to watch for its exit and to call it;
// request_path_for builds on the path below, so both have to match what the portal itself uses.
constexpr char portal_name[] = "org.freedesktop.portal.Desktop";
constexpr char portal_path[] = "/org/freedesktop/portal/desktop";
constexpr char file_chooser_interface[] = "org.freedesktop.portal.FileChooser";
constexpr char request_interface[] = "org.freedesktop.portal.Request";

// --- GTK's own dialog ---

struct GtkChoice {
    // Holds the reference that gtk_file_chooser_native_new returns. No parent widget owns a native
    // dialog, so without this reference nothing would keep it alive until its response.
    GObjectPtr<GtkFileChooserNative> dialog;
    FileChoiceDone done;
};

// Takes back the GtkChoice that choose_with_gtk released to the signal, so it is deleted on every
// way out, and the dialog's reference goes with it.
void on_gtk_response(GtkNativeDialog* dialog, gint response, gpointer data)
{
    std::unique_ptr<GtkChoice> choice(static_cast<GtkChoice*>(data));
    // The handler's data is deleted when this function returns, so the handler must be gone before
    // a second response could reach it.
    g_signal_handlers_disconnect_by_data(dialog, data);
    if (response != GTK_RESPONSE_ACCEPT) {
        choice->done(std::nullopt);
        return;
    }
    std::vector<std::filesystem::path> paths;
    GSList* files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(dialog));
    for (GSList* file = files; file; file = file->next) {
        // A file without a local path gives null and is left out. If that leaves no path at all,
        // the caller gets nothing, the same as for a cancel.
        if (g_autofree char* path = g_file_get_path(G_FILE(file->data)))
            paths.emplace_back(path);
    }
    // The list and each file in it belong to the caller of gtk_file_chooser_get_files, so both are
    // freed here.
    g_slist_free_full(files, g_object_unref);
    choice->done(paths.empty() ? std::nullopt : std::optional(std::move(paths)));
}

// Copies what it needs from the request into the dialog and returns at once; only `done` has to
// live on, inside the GtkChoice.
void choose_with_gtk(FileChoice const& request, FileChoiceDone done)
{
    bool save = request.mode == FileChoice::Mode::Save;
    auto* dialog = gtk_file_chooser_native_new(request.title.c_str(), request.parent,
        save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    // Saving names exactly one file, so `multiple` counts only when opening.
    gtk_file_chooser_set_select_multiple(chooser, request.multiple && !save);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    if (save) {
        // GTK 3 accepts the name of an existing file without a question unless this is set.
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        if (!request.suggested_name.empty())
            gtk_file_chooser_set_current_name(chooser, request.suggested_name.c_str());
    }
    if (request.folder)
        gtk_file_chooser_set_current_folder(chooser, request.folder->c_str());
    for (auto const& wanted : request.filters) {
        auto* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, wanted.name.c_str());
        for (auto const& type : wanted.media_types)
            gtk_file_filter_add_mime_type(filter, type.c_str());
        for (auto const& pattern : wanted.patterns)
            gtk_file_filter_add_pattern(filter, pattern.c_str());
        // The chooser takes the floating reference.
        gtk_file_chooser_add_filter(chooser, filter);
    }
    auto* choice = new GtkChoice { GObjectPtr<GtkFileChooserNative>(dialog), std::move(done) };
    g_signal_connect(dialog, "response", G_CALLBACK(on_gtk_response), choice);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// --- The portal ---

// One question to the portal, from finding it on the bus to its Response.
struct PortalChoice {
    FileChoice request;
    FileChoiceDone done;
    // Kept here because both ending the subscription and finding this process's own bus name need
    // the same connection.
    GObjectPtr<GDBusConnection> bus;
    std::string portal_owner;  // the portal's unique name: only its signals count
    // First the path predicted from the token, later the one the portal returned if that differs;
    // on_portal_call compares the two.
    std::string request_path;
    // For this id and the next, 0 means there is none; GLib never gives out 0 for either.
    guint response_subscription = 0;
    guint owner_watch = 0;
    // Set by stop() alone. The pending call cannot be taken back, so on_portal_call looks here to
    // see whether its answer still matters.
    bool finished = false;

    ~PortalChoice()
    {
        if (response_subscription)
            g_dbus_connection_signal_unsubscribe(bus.get(), response_subscription);
        if (owner_watch)
            g_bus_unwatch_name(owner_watch);
    }
};

// Who holds the last reference ends the question: the pending D-Bus call, the
// subscription and the name watch each keep one.
using PortalChoiceRef = std::shared_ptr<PortalChoice>;

// Ends the question once: the subscription and the watch let their references go.
bool stop(PortalChoice& choice)
{
    // Response, the portal's exit and a failed call can each try to end the question; the first
    // sets the flag and the others get false, which is what keeps `done` from running twice.
    if (std::exchange(choice.finished, true))
        return false;
    // The choice holds this id while the subscription holds a reference to the choice, a cycle
    // that would keep both alive for good if it were not broken here. The id is zeroed as it is
    // used, so the destructor does not unsubscribe again.
    if (choice.response_subscription)
        g_dbus_connection_signal_unsubscribe(choice.bus.get(), std::exchange(choice.response_subscription, 0));
    if (choice.owner_watch)
        g_bus_unwatch_name(std::exchange(choice.owner_watch, 0));
    return true;
}

void finish(PortalChoiceRef const& choice, std::optional<std::vector<std::filesystem::path>> paths)
{
    if (!stop(*choice))
        return;
    // Moved out first, so that whatever the callback captured is released when this function ends,
    // even if a pending call still holds the choice.
    auto done = std::move(choice->done);
    done(std::move(paths));
}

// Goes through stop() too, so a question that has already been answered never opens a second
// dialog.
void fall_back_to_gtk(PortalChoiceRef const& choice)
{
    if (stop(*choice))
        choose_with_gtk(choice->request, std::move(choice->done));
}

void on_response(
    GDBusConnection*, char const*, char const*, char const*, char const*, GVariant* parameters, gpointer data)
{
    // A copy, not a reference: finish() ends the subscription that owns `data`, and the choice has
    // to outlive that.
    auto choice = *static_cast<PortalChoiceRef*>(data);
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) {
        finish(choice, std::nullopt);
        return;
    }
    // Starts as a failure. Only 0 carries a choice; a cancel and every other ending reach the
    // caller as nothing.
    guint32 response = 2;
    g_autoptr(GVariant) results = nullptr;
    g_variant_get(parameters, "(u@a{sv})", &response, &results);
    if (response != 0) {
        finish(choice, std::nullopt);
        return;
    }
    std::vector<std::filesystem::path> paths;
    // Only the array is ours to free; the strings in it point into `results`, which lives until
    // the function returns.
    g_autofree char const** uris = nullptr;
    if (g_variant_lookup(results, "uris", "^a&s", &uris)) {
        for (auto const** uri = uris; *uri; ++uri) {
            if (g_autofree char* path = g_filename_from_uri(*uri, nullptr, nullptr))
                paths.emplace_back(path);
        }
    }
    // Holds the answer to what was asked for, so a caller that wanted one file never gets two.
    if (!choice->request.multiple && paths.size() > 1)
        paths.resize(1);
    finish(choice, paths.empty() ? std::nullopt : std::optional(std::move(paths)));
}

// GLib's callbacks carry one plain pointer, so each holder gets a shared_ptr of its own on the
// heap, and this deletes it when GLib is done with it.
void free_choice_ref(gpointer data) { delete static_cast<PortalChoiceRef*>(data); }

// Listens for Response on one request path, from the portal's unique name only, and replaces an
// earlier subscription. portal_owner must be set before this is called.
void subscribe_to_response(PortalChoiceRef const& choice, std::string const& path)
{
    if (choice->response_subscription)
        g_dbus_connection_signal_unsubscribe(choice->bus.get(), choice->response_subscription);
    choice->request_path = path;
    choice->response_subscription = g_dbus_connection_signal_subscribe(choice->bus.get(), choice->portal_owner.c_str(),
        request_interface, "Response", path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_response,
        new PortalChoiceRef(choice), free_choice_ref);
}

// The token the request object's path ends in, which lets the Response be
// subscribed to before the call (a reply may come after the signal).
std::string new_handle_token()
{
    // The counter keeps tokens apart within this process. Letters, digits and underscores are all
    // that an object path element may hold, so the token uses nothing else.
    static unsigned counter = 0;
    return "shell_choice_" + std::to_string(++counter) + "_" + std::to_string(g_random_int());
}

// Predicts the request object's path: for the bus name ":1.42" and token T it drops the colon,
// turns the dot into an underscore and gives "/org/freedesktop/portal/desktop/request/1_42/T".
std::string request_path_for(GDBusConnection* bus, std::string const& token)
{
    std::string sender = g_dbus_connection_get_unique_name(bus);
    if (!sender.empty() && sender.front() == ':')
        sender.erase(0, 1);
    for (auto& character : sender)
        if (character == '.')
            character = '_';
    return std::string(portal_path) + "/request/" + sender + "/" + token;
}

// Returns a floating reference, which the "@a{sv}" in ask_portal's call takes over.
GVariant* portal_options(FileChoice const& request, std::string const& token)
{
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&options, "{sv}", "modal", g_variant_new_boolean(TRUE));
    bool save = request.mode == FileChoice::Mode::Save;
    if (!save)
        g_variant_builder_add(&options, "{sv}", "multiple", g_variant_new_boolean(request.multiple));
    if (!request.filters.empty()) {
        g_variant_builder_add(&options, "{sv}", "filters", portal_filters(request.filters));
        // The portal expects the current filter to be one of the offered list, so it is built from
        // the same first entry.
        g_variant_builder_add(&options, "{sv}", "current_filter", portal_filter(request.filters.front()));
    }
    if (request.folder) {
        // A byte string rather than text, since a path on Linux need not be valid UTF-8.
        g_variant_builder_add(&options, "{sv}", "current_folder", g_variant_new_bytestring(request.folder->c_str()));
    }
    if (save && !request.suggested_name.empty())
        g_variant_builder_add(&options, "{sv}", "current_name", g_variant_new_string(request.suggested_name.c_str()));
    return g_variant_builder_end(&options);
}

void on_portal_call(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<PortalChoiceRef> owned(static_cast<PortalChoiceRef*>(data));
    auto choice = *owned;
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    // The Response or the portal's exit may come before this reply. The question is over then, and
    // a late error must not bring up GTK's dialog.
    if (choice->finished)
        return;
    if (!reply) {
        // A portal without a file chooser, or one that refused: GTK's dialog instead.
        write_diagnostic_line(
            "[shell] the file-chooser portal did not answer (", error->message, "); showing GTK's dialog");
        fall_back_to_gtk(choice);
        return;
    }
    char const* handle = nullptr;
    // `handle` points into `reply`; subscribe_to_response gets a string copied from it.
    g_variant_get(reply, "(&o)", &handle);
    // Portals older than the handle token choose the path themselves.
    if (handle && choice->request_path != handle)
        subscribe_to_response(choice, handle);
}

void on_portal_vanished(GDBusConnection*, char const*, gpointer data)
{
    // The portal went away with the dialog: as if the user had cancelled.
    finish(*static_cast<PortalChoiceRef*>(data), std::nullopt);
}

// Subscription and watch come before the call, so neither a quick Response nor the portal's exit
// is missed.
void ask_portal(PortalChoiceRef const& choice)
{
    auto token = new_handle_token();
    subscribe_to_response(choice, request_path_for(choice->bus.get(), token));
    choice->owner_watch = g_bus_watch_name_on_connection(choice->bus.get(), portal_name, G_BUS_NAME_WATCHER_FLAGS_NONE,
        nullptr, on_portal_vanished, new PortalChoiceRef(choice), free_choice_ref);
    bool save = choice->request.mode == FileChoice::Mode::Save;
    auto parent = portal_parent_handle(choice->request.parent);
    g_dbus_connection_call(choice->bus.get(), portal_name, portal_path, file_chooser_interface,
        save ? "SaveFile" : "OpenFile",
        g_variant_new(
            "(ss@a{sv})", parent.c_str(), choice->request.title.c_str(), portal_options(choice->request, token)),
        G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, on_portal_call,
        new PortalChoiceRef(choice));
}

// Without an error or an empty name there would be an owner to ask; a lookup that fails in any way
// means GTK's dialog.
void on_name_owner(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<PortalChoiceRef> owned(static_cast<PortalChoiceRef*>(data));
    auto choice = *owned;
    g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
    char const* owner = nullptr;
    if (reply)
        g_variant_get(reply, "(&s)", &owner);
    if (!owner || !*owner) {
        fall_back_to_gtk(choice);
        return;
    }
    // Stored before ask_portal, whose subscription filters signals by this name.
    choice->portal_owner = owner;
    ask_portal(choice);
}

}

// Runs as a chain of callbacks: on_name_owner, ask_portal, on_portal_call, then on_response with
// the answer. Without a session bus it goes straight to GTK's dialog.
void choose_files(FileChoice request, FileChoiceDone done)
{
    GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!bus) {
        choose_with_gtk(request, std::move(done));
        return;
    }
    auto choice = std::make_shared<PortalChoice>();
    choice->request = std::move(request);
    choice->done = std::move(done);
    choice->bus = std::move(bus);
    // Only a portal that is running counts: one the bus would start on demand
    // may not exist on this desktop at all.
    g_dbus_connection_call(choice->bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetNameOwner", g_variant_new("(s)", portal_name), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        on_name_owner, new PortalChoiceRef(choice));
}

std::vector<FileFilter> filters_for_media_types(std::vector<std::string> const& media_types)
{
    if (media_types.empty())
        return {};
    FileFilter accepted;
    for (auto const& type : media_types) {
        g_autofree char* description = g_content_type_get_description(type.c_str());
        std::string name = description && type.find('*') == std::string::npos ? description : type;
        accepted.name += (accepted.name.empty() ? "" : ", ") + name;
        accepted.media_types.push_back(type);
    }
    return { std::move(accepted), FileFilter { .name = "All files", .media_types = {}, .patterns = { "*" } } };
}

// A filter "Text" with pattern "*.txt" and type "text/plain" becomes ('Text', [(0, '*.txt'), (1,
// 'text/plain')]).
GVariant* portal_filter(FileFilter const& filter)
{
    GVariantBuilder entries;
    g_variant_builder_init(&entries, G_VARIANT_TYPE("a(us)"));
    for (auto const& pattern : filter.patterns)
        g_variant_builder_add(&entries, "(us)", 0u, pattern.c_str());
    for (auto const& type : filter.media_types)
        g_variant_builder_add(&entries, "(us)", 1u, type.c_str());
    return g_variant_new("(s@a(us))", filter.name.c_str(), g_variant_builder_end(&entries));
}

GVariant* portal_filters(std::vector<FileFilter> const& filters)
{
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa(us))"));
    for (auto const& filter : filters)
        g_variant_builder_add_value(&list, portal_filter(filter));
    return g_variant_builder_end(&list);
}

std::string portal_parent_handle(GtkWindow* window)
{
    // A window that is not realized yet has no GdkWindow, and so gives the empty handle as well.
    auto* gdk_window = window ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr;
    if (!gdk_window || !GDK_IS_X11_WINDOW(gdk_window))
        return {};
    // The id is written in hex without a prefix: window 0x3a00007 gives "x11:3a00007".
    g_autofree char* handle =
        g_strdup_printf("x11:%lx", static_cast<unsigned long>(gdk_x11_window_get_xid(gdk_window)));
    return handle;
}

}
