// The start page asks the service, from the local scheme's origin, whether a
// session exists; the service's session cookie must go along with that request.
#include <gtest/gtest.h>

#include "../../support/scoped_env.h"
#include "gtk_app.h"
#include "test_http_server.h"

using namespace shell;

TEST(GtkSessionCookie, TheServicesCookieGoesWithTheStartPagesCredentialedFetch)
{
    // The process id keeps test programs that run side by side out of each other's folders. The
    // XDG data and cache folders default to places under HOME when their variables are unset.
    auto home = std::filesystem::temp_directory_path() / ("shell-gtk-cookie-" + std::to_string(getpid()));
    ScopedEnv home_env("HOME", home.c_str());
    ScopedEnv data_home("XDG_DATA_HOME", nullptr);
    ScopedEnv cache_home("XDG_CACHE_HOME", nullptr);

    std::string const local_origin = "tandrel-app://localhost";
    // The handler runs on the server's thread and uses local_origin by reference, so that string
    // is declared first and outlives the server.
    TestHttpServer service([&](HttpRequest const& request) {
        if (request.path == "/login") {
            // Signs the user in and goes back to the start page, as the service's log-in does.
            return http_response("200 OK", "Set-Cookie: session=signed-in; Path=/; HttpOnly\r\n",
                "<!doctype html><script>location.href = '" + local_origin + "/index.html?back';</script>");
        }
        // For a request with credentials the browser accepts only an exact origin here, not "*",
        // and lets the page read the answer only if the second header is present.
        std::string cors =
            "Access-Control-Allow-Origin: " + local_origin + "\r\nAccess-Control-Allow-Credentials: true\r\n";
        // Sends the received cookie back as the body, so the page can report what the service saw.
        if (request.path == "/api/v1/user")
            return http_response("200 OK", cors, "cookie=" + request.header("Cookie"), "text/plain");
        return http_response("404 Not Found", "", "");
    });

    GtkTestApp test;
    // This page loads twice. Without a query it goes to /login, which sets the cookie and returns
    // to it with "?back"; only then does it fetch.
    auto built = test.build("<!doctype html><script>"
                            "if (location.search !== '?back') { location.href = '"
        + service.origin()
        + "/login'; } else {"
          "  fetch('"
        + service.origin()
        + "/api/v1/user', { credentials: 'include' })"
          "    .then(function (r) { return r.text(); })"
          "    .then(function (t) { location.href = 'tandrel-app://localhost/report?' + encodeURIComponent(t); })"
          "    .catch(function (e) { location.href = 'tandrel-app://localhost/report?' + encodeURIComponent('error ' + "
          "e); });"
          "}</script>");
    ASSERT_TRUE(built) << built.error().message;
    EXPECT_EQ(test.run(), 0);
    ASSERT_EQ(test.reports.size(), 1u);
    // The body "cookie=session=signed-in" with each "=" encoded as %3D. A fetch that fails reports
    // a text starting with "error" instead.
    EXPECT_EQ(test.reports[0], "cookie%3Dsession%3Dsigned-in");
    std::filesystem::remove_all(home);
}
