// Software rendering (the backend's memory setting) must not cost pages their
// WebGL or the user their smooth scrolling.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "gtk_app.h"
#include "web_views.h"

using namespace shell;

// The page clears a WebGL canvas to green and reads a pixel back.
TEST(GtkRendering, WebGlDrawsAndSmoothScrollingStaysOnUnderSoftwareRendering)
{
    GtkTestApp test;
    // All three start as the opposite of what is expected below, so if the callback never runs, or
    // gives up before reading the settings, the checks fail.
    WebKitHardwareAccelerationPolicy policy = WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
    bool webgl_setting = false;
    bool smooth_scrolling = false;
    // The settings are read while the application is running and its view exists; the values are
    // copied out and checked after run() has returned.
    test.on_report = [&](std::string const&) {
        auto* view = only_web_view();
        ASSERT_NE(view, nullptr);
        auto* settings = webkit_web_view_get_settings(view);
        policy = webkit_settings_get_hardware_acceleration_policy(settings);
        webgl_setting = webkit_settings_get_enable_webgl(settings);
        smooth_scrolling = webkit_settings_get_enable_smooth_scrolling(settings);
    };
    // The page reports by navigating to the report address with its result as the query. Without a
    // WebGL context the report is "no-context", so a missing context and wrong pixels fail
    // differently.
    auto built =
        test.build("<!doctype html><html><body><canvas id=c width=8 height=8></canvas><script>"
                   "var gl = document.getElementById('c').getContext('webgl');"
                   "var result = 'no-context';"
                   "if (gl) {"
                   "  gl.clearColor(0, 1, 0, 1); gl.clear(gl.COLOR_BUFFER_BIT);"
                   "  var pixel = new Uint8Array(4); gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);"
                   "  result = Array.prototype.join.call(pixel, ',');"
                   "}"
                   "location.href = 'tandrel-app://localhost/report?' + result;"
                   "</script></body></html>");
    ASSERT_TRUE(built) << built.error().message;
    EXPECT_EQ(test.run(), 0);
    ASSERT_EQ(test.reports.size(), 1u);
    // The clear colour 0, 1, 0, 1 comes back as bytes, where 1.0 is 255: opaque green.
    EXPECT_EQ(test.reports[0], "0,255,0,255");
    EXPECT_EQ(policy, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    EXPECT_TRUE(webgl_setting);
    EXPECT_TRUE(smooth_scrolling);
}
