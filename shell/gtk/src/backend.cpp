#include "backend.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <utility>

#include <glib-unix.h>

#include <base/ignore_status.h>
#include <shell/gtk/gtk_backend.h>
#include <weburl/url.h>

#include "application.h"
#include "native_window.h"
#include "spell_checking.h"
#include "web_context.h"
#include "web_notifications.h"
#include "webkit_switches.h"

namespace shell {

// The activation token a launcher hands a program it starts (Wayland's
// xdg-activation). Taken out of the environment before anything else reads
// it, so that programs this one starts later do not present a spent token.
// Tokens are text; anything else is no token (D-Bus carries only UTF-8).
static std::string take_launch_activation_token()
{
    char const* token = std::getenv("XDG_ACTIVATION_TOKEN");
    std::string taken = token && g_utf8_validate(token, -1, nullptr) ? token : "";
    g_unsetenv("XDG_ACTIVATION_TOKEN");
    return taken;
}

base::Result<std::unique_ptr<Backend>> make_gtk_backend(WebKitMemorySettings const& memory)
{
    auto token = take_launch_activation_token();
    // Pages drawn in software need no GL in this process.
    if (!init_gtk(memory.software_rendering)) {
        char const* display = std::getenv("DISPLAY");
        return base::fail(
            std::string("cannot open display") + (display && display[0] ? std::string(" ") + display : std::string()));
    }
    auto backend = std::make_unique<GtkBackend>(memory);
    backend->set_pending_activation_token(std::move(token));
    return backend;
}

// Set before WebKit or the task runtime has a thread that could read the environment.
static EnvironmentSwitches webkit_switches(WebKitMemorySettings const& memory)
{
    EnvironmentSwitches switches;
    if (memory.memory_warnings_instead_of_polling)
        stop_webkit_memory_polling(switches);
    // Pages drawn in software (every web view's hardware acceleration policy
    // "never"): WebKit's switch for the same choice keeps it from setting up
    // GL for compositing in this process (an EGL display on the driver, and a
    // check of GDK's GL, which is off here) that no page would use.
    if (memory.software_rendering)
        set_switch(switches, "WEBKIT_DISABLE_COMPOSITING_MODE");
    return switches;
}

GtkBackend::GtkBackend(WebKitMemorySettings const& memory)
    : memory_(memory)
    , webkit_switches_(webkit_switches(memory))
    , sandbox_probe_(memory.web_process_sandbox ? std::make_unique<SandboxProbe>() : nullptr)
    , loop_(g_main_loop_new(nullptr, FALSE))
    , wayland_activation_(WaylandActivation::bind(gdk_display_get_default()))
{
}

GtkBackend::~GtkBackend()
{
    {
        std::scoped_lock lock(wake_mutex_);
        if (wake_source_)
            g_source_remove(wake_source_);
        wake_source_ = 0;
    }
    for (auto source : signal_sources_)
        g_source_remove(source);
    if (spelling_source_)
        g_source_remove(spelling_source_);
    if (application_) {
        g_signal_handlers_disconnect_by_data(application_.get(), this);
        hand_tokens_to(application_.get(), {});
    }
    if (web_context_)
        g_signal_handlers_disconnect_by_data(web_context_.get(), &notification_origins_);
}

std::vector<std::string> launch_urls()
{
    // GTK was initialised without our arguments; Linux keeps them here.
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    std::size_t start = 0;
    while (start < all.size()) {
        auto end = all.find('\0', start);
        if (end == std::string::npos)
            end = all.size();
        arguments.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    std::vector<std::string> urls;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (auto url = weburl::parse(arguments[i]); url && url->scheme.size() > 1)
            urls.push_back(url->href());
    }
    return urls;
}

void GtkBackend::on_open(GApplication*, GFile** files, gint count, gchar const*, gpointer data)
{
    auto& backend = *static_cast<GtkBackend*>(data);
    std::vector<std::string> urls;
    for (gint i = 0; i < count; ++i) {
        g_autofree gchar* uri = g_file_get_uri(files[i]);
        auto parsed = weburl::parse(uri);
        urls.push_back(parsed ? parsed->href() : std::string(uri));
    }
    if (backend.core_ && !urls.empty())
        backend.core_->open_urls(urls);
}

base::Result<bool> GtkBackend::start(AppCore& core)
{
    core_ = &core;
    launch_urls_ = launch_urls();

    // Single instance: the first launch owns the application's name on the
    // session bus; a later launch hands its links to it and ends.
    auto const& config = core.context().config;
    auto const& identifier = config.identifier;
    if (g_application_id_is_valid(identifier.c_str())) {
        // Window managers match windows to the desktop entry named after it.
        g_set_prgname(identifier.c_str());
        if (!config.product_name.empty())
            g_set_application_name(config.product_name.c_str());
        // A click on a notification may bring the activation token that lets its window take the focus.
        application_ = GObjectPtr<GtkApplication>(make_application(identifier.c_str(), G_APPLICATION_HANDLES_OPEN));
        hand_tokens_to(
            application_.get(), [this](std::string token) { set_pending_activation_token(std::move(token)); });
        auto* application = G_APPLICATION(application_.get());
        g_signal_connect(application, "open", G_CALLBACK(on_open), this);
        // A later launch without links asks this one to show itself.
        g_signal_connect(application, "activate", G_CALLBACK(on_activate), this);
        add_application_actions();
        add_notification_action();
        g_autoptr(GError) error = nullptr;
        // Without a session bus the application runs, just without the single-instance link.
        if (g_application_register(application, nullptr, &error) && g_application_get_is_remote(application)) {
            // The running instance shows its window with the token this launch
            // was given, so the window manager lets it take the focus. (GTK hands
            // over X11's startup id by itself, but not this token.) The action
            // goes first on the same connection, so it arrives first.
            if (!pending_activation_token_.empty())
                g_action_group_activate_action(G_ACTION_GROUP(application), "activation-token",
                    g_variant_new_string(std::exchange(pending_activation_token_, {}).c_str()));
            if (launch_urls_.empty()) {
                g_application_activate(application);
            } else {
                std::vector<GObjectPtr<GFile>> files;
                std::vector<GFile*> file_list;
                for (auto const& url : launch_urls_) {
                    files.emplace_back(g_file_new_for_uri(url.c_str()));
                    file_list.push_back(files.back().get());
                }
                g_application_open(application, file_list.data(), static_cast<gint>(file_list.size()), "");
            }
            if (auto* connection = g_application_get_dbus_connection(application))
                g_dbus_connection_flush_sync(connection, nullptr, nullptr);
            return false;
        }
    }

    auto web_context = TRY(make_web_context(core, memory_, sandbox_probe_.get()));
    web_context_ = std::move(web_context.context);
    pending_spelling_folder_ = std::move(web_context.spelling_folder);
    sandbox_probe_.reset();
    // Files for the pages: before any page loads, and kept past the context.
    if (auto const& scheme = core.context().config.names.file_scheme; !scheme.empty())
        file_handoff_ = TRY(FileHandoff::install(web_context_.get(), scheme));
    // Before the first web process starts: the pages the application named
    // know from the start whether they may show notifications.
    notification_origins_ = initial_notification_origins(core, core.page_origins());
    start_web_processes_with(web_context_.get(), notification_origins_);
    forget_switches_once_started(web_context_.get(), std::exchange(webkit_switches_, {}));
    if (memory_.memory_warnings_instead_of_polling)
        memory_warnings_ = watch_memory_warnings(web_context_.get());
    color_scheme_ = watch_color_scheme(core);

    // A desktop session ends its programs with these at log-out; they end the
    // application the same orderly way as its quit command.
    for (int signal : { SIGTERM, SIGINT, SIGHUP })
        signal_sources_.push_back(g_unix_signal_add(signal, on_exit_signal, this));
    return true;
}

// The quit and close-window commands of a desktop application's default menu,
// as actions with the usual shortcuts.
void GtkBackend::add_application_actions()
{
    auto quit = +[](GSimpleAction*, GVariant*, gpointer data) {
        auto& backend = *static_cast<GtkBackend*>(data);
        if (backend.core_)
            backend.core_->exit(0);
    };
    auto close_window = +[](GSimpleAction*, GVariant*, gpointer data) {
        auto& backend = *static_cast<GtkBackend*>(data);
        if (backend.core_)
            backend.close_active_window();
    };
    // A later launch's activation token, for the window it is about to show.
    auto activation_token = +[](GSimpleAction*, GVariant* token, gpointer data) {
        static_cast<GtkBackend*>(data)->set_pending_activation_token(g_variant_get_string(token, nullptr));
    };
    GActionEntry const entries[] = {
        { "quit", quit, nullptr, nullptr, nullptr, {} },
        { "close-window", close_window, nullptr, nullptr, nullptr, {} },
        { "activation-token", activation_token, "s", nullptr, nullptr, {} },
    };
    g_action_map_add_action_entries(G_ACTION_MAP(application_.get()), entries, G_N_ELEMENTS(entries), this);
    static char const* const quit_keys[] = { "<Control>q", nullptr };
    static char const* const close_keys[] = { "<Control>w", nullptr };
    gtk_application_set_accels_for_action(application_.get(), "app.quit", quit_keys);
    gtk_application_set_accels_for_action(application_.get(), "app.close-window", close_keys);
    // Every window's keys: reload, back and forward, find, print, full screen, the shortcuts window.
    set_window_accelerators(application_.get());
}

void GtkBackend::close_active_window()
{
    auto* active = gtk_application_get_active_window(application_.get());
    std::shared_ptr<WindowRecord> found;
    for (auto const& window : core_->windows()) {
        if (window->native && static_cast<GtkNativeWindow&>(*window->native).gtk_window == active)
            found = window;
    }
    if (found)
        core_->close_requested(found);
}

void GtkBackend::on_activate(GApplication*, gpointer data)
{
    auto& backend = *static_cast<GtkBackend*>(data);
    if (backend.core_)
        backend.core_->app_event(AppEvent { AppEvent::Kind::Reopen });
}

gboolean GtkBackend::on_exit_signal(gpointer data)
{
    auto& backend = *static_cast<GtkBackend*>(data);
    if (backend.core_)
        backend.core_->exit(0);
    return G_SOURCE_CONTINUE;
}

gboolean GtkBackend::drain_main_queue(gpointer data)
{
    auto& backend = *static_cast<GtkBackend*>(data);
    {
        std::scoped_lock lock(backend.wake_mutex_);
        backend.wake_source_ = 0;
    }
    backend.core_->run_queued_calls();
    return G_SOURCE_REMOVE;
}

void GtkBackend::wake()
{
    std::scoped_lock lock(wake_mutex_);
    if (!wake_source_)
        wake_source_ = g_idle_add_full(G_PRIORITY_DEFAULT, drain_main_queue, this, nullptr);
}

void GtkBackend::enable_spell_checking_once()
{
    if (spelling_source_)
        g_source_remove(std::exchange(spelling_source_, 0));
    if (!pending_spelling_folder_)
        return;
    enable_spell_checking(web_context_.get(), *pending_spelling_folder_);
    pending_spelling_folder_.reset();
}

void GtkBackend::run()
{
    // The dictionaries open once the loop has nothing else to do: the first
    // thing it does is let the web process the first window started have its
    // page (WebKit hands it over from the loop), and opening them before that
    // would hold the page back.
    if (pending_spelling_folder_) {
        spelling_source_ = g_idle_add_full(
            G_PRIORITY_LOW,
            +[](gpointer data) {
                auto& backend = *static_cast<GtkBackend*>(data);
                backend.spelling_source_ = 0;
                backend.enable_spell_checking_once();
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
    }
    // Links of the first launch arrive like those of later ones, once the loop runs.
    if (!launch_urls_.empty()) {
        base::ignore_failure(core_->handle().run_on_main_thread(
                                 [core = core_, urls = std::move(launch_urls_)] { core->open_urls(urls); }),
            "only when the event loop has already ended, and the links go with the application");
        launch_urls_.clear();
    }
    g_main_loop_run(loop_.get());
    // What the loop's last handlers sent goes out before the process ends: the
    // answer to the tray menu's "Quit" click above all, which the status area
    // waits for (GDBus writes from a thread of its own, which exit() stops).
    if (application_) {
        if (auto* connection = g_application_get_dbus_connection(G_APPLICATION(application_.get())))
            base::ignore_false(g_dbus_connection_flush_sync(connection, nullptr, nullptr),
                "a bus that is gone has no one left waiting for an answer");
    }
}

void GtkBackend::quit() { g_main_loop_quit(loop_.get()); }

base::Result<std::vector<Monitor>> GtkBackend::monitors()
{
    auto* display = gdk_display_get_default();
    if (!display)
        return base::fail("no display");
    std::vector<Monitor> monitors;
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        auto* monitor = gdk_display_get_monitor(display, i);
        GdkRectangle area;
        gdk_monitor_get_geometry(monitor, &area);
        int scale = gdk_monitor_get_scale_factor(monitor);
        char const* model = gdk_monitor_get_model(monitor);
        monitors.push_back(Monitor {
            .name = model ? model : "",
            .position = { area.x * scale, area.y * scale },
            .size = { static_cast<std::uint32_t>(area.width * scale), static_cast<std::uint32_t>(area.height * scale) },
            .scale_factor = static_cast<double>(scale),
        });
    }
    return monitors;
}

}
