// Drops of files onto a web view. WebKit's own handling would give a page
// the files' URIs only (text/uri-list), and give them to any page, frames
// included; so a drag that carries local files is taken from WebKit as soon
// as its URIs are known, and handed to the page here.
#include <memory>
#include <tuple>
#include <utility>

#include <shell/diagnostics.h>

#include "file_delivery.h"
#include "page_files.h"

namespace shell {

namespace {

// One drag over the web view, from its first motion to the drop or the leave.
struct DragState {
    std::shared_ptr<PageFileHost> host;
    GdkDragContext* context = nullptr;  // not owned: only compared with
    enum class Kind { Unknown, Files, Other } kind = Kind::Unknown;
    bool asked = false;    // the URI list was asked for
    bool allowed = false;  // the page may have the files
    HandedFiles files;
    double x = 0, y = 0;
    // The last motion as GTK gave it, for WebKit when the drag turns out to be its own.
    gint widget_x = 0, widget_y = 0;
    guint time = 0;
    guint pending_leave = 0;  // GTK sends drag-leave before drag-drop too

    ~DragState()
    {
        if (pending_leave)
            g_source_remove(pending_leave);
    }
};

constexpr char state_key[] = "shell-file-drag";

DragState& state_of(WebKitWebView* web_view)
{
    return *static_cast<DragState*>(g_object_get_data(G_OBJECT(web_view), state_key));
}

GdkAtom uri_list_target() { return gdk_atom_intern_static_string("text/uri-list"); }

bool offers_uri_list(GdkDragContext* context)
{
    for (auto* target = gdk_drag_context_list_targets(context); target; target = target->next)
        if (GDK_POINTER_TO_ATOM(target->data) == uri_list_target())
            return true;
    return false;
}

// Widget pixels to the page's CSS pixels.
std::pair<double, double> page_point(WebKitWebView* web_view, int x, int y)
{
    double zoom = webkit_web_view_get_zoom_level(web_view);
    if (zoom <= 0)
        zoom = 1;
    return { x / zoom, y / zoom };
}

std::vector<std::string> paths_of(HandedFiles const& files)
{
    std::vector<std::string> paths;
    for (auto const& file : files.files)
        paths.push_back(display_path(file.path));
    return paths;
}

void to_page(WebKitWebView* web_view, DragState& state, PageFileEvent::Kind kind, std::vector<HandedFile> files = {})
{
    deliver_page_file_event(web_view, *state.host->handoff,
        PageFileEvent { .kind = kind,
            .x = state.x,
            .y = state.y,
            .files = kind == PageFileEvent::Kind::Drop ? std::move(files) : state.files.files },
        [](PageFileOutcome outcome) {
            for (auto const& failure : outcome.failures)
                write_diagnostic_line("[shell] dropped file not delivered: ", failure);
        });
}

void reset(DragState& state)
{
    if (state.pending_leave)
        g_source_remove(std::exchange(state.pending_leave, 0));
    state.context = nullptr;
    state.kind = DragState::Kind::Unknown;
    state.asked = false;
    state.allowed = false;
    state.files = {};
}

void start_if_new(DragState& state, GdkDragContext* context)
{
    if (state.context != context) {
        reset(state);
        state.context = context;
    }
}

gboolean finish_leave(gpointer data)
{
    auto* web_view = static_cast<WebKitWebView*>(data);
    auto& state = state_of(web_view);
    state.pending_leave = 0;
    if (state.kind == DragState::Kind::Files && state.allowed) {
        state.host->dragged(FileDrag { .kind = FileDrag::Kind::Leave, .paths = {}, .x = 0, .y = 0 });
        to_page(web_view, state, PageFileEvent::Kind::Leave);
    }
    reset(state);
    return G_SOURCE_REMOVE;
}

gboolean on_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer)
{
    auto* web_view = WEBKIT_WEB_VIEW(widget);
    auto& state = state_of(web_view);
    start_if_new(state, context);
    if (state.pending_leave)
        g_source_remove(std::exchange(state.pending_leave, 0));
    std::tie(state.x, state.y) = page_point(web_view, x, y);
    state.widget_x = x;
    state.widget_y = y;
    state.time = time;
    if (state.kind == DragState::Kind::Other || (state.kind == DragState::Kind::Unknown && !offers_uri_list(context))) {
        state.kind = DragState::Kind::Other;
        return FALSE;
    }
    if (state.kind == DragState::Kind::Unknown) {
        // Nothing is accepted until the URIs show whether they are files.
        if (!std::exchange(state.asked, true))
            gtk_drag_get_data(widget, context, uri_list_target(), time);
        gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
        return TRUE;
    }
    if (!state.allowed) {
        gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
        return TRUE;
    }
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    state.host->dragged(FileDrag { .kind = FileDrag::Kind::Over, .paths = {}, .x = state.x, .y = state.y });
    to_page(web_view, state, PageFileEvent::Kind::Over);
    return TRUE;
}

void on_data_received(
    GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint time, gpointer)
{
    auto* web_view = WEBKIT_WEB_VIEW(widget);
    auto& state = state_of(web_view);
    // Only the answer to this drag's own question; WebKit asks for its drags itself.
    if (state.context != context || state.kind != DragState::Kind::Unknown || !state.asked)
        return;
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    auto paths = local_paths_of_selection(data);
    if (paths.empty()) {
        // Links, not files: WebKit's. It has seen none of the drag's motions
        // yet, and may see no other before the drop: it gets the last one now.
        state.kind = DragState::Kind::Other;
        if (auto* webkit_motion = GTK_WIDGET_GET_CLASS(widget)->drag_motion)
            webkit_motion(widget, context, state.widget_x, state.widget_y, state.time);
        return;
    }
    state.kind = DragState::Kind::Files;
    char const* url = webkit_web_view_get_uri(web_view);
    state.allowed = url && state.host->takes_files(url);
    if (!state.allowed) {
        gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
        return;
    }
    state.files = select_regular_files(paths, state.host->caps, "dropped");
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    state.host->dragged(
        FileDrag { .kind = FileDrag::Kind::Enter, .paths = paths_of(state.files), .x = state.x, .y = state.y });
    to_page(web_view, state, PageFileEvent::Kind::Enter);
}

void on_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer)
{
    auto* web_view = WEBKIT_WEB_VIEW(widget);
    auto& state = state_of(web_view);
    if (state.context != context)
        return;
    if (state.kind == DragState::Kind::Other) {
        // WebKit's drag; a later one may come with a context at the same address.
        reset(state);
        return;
    }
    g_signal_stop_emission_by_name(widget, "drag-leave");
    // A drop may follow at once: the leave counts only when none does.
    if (!state.pending_leave)
        state.pending_leave = g_idle_add(finish_leave, web_view);
}

gboolean on_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer)
{
    auto* web_view = WEBKIT_WEB_VIEW(widget);
    auto& state = state_of(web_view);
    if (state.context != context)
        return FALSE;
    if (state.kind == DragState::Kind::Other) {
        reset(state);
        return FALSE;
    }
    if (state.pending_leave)
        g_source_remove(std::exchange(state.pending_leave, 0));
    if (state.kind != DragState::Kind::Files || !state.allowed) {
        gtk_drag_finish(context, FALSE, FALSE, time);
        reset(state);
        return TRUE;
    }
    std::tie(state.x, state.y) = page_point(web_view, x, y);
    for (auto const& line : state.files.skipped)
        write_diagnostic_line(line);
    gtk_drag_finish(context, TRUE, FALSE, time);
    auto files = std::move(state.files);
    if (files.files.empty()) {
        state.host->dragged(FileDrag { .kind = FileDrag::Kind::Leave, .paths = {}, .x = 0, .y = 0 });
        to_page(web_view, state, PageFileEvent::Kind::Leave);
    } else {
        state.host->dragged(
            FileDrag { .kind = FileDrag::Kind::Drop, .paths = paths_of(files), .x = state.x, .y = state.y });
        to_page(web_view, state, PageFileEvent::Kind::Drop, std::move(files.files));
    }
    reset(state);
    return TRUE;
}

void free_state(gpointer data) { delete static_cast<DragState*>(data); }

}

std::vector<std::filesystem::path> local_paths_of_selection(GtkSelectionData* data)
{
    gint length = 0;
    auto const* bytes = data ? gtk_selection_data_get_data_with_length(data, &length) : nullptr;
    if (!bytes || length <= 0)
        return {};
    return local_paths_of_uri_list(
        std::string_view(reinterpret_cast<char const*>(bytes), static_cast<std::size_t>(length)));
}

void attach_file_drops(WebKitWebView* web_view, std::shared_ptr<PageFileHost> host)
{
    auto* state = new DragState();
    state->host = std::move(host);
    g_object_set_data_full(G_OBJECT(web_view), state_key, state, free_state);
    // Before WebKit's own handlers, which these stop for drags of files.
    g_signal_connect(web_view, "drag-motion", G_CALLBACK(on_motion), nullptr);
    g_signal_connect(web_view, "drag-data-received", G_CALLBACK(on_data_received), nullptr);
    g_signal_connect(web_view, "drag-leave", G_CALLBACK(on_leave), nullptr);
    g_signal_connect(web_view, "drag-drop", G_CALLBACK(on_drop), nullptr);
}

}
