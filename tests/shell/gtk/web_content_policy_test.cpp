// What pages may do in the GTK backend's web views: set on purpose, whatever
// WebKit's defaults are, and denied permission requests that say so.
#include "web_content_policy.h"

#include <algorithm>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <shell/internal/gobject_ptr.h>
#include <weburl/percent_encoding.h>

#include "gtk_app.h"

namespace {

// Each setting starts at the value a page could use; the policy turns it off.
TEST(GtkWebContentPolicy, RiskySettingsEndUpOffWhateverTheyStartedAt)
{
    struct Setting {
        char const* property;
        void (*set)(WebKitSettings*, gboolean);
        gboolean (*get)(WebKitSettings*);
    };
    Setting const settings[] = {
        { "javascript-can-open-windows-automatically", webkit_settings_set_javascript_can_open_windows_automatically,
            webkit_settings_get_javascript_can_open_windows_automatically },
        { "allow-file-access-from-file-urls", webkit_settings_set_allow_file_access_from_file_urls,
            webkit_settings_get_allow_file_access_from_file_urls },
        { "allow-universal-access-from-file-urls", webkit_settings_set_allow_universal_access_from_file_urls,
            webkit_settings_get_allow_universal_access_from_file_urls },
        { "enable-webrtc", webkit_settings_set_enable_webrtc, webkit_settings_get_enable_webrtc },
    };
    shell::GObjectPtr<WebKitSettings> web_view_settings(webkit_settings_new());
    for (auto const& setting : settings)
        setting.set(web_view_settings.get(), TRUE);
    webkit_settings_set_enable_media_stream(web_view_settings.get(), FALSE);
    shell::restrict_web_view_settings(web_view_settings.get());
    for (auto const& setting : settings)
        EXPECT_FALSE(setting.get(web_view_settings.get())) << setting.property;
    // Capture devices are there to ask for; a page gets one only once the user allows it.
    EXPECT_TRUE(webkit_settings_get_enable_media_stream(web_view_settings.get()));

    shell::GObjectPtr<WebKitWebsiteDataManager> manager(webkit_website_data_manager_new_ephemeral());
    webkit_website_data_manager_set_tls_errors_policy(manager.get(), WEBKIT_TLS_ERRORS_POLICY_IGNORE);
    shell::refuse_tls_errors(manager.get());
    EXPECT_EQ(webkit_website_data_manager_get_tls_errors_policy(manager.get()), WEBKIT_TLS_ERRORS_POLICY_FAIL);
}

// WebKit offers peer connections by default; a page of the app finds none. It
// finds the media devices (not the old, prefixed getUserMedia), which it must ask for.
TEST(GtkWebContentPolicy, PagesHaveNoPeerConnections)
{
    GtkTestApp test;
    auto built = test.build("<!doctype html><script>"
                            "var parts = ['mediaDevices=' + (typeof navigator.mediaDevices),"
                            "  'getUserMedia=' + (typeof navigator.getUserMedia),"
                            "  'RTCPeerConnection=' + (typeof RTCPeerConnection)];"
                            "location.href = 'tandrel-app://localhost/report?' + parts.join('|');"
                            "</script>");
    ASSERT_TRUE(built) << built.error().message;
    EXPECT_EQ(test.run(), 0);
    ASSERT_EQ(test.reports.size(), 1u);
    EXPECT_EQ(test.reports[0], "mediaDevices=object|getUserMedia=undefined|RTCPeerConnection=undefined");
}

// Geolocation is asked for by the page; notifications only with a user
// gesture, which a script the host evaluates counts as.
TEST(GtkWebContentPolicy, PermissionRequestsAreDeniedWithOneLineEach)
{
    GtkTestApp test;
    test.on_report = [&](std::string const& report) {
        if (report != "ready")
            return;
        auto window = test.app->handle().get_window("main");
        ASSERT_TRUE(window);
        ASSERT_TRUE(window->eval(
            "Notification.requestPermission().then(function (answer) {"
            "  location.href = 'tandrel-app://localhost/report?' + answer + '|' + window.geolocationResult;"
            "});"));
    };
    // A token in the page's query or fragment must not reach standard error.
    auto built = test.build(R"(<!doctype html><script>
history.replaceState(null, '', 'index.html?token=s3cret#key=k3y');
navigator.geolocation.getCurrentPosition(function () { window.geolocationResult = 'position'; done(); },
                                         function (error) { window.geolocationResult = 'error ' + error.code; done(); });
function done() { location.href = 'tandrel-app://localhost/report?ready'; }
</script>)",
        {}, {}, 2);
    ASSERT_TRUE(built) << built.error().message;
    testing::internal::CaptureStderr();
    int status = test.run();
    auto written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0);
    ASSERT_EQ(test.reports.size(), 2u);
    // PERMISSION_DENIED is error code 1.
    EXPECT_EQ(weburl::percent_decode(test.reports[1]), "denied|error 1");
    for (auto kind : { "geolocation", "notifications" }) {
        auto line = std::string("[shell] denied ") + kind + " permission to tandrel-app://localhost/index.html\n";
        EXPECT_NE(written.find(line), std::string::npos) << line << "in:\n" << written;
    }
    EXPECT_EQ(written.find("s3cret"), std::string::npos) << written;
    EXPECT_EQ(written.find("k3y"), std::string::npos) << written;
}

// The line names the page by its origin and path alone.
TEST(GtkWebContentPolicy, ThePageInADeniedPermissionsLineHasNoQueryFragmentOrCredentials)
{
    struct Case {
        char const* url;
        char const* shown;
    };
    Case const cases[] = {
        { "https://tandrel.example/dashboard", "https://tandrel.example/dashboard" },
        { "https://tandrel.example/reset?token=s3cret", "https://tandrel.example/reset" },
        { "https://tandrel.example/callback#access_token=s3cret&state=1", "https://tandrel.example/callback" },
        { "https://tandrel.example:8443/a/b?x=1#y", "https://tandrel.example:8443/a/b" },
        { "https://user:s3cret@tandrel.example/", "https://tandrel.example/" },
        { "tandrel-app://localhost/index.html?token=s3cret", "tandrel-app://localhost/index.html" },
        { "about:blank#s3cret", "about:blank" },
        { "", "" },
        { "not a url?token=s3cret#x", "not a url" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(shell::page_in_line(c.url), c.shown) << c.url;
}

}
