#include <cstdlib>
#include <filesystem>

#include <gtk/gtk.h>

#include "gtk_app.h"

using namespace shell;

TEST(GtkBackend, WithoutADisplayFailsWithOneLine)
{
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    auto backend = make_gtk_backend();
    ASSERT_FALSE(backend);
    EXPECT_TRUE(backend.error().message.starts_with("cannot open display")) << backend.error().message;
    EXPECT_EQ(backend.error().message.find('\n'), std::string::npos);
}

TEST(GtkBackend, ScriptEvaluatedBeforeCommitRunsInTheCommittedPage)
{
    GtkTestApp test;
    auto built = test.build(
        "<!doctype html><html><body><script>window.pageScript = 'ran';</script></body></html>", {},
        [](AppHandle const& app) -> Result<> {
            // Nothing has committed yet: this must be held, not lost in the blank document.
            return app.get_window("main")->eval(
                "var where = location.href;"
                "setTimeout(function () { location.href = 'tandrel-app://localhost/report?' + where + '|' + window.pageScript; }, 300);");
        });
    ASSERT_TRUE(built) << built.error().message;
    EXPECT_EQ(test.run(), 0);
    ASSERT_EQ(test.reports.size(), 1u);
    EXPECT_EQ(test.reports[0], "tandrel-app://localhost/index.html|ran");
}

TEST(GtkBackend, RefusedFrameNavigationKeepsThePage)
{
    GtkTestApp test;
    Extension guard;
    guard.name = "guard";
    guard.on_navigation = [](Window const&, weburl::Url const& url, std::string_view) { return url.host != "blocked.invalid"; };
    auto built = test.build(
        "<!doctype html><html><body>"
        "<iframe id=frame src='https://blocked.invalid/frame'></iframe>"
        "<script>setTimeout(function () { location.href = 'tandrel-app://localhost/report?' + location.href; }, 1000);</script>"
        "</body></html>",
        { guard });
    ASSERT_TRUE(built) << built.error().message;
    EXPECT_EQ(test.run(), 0);
    EXPECT_EQ(std::count(test.navigations.begin(), test.navigations.end(), "https://blocked.invalid/frame"), 1);
    ASSERT_EQ(test.reports.size(), 1u);
    EXPECT_EQ(test.reports[0], "tandrel-app://localhost/index.html");
    EXPECT_EQ(test.app->handle().get_window("main")->url().value(), "tandrel-app://localhost/index.html");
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
    auto built = test.build("<!doctype html><p>page</p>", {}, [&](AppHandle const& app) -> Result<> {
        auto window = *app.get_window("main");
        window.on_window_event([&close_requests, window, app](WindowEvent const& event) {
            if (event.kind != WindowEvent::Kind::CloseRequested)
                return;
            // The first request is refused and the window hidden; the second goes through.
            if (++close_requests == 1) {
                event.prevent_close();
                (void)window.hide();
                // Checked from a worker once this handler has returned.
                app.spawn([app] {
                    auto window = app.get_window("main");
                    EXPECT_TRUE(window);
                    EXPECT_FALSE(window->is_visible().value_or(true));
                    EXPECT_TRUE(window->show());
                    (void)app.run_on_main_thread([] { gtk_window_close(only_toplevel()); });
                });
            }
        });
        // The close button's delete event arrives through the event loop.
        app.spawn_after(std::chrono::milliseconds(500), [app] { (void)app.run_on_main_thread([] { gtk_window_close(only_toplevel()); }); });
        return {};
    });
    ASSERT_TRUE(built) << built.error().message;
    // Closing the last window ends the application.
    EXPECT_EQ(test.run(), 0);
    EXPECT_EQ(close_requests, 2);
    EXPECT_FALSE(test.app->handle().get_window("main"));
}

TEST(GtkBackend, WebDataLivesInTheApplicationsFolders)
{
    auto home = std::filesystem::temp_directory_path() / ("shell-gtk-home-" + std::to_string(getpid()));
    std::filesystem::remove_all(home);
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CACHE_HOME");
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
    std::filesystem::remove_all(home);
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
    auto built = test.build(
        "<!doctype html><script>window.order.push('page');"
        "setTimeout(function () { location.href = 'tandrel-app://localhost/report?' + window.order.join(); }, 100);</script>",
        { first, second });
    ASSERT_TRUE(built) << built.error().message;
    EXPECT_EQ(test.run(), 0);
    ASSERT_EQ(test.reports.size(), 1u);
    EXPECT_EQ(test.reports[0], "shell,first,second,page");
}

TEST(GtkBackend, TheLocalSchemesPolicyReachesThePage)
{
    GtkTestApp test;
    // No hash or nonce for the page's inline script: the web view must not run it.
    test.csp = "default-src 'self'; script-src 'self'";
    auto built = test.build("<!doctype html><script>window.inlineRan = true;</script>", {}, [](AppHandle const& app) -> Result<> {
        // Evaluated by the host, which the page's policy does not govern.
        return app.get_window("main")->eval(
            "setTimeout(function () { location.href = 'tandrel-app://localhost/report?inline=' + window.inlineRan; }, 300);");
    });
    ASSERT_TRUE(built) << built.error().message;
    EXPECT_EQ(test.run(), 0);
    ASSERT_EQ(test.reports.size(), 1u);
    EXPECT_EQ(test.reports[0], "inline=undefined");
}
