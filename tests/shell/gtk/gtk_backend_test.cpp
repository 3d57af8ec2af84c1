#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>

#include <gtk/gtk.h>

#include "../../support/scoped_env.h"
#include "gtk_app.h"
#include "test_http_server.h"
#include "web_views.h"

using namespace shell;

TEST(GtkBackend, WithoutADisplayFailsWithOneLine)
{
    ScopedEnv no_x11("DISPLAY", nullptr);
    ScopedEnv no_wayland("WAYLAND_DISPLAY", nullptr);
    auto backend = make_gtk_backend();
    ASSERT_FALSE(backend);
    EXPECT_TRUE(backend.error().message.starts_with("cannot open display")) << backend.error().message;
    EXPECT_EQ(backend.error().message.find('\n'), std::string::npos);
}

// The start page relies on this: what the host evaluates before the first page
// has committed runs in that page, before the page's own scripts.
TEST(GtkBackend, ScriptEvaluatedBeforeCommitRunsInTheCommittedPageBeforeItsOwnScripts)
{
    GtkTestApp test;
    auto built = test.build("<!doctype html><html><head><script>window.order = (window.order || []).concat('page');"
                            "location.href = 'tandrel-app://localhost/report?' + location.href + '|' + "
                            "window.order.join();</script></head></html>",
        {}, [](AppHandle const& app) -> base::Result<> {
            // Nothing has committed yet: this must be held, not lost in the blank document.
            return app.get_window("main")->eval("window.order = ['host'];");
        });
    ASSERT_TRUE(built) << built.error().message;
    EXPECT_EQ(test.run(), 0);
    ASSERT_EQ(test.reports.size(), 1u);
    EXPECT_EQ(test.reports[0], "tandrel-app://localhost/index.html|host,page");
}

// The frame's server must never hear of a frame the hooks refused; a frame
// they allow, from the same server, shows that frames do load.
TEST(GtkBackend, RefusedFrameNavigationNeverReachesTheServerAndKeepsThePage)
{
    std::mutex mutex;
    std::vector<std::string> requested;
    TestHttpServer server([&](HttpRequest const& request) {
        std::scoped_lock lock(mutex);
        requested.push_back(request.path);
        return http_response("200 OK", "", "<!doctype html><p>frame</p>");
    });
    GtkTestApp test;
    Extension guard;
    guard.name = "guard";
    guard.on_navigation = [](Window const&, weburl::Url const& url, std::string_view) {
        return !url.pathname().contains("blocked");
    };
    auto built = test.build("<!doctype html><html><body>"
                            "<iframe src='"
            + server.origin()
            + "/blocked-frame'></iframe>"
              "<iframe id=allowed src='"
            + server.origin()
            + "/allowed-frame'></iframe>"
              "<script>document.getElementById('allowed').onload = function () {"
              "  setTimeout(function () { location.href = 'tandrel-app://localhost/report?' + location.href; }, 200); "
              "};</script>"
              "</body></html>",
        { guard });
    ASSERT_TRUE(built) << built.error().message;
    EXPECT_EQ(test.run(), 0);
    ASSERT_EQ(test.reports.size(), 1u);
    EXPECT_EQ(test.reports[0], "tandrel-app://localhost/index.html");
    EXPECT_EQ(test.app->handle().get_window("main")->url().value(), "tandrel-app://localhost/index.html");
    std::scoped_lock lock(mutex);
    EXPECT_EQ(requested, std::vector<std::string> { "/allowed-frame" });
}

// Loads asked for in one turn reach the web view as one, the newest: WebKit can
// lose a load that replaces another still starting, and the old page comes back.
TEST(GtkBackend, NavigationsOfOneTurnStartOnlyTheNewest)
{
    GtkTestApp test;
    std::optional<std::string> url_after;
    test.on_report = [&](std::string const& report) {
        if (report != "ready")
            return;
        base::ignore_failure(test.app->handle().run_on_main_thread([&] {
            auto window = test.app->handle().get_window("main");
            base::ignore_failure(window->navigate(*weburl::parse(std::string(report_prefix) + "first")),
                "the reports show which loads happened");
            base::ignore_failure(window->navigate(*weburl::parse(std::string(report_prefix) + "second")),
                "the reports show which loads happened");
            url_after = window->url().value_or("");
        }),
            "the reports show whether the loads happened");
    };
    auto built = test.build(
        "<!doctype html><script>location.href = 'tandrel-app://localhost/report?ready';</script>", {}, {}, 2);
    ASSERT_TRUE(built) << built.error().message;
    EXPECT_EQ(test.run(), 0);
    EXPECT_EQ(test.reports, (std::vector<std::string> { "ready", "second" }));
    EXPECT_EQ(url_after, std::string(report_prefix) + "second");
}

// A link to a new window is shown to the hooks and then ignored, and a script's
// window.open gets no window: no second web view, and the main view stays
// where it was.
TEST(GtkBackend, NewWindowRequestsAreAskedAboutAndIgnored)
{
    GtkTestApp test;
    // The host's scripts count as the user's doing, so no pop-up blocker stops these.
    test.on_report = [&](std::string const& report) {
        if (report != "ready")
            return;
        // One pop-up per gesture: each request gets its own.
        auto window = test.app->handle().get_window("main");
        base::ignore_failure(
            window->eval("document.getElementById('link').click();"), "the navigations seen show what the page did");
        base::ignore_failure(window->eval("window.openPopup();"), "the navigations seen show what the page did");
    };
    auto built = test.build(
        "<!doctype html><html><body><a id=link target=_blank href='tandrel-app://localhost/other'>other</a><script>"
        "window.openPopup = function () {"
        "  var opened = window.open('tandrel-app://localhost/popup');"
        "  setTimeout(function () { location.href = 'tandrel-app://localhost/report?' + location.pathname + '|' + "
        "(opened === null); }, 500);"
        "};"
        "location.href = 'tandrel-app://localhost/report?ready';</script></body></html>",
        {}, {}, 2);
    ASSERT_TRUE(built) << built.error().message;
    EXPECT_EQ(test.run(), 0);
    ASSERT_EQ(test.reports.size(), 2u);
    EXPECT_EQ(test.reports[1], "/index.html|true");
    EXPECT_NE(std::find(test.navigations.begin(), test.navigations.end(), "tandrel-app://localhost/other"),
        test.navigations.end());
    GList* toplevels = gtk_window_list_toplevels();
    EXPECT_EQ(g_list_length(toplevels), 1u);
    g_list_free(toplevels);
}

static GtkWindow* only_toplevel()
{
    GList* toplevels = gtk_window_list_toplevels();
    GtkWindow* found = nullptr;
    for (GList* item = toplevels; item; item = item->next) {
        if (gtk_widget_get_visible(GTK_WIDGET(item->data)) || !found)
            found = GTK_WINDOW(item->data);
    }
    g_list_free(toplevels);
    return found;
}

TEST(GtkBackend, CloseRequestsCanBeRefused)
{
    GtkTestApp test;
    int close_requests = 0;
    auto built = test.build("<!doctype html><p>page</p>", {}, [&](AppHandle const& app) -> base::Result<> {
        auto window = *app.get_window("main");
        window.on_window_event([&close_requests, window, app](WindowEvent const& event) {
            if (event.kind != WindowEvent::Kind::CloseRequested)
                return;
            // The first request is refused and the window hidden; the second goes through.
            if (++close_requests == 1) {
                event.prevent_close();
                base::ignore_failure(window.hide(), "the worker below checks that the window is hidden");
                // Checked from a worker once this handler has returned.
                app.spawn([app] {
                    auto window = app.get_window("main");
                    EXPECT_TRUE(window);
                    EXPECT_FALSE(window->is_visible().value_or(true));
                    EXPECT_TRUE(window->show());
                    base::ignore_failure(app.run_on_main_thread([] { gtk_window_close(only_toplevel()); }),
                        "without an event loop the test's run has ended already");
                });
            }
        });
        // The close button's delete event arrives through the event loop.
        app.spawn_after(std::chrono::milliseconds(500), [app] {
            base::ignore_failure(app.run_on_main_thread([] { gtk_window_close(only_toplevel()); }),
                "without an event loop the test's run has ended already");
        });
        return {};
    });
    ASSERT_TRUE(built) << built.error().message;
    // Closing the last window ends the application.
    EXPECT_EQ(test.run(), 0);
    EXPECT_EQ(close_requests, 2);
    EXPECT_FALSE(test.app->handle().get_window("main"));
}

// A home folder of the test's own, with XDG's data and cache folders at their defaults in it.
struct TemporaryHome {
    std::filesystem::path path;
    ScopedEnv home;
    ScopedEnv data_home { "XDG_DATA_HOME", nullptr };
    ScopedEnv cache_home { "XDG_CACHE_HOME", nullptr };

    explicit TemporaryHome(std::string const& name)
        : path(fresh(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()))))
        , home("HOME", path.c_str())
    {
    }
    ~TemporaryHome() { std::filesystem::remove_all(path); }

    static std::filesystem::path fresh(std::filesystem::path folder)
    {
        std::filesystem::remove_all(folder);
        return folder;
    }
};

TEST(GtkBackend, WebDataLivesInTheApplicationsFolders)
{
    TemporaryHome temporary_home("shell-gtk-home");
    auto const& home = temporary_home.path;
    GtkTestApp test;
    auto built = test.build(
        "<!doctype html><script>localStorage.setItem('k', 'v'); document.cookie = 'a=b; max-age=3600';"
        "setTimeout(function () { location.href = 'tandrel-app://localhost/report?stored'; }, 300);</script>");
    ASSERT_TRUE(built) << built.error().message;
    EXPECT_EQ(test.run(), 0);
    test.app.reset();
    EXPECT_TRUE(std::filesystem::exists(home / ".local/share/com.tandrel.desktop.test/cookies.sqlite"));
    EXPECT_TRUE(std::filesystem::exists(home / ".local/share/com.tandrel.desktop.test/localstorage"));
    for (auto const& entry : std::filesystem::directory_iterator(home)) {
        auto name = entry.path().filename().string();
        EXPECT_TRUE(name == ".local" || name == ".cache") << "written outside the application's folders: " << name;
    }
}

// The dictionaries open after the first page's load has started, and by the
// time that page shows, its text fields are checked in the locale's language,
// with the user's own words in the application's folder.
TEST(GtkBackend, SpellCheckingIsOnOnceTheFirstPageShows)
{
    TemporaryHome temporary_home("shell-gtk-spelling");
    auto const& home = temporary_home.path;
    GtkTestApp test;
    auto built = test.build("<!doctype html><script>location.href = 'tandrel-app://localhost/report?shown';</script>");
    ASSERT_TRUE(built) << built.error().message;
    EXPECT_EQ(test.run(), 0);
    auto* web_view = only_web_view();
    ASSERT_NE(web_view, nullptr);
    auto* context = webkit_web_view_get_context(web_view);
    EXPECT_TRUE(webkit_web_context_get_spell_checking_enabled(context));
    auto const* const* languages = webkit_web_context_get_spell_checking_languages(context);
    ASSERT_TRUE(languages && languages[0]);
    EXPECT_STREQ(languages[0], "en_US");
    EXPECT_TRUE(std::filesystem::is_directory(home / ".local/share/com.tandrel.desktop.test/spelling"));
    EXPECT_EQ(g_getenv("ENCHANT_CONFIG_DIR"), nullptr);
    test.app.reset();
}

TEST(GtkBackend, PageApiScriptsRunBeforeThePagesOwnInOrder)
{
    GtkTestApp test;
    test.page_api_scripts = { "window.order = ['shell'];" };
    Extension first;
    first.name = "first";
    first.page_api_script = "window.order.push('first');";
    Extension second;
    second.name = "second";
    second.page_api_script = "window.order.push('second');";
    auto built = test.build("<!doctype html><script>window.order.push('page');"
                            "setTimeout(function () { location.href = 'tandrel-app://localhost/report?' + "
                            "window.order.join(); }, 100);</script>",
        { first, second });
    ASSERT_TRUE(built) << built.error().message;
    EXPECT_EQ(test.run(), 0);
    ASSERT_EQ(test.reports.size(), 1u);
    EXPECT_EQ(test.reports[0], "shell,first,second,page");
}

// The page's policy governs its inline scripts: one with the policy's nonce
// runs (the positive control: the page did arrive and scripts do run), one
// without a hash or nonce does not.
TEST(GtkBackend, TheLocalSchemesPolicyReachesThePage)
{
    GtkTestApp test;
    test.csp = "default-src 'self'; script-src 'self' 'nonce-allowed'";
    auto built = test.build("<!doctype html><script nonce=allowed>window.nonceRan = true;</script>"
                            "<script>window.inlineRan = true;</script>",
        {}, [](AppHandle const& app) -> base::Result<> {
            // Evaluated by the host, which the page's policy does not govern.
            return app.get_window("main")->eval(
                "setTimeout(function () { location.href = 'tandrel-app://localhost/report?nonce='"
                " + window.nonceRan + '&inline=' + window.inlineRan; }, 300);");
        });
    ASSERT_TRUE(built) << built.error().message;
    EXPECT_EQ(test.run(), 0);
    ASSERT_EQ(test.reports.size(), 1u);
    EXPECT_EQ(test.reports[0], "nonce=true&inline=undefined");
}

// Pages drawn in software need no GL in the UI process: GDK starts without
// it (no GLX, no Mesa while GTK starts) and WebKit, told by its compositing
// switch, sets none up and says nothing about it. The switches go from the
// environment once used, so the programs the app starts do not inherit them,
// and a switch the user set stays. Each case runs in a process of its own
// (GTK starts once a process).
struct UiProcessGlCase {
    char const* name;
    bool software_rendering;
    char const* users_compositing_switch;  // null: unset
    bool gl_expected;
};

void PrintTo(UiProcessGlCase const& c, std::ostream* out) { *out << c.name; }

class UiProcessGl : public testing::TestWithParam<UiProcessGlCase> { };

TEST_P(UiProcessGl, ComesOnlyWithHardwareRendering)
{
    auto const& c = GetParam();
    ScopedEnv no_gl_choice("GDK_GL", nullptr);
    ScopedEnv compositing("WEBKIT_DISABLE_COMPOSITING_MODE", c.users_compositing_switch);
    GtkTestApp test;
    test.memory.software_rendering = c.software_rendering;
    std::optional<bool> gl;
    test.on_report = [&](std::string const&) {
        auto* window = only_toplevel();
        ASSERT_NE(window, nullptr);
        g_autoptr(GError) error = nullptr;
        g_autoptr(GdkGLContext) context =
            gdk_window_create_gl_context(gtk_widget_get_window(GTK_WIDGET(window)), &error);
        gl = context && gdk_gl_context_realize(context, &error);
    };
    testing::internal::CaptureStderr();
    auto built = test.build("<!doctype html><script>location.href = 'tandrel-app://localhost/report?shown';</script>");
    auto status = built ? test.run() : -1;
    auto output = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(built) << built.error().message;
    EXPECT_EQ(status, 0);
    EXPECT_EQ(gl, c.gl_expected);
    EXPECT_EQ(output.find("Disabled hardware acceleration"), std::string::npos) << output;
    EXPECT_EQ(g_getenv("GDK_GL"), nullptr);
    auto const* compositing_now = g_getenv("WEBKIT_DISABLE_COMPOSITING_MODE");
    EXPECT_EQ(compositing_now ? std::string(compositing_now) : "(unset)",
        c.users_compositing_switch ? c.users_compositing_switch : "(unset)");
}

INSTANTIATE_TEST_SUITE_P(GtkBackend, UiProcessGl,
    testing::Values(UiProcessGlCase { "software", true, nullptr, false },
        UiProcessGlCase { "hardware", false, nullptr, true },
        UiProcessGlCase { "software_with_the_users_switch", true, "1", false }),
    [](auto const& info) { return std::string(info.param.name); });

static std::vector<std::string> thread_names()
{
    std::vector<std::string> names;
    for (auto const& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names.push_back(name);
    }
    return names;
}

// While a page shows, WebKit's thread that reads the system's memory every few
// seconds does not run (it names itself "PressureMonitor", the end of its
// name); the switch that stops it is not left for the programs the app starts,
// and each of GLib's low-memory warnings drops the pages' memory caches.
TEST(GtkBackend, MemoryWarningsComeFromGLibInsteadOfPolling)
{
    ScopedEnv no_switch("WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR", nullptr);
    GtkTestApp test;
    auto built = test.build("<!doctype html><script>location.href = 'tandrel-app://localhost/report?shown';</script>");
    ASSERT_TRUE(built) << built.error().message;
    EXPECT_EQ(test.run(), 0);
    auto threads = thread_names();
    EXPECT_EQ(std::ranges::count(threads, "PressureMonitor"), 0) << "WebKit's memory monitor runs";
    EXPECT_EQ(std::getenv("WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR"), nullptr);

    g_autoptr(GMemoryMonitor) monitor = g_memory_monitor_dup_default();
    ASSERT_NE(monitor, nullptr);
    for (auto [level, words] : { std::pair { G_MEMORY_MONITOR_WARNING_LEVEL_LOW, "low" },
             std::pair { G_MEMORY_MONITOR_WARNING_LEVEL_CRITICAL, "critically low" } }) {
        testing::internal::CaptureStderr();
        g_signal_emit_by_name(monitor, "low-memory-warning", level);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
            std::string("[shell] the system warns of ") + words + " memory; the pages dropped their memory caches\n");
    }
}
