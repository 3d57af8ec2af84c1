#include <cmath>
#include <string_view>
#include <utility>

#include <gdk/gdkx.h>

#include <shell/local_scheme/local_scheme.h>
#include <weburl/url.h>

#include "backend.h"
#include "bridge_host.h"
#include "crash_recovery.h"
#include "downloads.h"
#include "native_window.h"
#include "page_context_menu.h"
#include "page_files.h"
#include "page_menus.h"
#include "pixbuf.h"
#include "web_content_policy.h"
#include "web_notifications.h"

namespace shell {

GtkNativeWindow::~GtkNativeWindow()
{
    if (pending_load_source)
        g_source_remove(pending_load_source);
    if (print_source)
        g_source_remove(print_source);
    drop_page_menus(*this);
    if (web_view && backend && backend->file_handoff())
        backend->file_handoff()->withdraw(web_view);
    drop_page_notifications(*this);
    // Before the widgets they stand on.
    permission_prompt.reset();
    load_error.reset();
    find_bar.reset();
    if (web_view) {
        g_signal_handlers_disconnect_by_data(web_view, this);
        g_signal_handlers_disconnect_by_data(webkit_web_view_get_back_forward_list(web_view), this);
    }
    if (gtk_window) {
        g_signal_handlers_disconnect_by_data(gtk_window, this);
        gtk_widget_destroy(GTK_WIDGET(gtk_window));
    }
}

static GtkNativeWindow& native(WindowRecord& window) { return static_cast<GtkNativeWindow&>(*window.native); }

static int scale_of(GtkNativeWindow const& native)
{
    return gtk_widget_get_scale_factor(GTK_WIDGET(native.gtk_window));
}

// Signal handlers. Each finds the window through the native record; the window
// may be gone by then (a handler can close it), so they stop after the core call.

static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data)
{
    auto& native = *static_cast<GtkNativeWindow*>(data);
    if (auto window = native.window.lock())
        native.backend->core().close_requested(window);
    // The core destroys the window itself when nobody kept it open.
    return TRUE;
}

static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer data)
{
    auto& native = *static_cast<GtkNativeWindow*>(data);
    auto window = native.window.lock();
    if (!window)
        return FALSE;
    int scale = scale_of(native);
    int x = 0, y = 0, width = 0, height = 0;
    gtk_window_get_position(native.gtk_window, &x, &y);
    gtk_window_get_size(native.gtk_window, &width, &height);
    PhysicalPosition position { x * scale, y * scale };
    PhysicalSize size { static_cast<std::uint32_t>(width * scale), static_cast<std::uint32_t>(height * scale) };
    auto& core = native.backend->core();
    if (position != native.last_position) {
        native.last_position = position;
        core.window_event(window, WindowEvent { .kind = WindowEvent::Kind::Moved, .position = position, .size = {} });
    }
    // A Moved handler may have closed the window, and with it this record.
    if (!window->destroyed && size != native.last_size) {
        native.last_size = size;
        core.window_event(window, WindowEvent { .kind = WindowEvent::Kind::Resized, .position = {}, .size = size });
    }
    return FALSE;
}

static gboolean on_focus_change(GtkWidget*, GdkEventFocus* focus, gpointer data)
{
    auto& native = *static_cast<GtkNativeWindow*>(data);
    native.focused = focus->in;
    if (auto window = native.window.lock())
        native.backend->core().window_event(window,
            WindowEvent { .kind = WindowEvent::Kind::Focused, .position = {}, .size = {}, .focused = focus->in != 0 });
    return FALSE;
}

static gboolean on_window_state(GtkWidget*, GdkEventWindowState* state, gpointer data)
{
    auto& native = *static_cast<GtkNativeWindow*>(data);
    native.gdk_state = state->new_window_state;
    update_window_actions(native);
    return FALSE;
}

static void on_scale_factor(GObject*, GParamSpec*, gpointer data)
{
    auto& native = *static_cast<GtkNativeWindow*>(data);
    int scale = scale_of(native);
    if (scale == native.last_scale)
        return;
    native.last_scale = scale;
    if (auto window = native.window.lock()) {
        native.backend->core().window_event(window,
            WindowEvent { .kind = WindowEvent::Kind::ScaleFactorChanged,
                .position = {},
                .size = {},
                .scale_factor = static_cast<double>(scale) });
    }
}

static gboolean on_decide_policy(
    WebKitWebView* web_view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data)
{
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    auto& native = *static_cast<GtkNativeWindow*>(data);
    auto window = native.window.lock();
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    char const* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // Top-level and frame navigations alike; new-window requests too (no second
    // web view is ever opened for them).
    if (!window || !uri || !native.backend->core().navigation_allowed(window, uri)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    note_navigation_for_downloads(web_view, action);
    webkit_policy_decision_use(decision);
    return TRUE;
}

// The failure that a committed main-frame page stands for, if any
// (classify_commit).
static std::optional<LoadFailure> failure_behind_commit(WebKitWebView* web_view)
{
    char const* uri = webkit_web_view_get_uri(web_view);
    if (!uri)
        return std::nullopt;
    auto parsed = weburl::parse(uri);
    if (!parsed)
        return std::nullopt;
    bool has_certificate = webkit_web_view_get_tls_info(web_view, nullptr, nullptr);
    auto* resource = webkit_web_view_get_main_resource(web_view);
    auto* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
    unsigned status = response ? webkit_uri_response_get_status_code(response) : 0;
    return classify_commit(parsed->scheme, has_certificate, status);
}

static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data)
{
    if (event != WEBKIT_LOAD_COMMITTED)
        return;
    auto& native = *static_cast<GtkNativeWindow*>(data);
    native.backend->enable_spell_checking_once();
    // The first page has its document now; later pages must not get these scripts.
    auto* manager = webkit_web_view_get_user_content_manager(native.web_view);
    for (auto const& script : native.first_document_scripts)
        webkit_user_content_manager_remove_script(manager, script.get());
    native.first_document_scripts.clear();
    forget_navigations_for_downloads(native.web_view);
    // Files handed to the page that went are not served to the next one.
    if (auto* handoff = native.backend->file_handoff())
        handoff->withdraw(native.web_view);
    // The web view is back in place of the error view; what the page before
    // still waited for, it will not get. A commit that stands for a failed
    // load shows the error view instead.
    if (native.load_error) {
        if (auto failure = failure_behind_commit(native.web_view))
            native.load_error->show(webkit_web_view_get_uri(native.web_view), *failure);
        else
            native.load_error->page_committed();
    }
    if (native.permission_prompt)
        native.permission_prompt->page_changed();
    update_window_actions(native);
    if (auto window = native.window.lock())
        native.backend->core().page_committed(*window);
}

// A service page that cannot load gets the window's error view, not WebKit's
// page of plain text. The local scheme's pages never fail that way.
static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data)
{
    auto& native = *static_cast<GtkNativeWindow*>(data);
    auto failure = classify_load_error(error);
    if (!failure || !native.load_error || !uri)
        return FALSE;
    auto parsed = weburl::parse(uri);
    if (parsed && parsed->scheme == native.backend->core().context().config.names.local_scheme)
        return FALSE;
    native.load_error->show(uri, *failure);
    return TRUE;
}

// Drops and pastes of files for the pages the application's configuration
// names, reported to the core for the page's listeners.
void GtkBackend::attach_page_files(GtkNativeWindow& native)
{
    auto host = std::make_shared<PageFileHost>();
    auto* core = core_;
    std::weak_ptr<WindowRecord> window = native.window;
    host->takes_files = [core, window](std::string_view url) {
        auto record = window.lock();
        return record && !record->destroyed && core->page_takes_files(*record, url);
    };
    host->dragged = [core, window](FileDrag const& drag) {
        if (auto record = window.lock())
            core->files_dragged(record, drag);
    };
    host->handoff = file_handoff_.get();
    attach_file_drops(native.web_view, host);
    attach_pasted_files(native.web_view, host);
}

static GObjectPtr<WebKitUserContentManager> make_content_manager(AppCore const& core)
{
    GObjectPtr<WebKitUserContentManager> manager(webkit_user_content_manager_new());
    for (auto const& source : core.page_api_scripts()) {
        // The top frame only: frames of other sites get no handle on host commands.
        g_autoptr(WebKitUserScript) script = webkit_user_script_new(source.c_str(),
            WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(manager.get(), script);
    }
    return manager;
}

// Turns on one of WebKit's named features; a WebKit that does not know the
// name is left as it is.
static void enable_feature(WebKitSettings* settings, std::string_view identifier)
{
    g_autoptr(WebKitFeatureList) features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        auto* feature = webkit_feature_list_get(features, i);
        if (webkit_feature_get_identifier(feature) == identifier)
            webkit_settings_set_feature_enabled(settings, feature, TRUE);
    }
}

static GObjectPtr<WebKitSettings> make_settings(WindowConfig const& config, WebKitMemorySettings const& memory)
{
    GObjectPtr<WebKitSettings> settings(webkit_settings_new());
    webkit_settings_set_enable_javascript(settings.get(), config.javascript_enabled);
    // Software rendering keeps GPU buffers and a GL context out of the web process.
    if (memory.software_rendering)
        webkit_settings_set_hardware_acceleration_policy(settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_developer_extras(settings.get(), developer_tools_built);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings.get(), FALSE);
    if (memory.hidden_page_timer_throttling)
        enable_feature(settings.get(), "HiddenPageDOMTimerThrottlingAutoIncreases");
    restrict_web_view_settings(settings.get());
    if (memory.mock_capture_devices)
        webkit_settings_set_enable_mock_capture_devices(settings.get(), TRUE);
    return settings;
}

static void apply_icon(GtkWindow* window, std::optional<Image> const& icon)
{
    auto pixbuf = icon ? shared_pixbuf(*icon) : GObjectPtr<GdkPixbuf>();
    if (!pixbuf)
        return;
    gtk_window_set_icon(window, pixbuf.get());
}

static void apply_size_limits(GtkWindow* window, WindowConfig const& config)
{
    GdkGeometry geometry {};
    int hints = 0;
    if (config.min_width || config.min_height) {
        geometry.min_width = static_cast<int>(std::lround(config.min_width.value_or(0)));
        geometry.min_height = static_cast<int>(std::lround(config.min_height.value_or(0)));
        hints |= GDK_HINT_MIN_SIZE;
    }
    if (config.max_width || config.max_height) {
        geometry.max_width = config.max_width ? static_cast<int>(std::lround(*config.max_width)) : G_MAXSHORT;
        geometry.max_height = config.max_height ? static_cast<int>(std::lround(*config.max_height)) : G_MAXSHORT;
        hints |= GDK_HINT_MAX_SIZE;
    }
    if (hints)
        gtk_window_set_geometry_hints(window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
}

base::Result<> GtkBackend::create_window(std::shared_ptr<WindowRecord> const& window)
{
    auto const& config = window->config;
    auto record = std::make_unique<GtkNativeWindow>();
    record->backend = this;
    record->window = window;

    // The web view first, with its page on the way: the web process starts,
    // through bubblewrap, while the window around it is built.
    auto* data = record.get();
    auto content = make_content_manager(*core_);
    auto settings = make_settings(config, memory_);
    record->web_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_.get(),
        "user-content-manager", content.get(), "settings", settings.get(), nullptr));
    g_signal_connect(record->web_view, "decide-policy", G_CALLBACK(on_decide_policy), data);
    g_signal_connect(record->web_view, "load-changed", G_CALLBACK(on_load_changed), data);
    g_signal_connect(record->web_view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), data);
    g_signal_connect(record->web_view, "permission-request", G_CALLBACK(decide_permission_request), data);
    g_signal_connect(record->web_view, "query-permission-state", G_CALLBACK(on_query_permission_state), data);
    g_signal_connect(record->web_view, "show-notification", G_CALLBACK(on_show_notification), data);
    g_signal_connect(record->web_view, "load-failed", G_CALLBACK(on_load_failed), data);
    g_signal_connect(record->web_view, "context-menu", G_CALLBACK(adjust_context_menu), data);
    attach_bridge(*record);
    attach_file_chooser(*record);
    if (config.drag_drop_enabled && file_handoff_)
        attach_page_files(*record);
    webkit_web_view_load_uri(record->web_view, core_->window_url(config).c_str());

    auto* gtk_window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    record->gtk_window = gtk_window;
    // The window system draws the frame and its title bar; a title bar the page
    // can draw under has no counterpart in this backend.
    gtk_window_set_title(gtk_window, config.title.c_str());
    gtk_window_set_default_size(
        gtk_window, static_cast<int>(std::lround(config.width)), static_cast<int>(std::lround(config.height)));
    apply_size_limits(gtk_window, config);
    gtk_window_set_resizable(gtk_window, config.resizable);
    gtk_window_set_deletable(gtk_window, config.closable);
    gtk_window_set_decorated(gtk_window, config.decorations);
    gtk_window_set_keep_above(gtk_window, config.always_on_top);
    gtk_window_set_keep_below(gtk_window, config.always_on_bottom);
    gtk_window_set_skip_taskbar_hint(gtk_window, config.skip_taskbar);
    gtk_window_set_accept_focus(gtk_window, config.focusable);
    gtk_window_set_focus_on_map(gtk_window, config.focus && config.focusable);
    if (config.visible_on_all_workspaces)
        gtk_window_stick(gtk_window);
    if (config.center)
        gtk_window_set_position(gtk_window, GTK_WIN_POS_CENTER);
    else if (config.x && config.y)
        gtk_window_move(gtk_window, static_cast<int>(std::lround(*config.x)), static_cast<int>(std::lround(*config.y)));
    if (config.maximized)
        gtk_window_maximize(gtk_window);
    if (config.fullscreen)
        gtk_window_fullscreen(gtk_window);
    apply_icon(gtk_window, core_->context().window_icon);

    // A box, so that a page's menu bar can go above the rest: the permission
    // prompt, the find bar, and the web view or the error view in its place.
    record->content_box = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
    auto* page_area = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    record->page_stack = GTK_STACK(gtk_stack_new());
    gtk_stack_set_transition_type(record->page_stack, GTK_STACK_TRANSITION_TYPE_NONE);
    gtk_stack_add_named(record->page_stack, GTK_WIDGET(record->web_view), "page");
    record->find_bar = std::make_unique<FindBar>(record->web_view);
    record->load_error = std::make_unique<LoadErrorView>(record->page_stack, record->web_view);
    if (auto answers = permission_answers_file(core_->handle()))
        record->permission_prompt = std::make_unique<PermissionPrompt>(std::move(*answers));
    if (record->permission_prompt)
        gtk_box_pack_start(GTK_BOX(page_area), record->permission_prompt->widget(), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(page_area), record->find_bar->widget(), FALSE, FALSE, 0);
    gtk_box_pack_end(GTK_BOX(page_area), GTK_WIDGET(record->page_stack), TRUE, TRUE, 0);
    gtk_box_pack_end(record->content_box, page_area, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(gtk_window), GTK_WIDGET(record->content_box));
    gtk_widget_show(GTK_WIDGET(record->page_stack));
    gtk_widget_show(page_area);
    gtk_widget_show(GTK_WIDGET(record->content_box));

    // The application's actions and their shortcuts (Ctrl+Q, Ctrl+W) reach the window.
    if (application_ && g_application_get_is_registered(G_APPLICATION(application_.get())))
        gtk_window_set_application(gtk_window, application_.get());

    g_signal_connect(gtk_window, "delete-event", G_CALLBACK(on_delete), data);
    g_signal_connect(gtk_window, "configure-event", G_CALLBACK(on_configure), data);
    g_signal_connect(gtk_window, "focus-in-event", G_CALLBACK(on_focus_change), data);
    g_signal_connect(gtk_window, "focus-out-event", G_CALLBACK(on_focus_change), data);
    g_signal_connect(gtk_window, "window-state-event", G_CALLBACK(on_window_state), data);
    g_signal_connect(gtk_window, "notify::scale-factor", G_CALLBACK(on_scale_factor), data);
    add_window_actions(*record);

    record->last_scale = scale_of(*record);
    gtk_widget_show(GTK_WIDGET(record->web_view));
    gtk_stack_set_visible_child(record->page_stack, GTK_WIDGET(record->web_view));
    window->native = std::move(record);
    // Left unmapped: the core shows it once the window-ready hooks have placed it.
    return {};
}

void GtkBackend::destroy_window(WindowRecord& window) { window.native.reset(); }

base::Result<> GtkBackend::set_visible(WindowRecord& window, bool visible)
{
    auto& record = native(window);
    auto* widget = GTK_WIDGET(record.gtk_window);
    if (visible && !gtk_widget_get_visible(widget)) {
        gtk_widget_show(widget);
        if (wayland_activation_)
            record.first_frame = FirstFrame::watch(record.gtk_window);
    } else if (!visible) {
        record.first_frame.reset();
        gtk_widget_hide(widget);
    }
    return {};
}

// Window managers only hand the focus to a window when the request carries
// proof that the user just asked for it.
base::Result<> GtkBackend::focus(WindowRecord& window)
{
    auto& record = native(window);
    auto* gtk_window = record.gtk_window;
    if (!pending_activation_token_.empty()) {
        auto token = std::exchange(pending_activation_token_, {});
        // Wayland: the token goes to the compositor once it shows the window.
        // GTK would send it at once, before a window just shown is mapped,
        // when the compositor has no window yet to give the focus to.
        if (wayland_activation_ && gtk_widget_get_visible(GTK_WIDGET(gtk_window))) {
            if (record.first_frame && !record.first_frame->done()) {
                record.first_frame->then_activate(*wayland_activation_, std::move(token));
                return {};
            }
            if (wayland_activation_->activate(gtk_window, token))
                return {};
        }
        // X11: GTK sets the token as the window's startup-notification id.
        gtk_window_set_startup_id(gtk_window, token.c_str());
        gtk_window_present(gtk_window);
        return {};
    }
    guint32 time = GDK_CURRENT_TIME;
    auto* gdk_window = gtk_widget_get_window(GTK_WIDGET(gtk_window));
    if (gdk_window && GDK_IS_X11_WINDOW(gdk_window))
        time = gdk_x11_get_server_time(gdk_window);
    gtk_window_present_with_time(gtk_window, time);
    return {};
}

base::Result<> GtkBackend::set_minimized(WindowRecord& window, bool minimized)
{
    if (minimized)
        gtk_window_iconify(native(window).gtk_window);
    else
        gtk_window_deiconify(native(window).gtk_window);
    return {};
}

base::Result<> GtkBackend::set_maximized(WindowRecord& window, bool maximized)
{
    if (maximized)
        gtk_window_maximize(native(window).gtk_window);
    else
        gtk_window_unmaximize(native(window).gtk_window);
    return {};
}

base::Result<> GtkBackend::set_fullscreen(WindowRecord& window, bool fullscreen)
{
    if (fullscreen)
        gtk_window_fullscreen(native(window).gtk_window);
    else
        gtk_window_unfullscreen(native(window).gtk_window);
    return {};
}

base::Result<> GtkBackend::set_decorations(WindowRecord& window, bool decorated)
{
    gtk_window_set_decorated(native(window).gtk_window, decorated);
    return {};
}

// Physical pixels are logical pixels times the window's scale factor.
base::Result<> GtkBackend::set_position(WindowRecord& window, PhysicalPosition position)
{
    auto& record = native(window);
    int scale = scale_of(record);
    gtk_window_move(record.gtk_window, position.x / scale, position.y / scale);
    return {};
}

base::Result<> GtkBackend::set_size(WindowRecord& window, PhysicalSize size)
{
    auto& record = native(window);
    int scale = scale_of(record);
    gtk_window_resize(record.gtk_window, std::max(1, static_cast<int>(size.width) / scale),
        std::max(1, static_cast<int>(size.height) / scale));
    return {};
}

base::Result<WindowSnapshot> GtkBackend::snapshot(WindowRecord& window)
{
    auto& record = native(window);
    auto* gtk_window = record.gtk_window;
    int scale = scale_of(record);
    int x = 0, y = 0, width = 0, height = 0;
    gtk_window_get_position(gtk_window, &x, &y);
    gtk_window_get_size(gtk_window, &width, &height);
    auto state = record.gdk_state;
    return WindowSnapshot {
        .visible = static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(gtk_window))),
        .minimized = (state & GDK_WINDOW_STATE_ICONIFIED) != 0,
        .maximized = static_cast<bool>(gtk_window_is_maximized(gtk_window)),
        .fullscreen = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0,
        .decorated = static_cast<bool>(gtk_window_get_decorated(gtk_window)),
        .resizable = static_cast<bool>(gtk_window_get_resizable(gtk_window)),
        .focused = static_cast<bool>(gtk_window_is_active(gtk_window)),
        .inner_size = { static_cast<std::uint32_t>(width * scale), static_cast<std::uint32_t>(height * scale) },
        .outer_position = { x * scale, y * scale },
        .scale_factor = static_cast<double>(scale),
    };
}

base::Result<> GtkBackend::evaluate_script(WindowRecord& window, std::string const& script)
{
    webkit_web_view_evaluate_javascript(native(window).web_view, script.data(), static_cast<gssize>(script.size()),
        nullptr, nullptr, nullptr, nullptr, nullptr);
    return {};
}

// The user-content update reaches the web process ahead of the first page's
// document: that document is created only after the page's response, which the
// event loop (busy with this call) has not yet answered for the local scheme,
// and which a network load cannot deliver before an already queued message.
void add_first_document_script(GtkNativeWindow& native, std::string const& source)
{
    UniqueRef<WebKitUserScript, webkit_user_script_unref> script(webkit_user_script_new(source.c_str(),
        WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(native.web_view), script.get());
    native.first_document_scripts.push_back(std::move(script));
}

bool GtkBackend::run_at_first_document_start(WindowRecord& window, std::string const& script)
{
    auto& record = native(window);
    add_first_document_script(record, script);
    record.first_document_sources.push_back(script);
    return true;
}

static gboolean start_pending_load(gpointer data)
{
    auto& record = *static_cast<GtkNativeWindow*>(data);
    record.pending_load_source = 0;
    if (auto href = std::exchange(record.pending_load, std::nullopt))
        webkit_web_view_load_uri(record.web_view, href->c_str());
    return G_SOURCE_REMOVE;
}

// Loads asked for in one turn of the main loop reach the web view as one, the
// newest, once that turn is over: when a load replaces one that is still
// starting (both on their way to another site's web process), WebKit can drop
// both and bring the previous page back. The replaced loads would not have
// shown anything anyway.
base::Result<> GtkBackend::load_url(WindowRecord& window, std::string const& href)
{
    auto& record = native(window);
    record.pending_load = href;
    if (!record.pending_load_source)
        record.pending_load_source = g_idle_add_full(G_PRIORITY_DEFAULT, start_pending_load, &record, nullptr);
    return {};
}

base::Result<std::string> GtkBackend::current_url(WindowRecord& window)
{
    auto const& record = native(window);
    if (record.pending_load)
        return *record.pending_load;
    char const* uri = webkit_web_view_get_uri(record.web_view);
    return std::string(uri ? uri : "");
}

}
