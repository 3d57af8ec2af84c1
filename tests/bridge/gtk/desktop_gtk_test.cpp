// The page commands about the desktop, in the real web view: the colour
// scheme follows GTK's settings as they change (no settings portal runs in the
// test's own D-Bus session, so GTK decides).
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtk/gtk_app.h>

#include <weburl/percent_encoding.h>

#include "page_api_script.h"

namespace {

// At each change of a GTK setting the page hears the window's and the
// application's "theme-changed", and `theme` answers the new scheme; the host
// changes the next setting when the page asks for it.
TEST(DesktopGtk, ThemeFollowsAChangedGtkSetting)
{
    GtkTestApp test;
    test.page_api_scripts = { shell_page_api_script() };
    test.access = local_access(
        { "plugin:window|theme", "plugin:event|listen", "plugin:event|emit", "plugin:app|register_listener" });
    auto page = R"JS(<!doctype html><script>
var shell = window.__TANDREL_SHELL__;
var log = [];
var heard = [];
function report() { location.href = 'tandrel-app://localhost/report?' + encodeURIComponent(log.join(';')); }
function fail(error) { log.push('error:' + error); report(); }
function next() { return shell.event.emit('next', log.length); }
// Once both events of a change arrived: what they said, and what theme() answers now.
function record(source) {
  return function (message) {
    heard.push(source + ':' + message.payload);
    if (heard.length < 2) {
      return;
    }
    var events = heard.sort().join(',');
    heard = [];
    shell.window.theme().then(function (theme) {
      log.push(events + '>' + theme);
      return log.length === 4 ? report() : next();
    }, fail);
  };
}
Promise.all([shell.window.onThemeChanged(record('window')), shell.app.listen('theme-changed', record('app'))])
  .then(function () { return shell.window.theme(); })
  .then(function (theme) { log.push('start>' + theme); return next(); }, fail);
</script>)JS";
    int step = 0;
    auto setup = [&](shell::AppHandle const& app) -> base::Result<> {
        auto* settings = gtk_settings_get_default();
        g_object_set(settings, "gtk-application-prefer-dark-theme", FALSE, "gtk-theme-name", "Adwaita", nullptr);
        app.listen("next", [settings, &step](std::string_view) {
            switch (step++) {
            case 0:
                g_object_set(settings, "gtk-application-prefer-dark-theme", TRUE, nullptr);
                break;
            case 1:
                g_object_set(settings, "gtk-application-prefer-dark-theme", FALSE, nullptr);
                break;
            case 2:
                g_object_set(settings, "gtk-theme-name", "Adwaita-dark", nullptr);
                break;
            default:
                break;
            }
        });
        return {};
    };
    auto built = test.build(page, {}, setup);
    ASSERT_TRUE(built) << built.error().message;
    EXPECT_EQ(test.run(), 0);
    ASSERT_EQ(test.reports.size(), 1u);
    EXPECT_EQ(weburl::percent_decode(test.reports[0]),
        "start>light;app:dark,window:dark>dark;app:light,window:light>light;app:dark,window:dark>dark");
}

// On X11 the pointer is where the X server says, in physical pixels, and the
// monitor at a point is the screen's; a point off every monitor has none.
TEST(DesktopGtk, CursorPositionAndMonitorFromPoint)
{
    GtkTestApp test;
    test.page_api_scripts = { shell_page_api_script() };
    test.access = local_access({ "plugin:window|cursor_position", "plugin:window|monitor_from_point" });
    auto page = R"JS(<!doctype html><script>
var shell = window.__TANDREL_SHELL__;
function text(value) { return JSON.stringify(value); }
Promise.all([shell.window.cursorPosition(), shell.window.monitorFromPoint(5, 5), shell.window.monitorFromPoint(-50, 5)])
  .then(function (answers) {
    var monitor = answers[1];
    return [text(answers[0]), text(monitor.position), text(monitor.size), text(answers[2])];
  }, function (error) { return ['error:' + error]; })
  .then(function (parts) { location.href = 'tandrel-app://localhost/report?' + encodeURIComponent(parts.join('|')); });
</script>)JS";
    auto setup = [](shell::AppHandle const&) -> base::Result<> {
        auto* display = gdk_display_get_default();
        gdk_device_warp(gdk_seat_get_pointer(gdk_display_get_default_seat(display)),
            gdk_display_get_default_screen(display), 123, 45);
        gdk_display_flush(display);
        return {};
    };
    auto built = test.build(page, {}, setup);
    ASSERT_TRUE(built) << built.error().message;
    EXPECT_EQ(test.run(), 0);
    ASSERT_EQ(test.reports.size(), 1u);
    GdkRectangle screen {};
    gdk_monitor_get_geometry(gdk_display_get_monitor(gdk_display_get_default(), 0), &screen);
    EXPECT_EQ(weburl::percent_decode(test.reports[0]),
        R"({"x":123,"y":45}|{"x":0,"y":0}|{"height":)" + std::to_string(screen.height) + R"(,"width":)"
            + std::to_string(screen.width) + "}|null");
}

}
