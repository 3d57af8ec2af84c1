// The bridge in the real web view: the web-process module binds the entry
// point into each frame, the host decides each call from the frame's own URL,
// and the answer settles the promise in that frame.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <weburl/percent_encoding.h>

#include <gtk/gtk_app.h>
#include <gtk/test_http_server.h>

namespace {

// Local pages in the window "main" may call these.
shell::AccessTable local_access(std::initializer_list<char const*> keys)
{
    shell::AccessTable table;
    for (auto key : keys)
        table.allowed.emplace(key, std::vector<shell::AccessEntry> { { std::nullopt, { "main" }, {} } });
    return table;
}

std::string read_file(char const* path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Reports every outcome, in order, joined by "|".
constexpr char report_script[] = R"JS(
function outcome(promise) {
  return promise.then(function (value) { return 'ok:' + JSON.stringify(value); },
                      function (error) { return 'error:' + error; });
}
function report(parts) {
  location.href = 'tandrel-app://localhost/report?' + encodeURIComponent(parts.join('|'));
}
)JS";

TEST(BridgeGtk, LocalPageCallsAreDecidedAndAnswered)
{
    GtkTestApp test;
    test.access = local_access({ "plugin:app|version", "plugin:app|name", "plugin:image|new" });
    auto built = test.build(std::string("<!doctype html><script>") + report_script + R"JS(
var bridge = window.__TANDREL_BRIDGE__;
Promise.all([
  outcome(bridge.invoke('plugin:app|version')),
  outcome(bridge.invoke('plugin:updater|check')),
  outcome(bridge.invoke('greet', {})),
  outcome(bridge.invoke('plugin:image|new')),
  outcome(bridge.invoke('plugin:app|name', 'not an object')),
  outcome(bridge.invoke('plugin:app|version', { big: 'x'.repeat(9 * 1024 * 1024) })),
  String(delete window.__TANDREL_BRIDGE__)
]).then(report);
</script>)JS");
    ASSERT_TRUE(built) << built.error().message;
    EXPECT_EQ(test.run(), 0);
    ASSERT_EQ(test.reports.size(), 1u);
    std::string expected = "ok:\"\"|error:Command plugin:updater|check not allowed by ACL|error:Command greet not found"
                           "|error:Command plugin:image|new not found|error:invalid call: \"args\" must be an object"
                           "|error:invalid call: the message is larger than 8388608 bytes|false";
    EXPECT_EQ(weburl::percent_decode(test.reports[0]), expected);
}

TEST(BridgeGtk, AFrameOfAnotherOriginIsJudgedByItsOwnUrl)
{
    TestHttpServer server([](HttpRequest const&) {
        std::string body = "<!doctype html><script>window.__TANDREL_BRIDGE__.invoke('plugin:app|version').then("
                           "function (v) { parent.postMessage('ok:' + v, '*'); },"
                           "function (e) { parent.postMessage('error:' + e, '*'); });</script>";
        return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size())
            + "\r\nConnection: close\r\n\r\n" + body;
    });
    GtkTestApp test;
    test.access = local_access({ "plugin:app|version" });
    auto frame = "http://127.0.0.1:" + std::to_string(server.port()) + "/frame.html";
    auto built = test.build(std::string("<!doctype html><script>") + report_script + R"JS(
window.addEventListener('message', function (event) { report([event.data]); });
</script><iframe src=")JS" + frame + R"JS("></iframe>)JS");
    ASSERT_TRUE(built) << built.error().message;
    EXPECT_EQ(test.run(), 0);
    ASSERT_EQ(test.reports.size(), 1u);
    EXPECT_EQ(weburl::percent_decode(test.reports[0]), "error:Command plugin:app|version not allowed by ACL");
}

TEST(BridgeGtk, HostEventsReachPageListeners)
{
    GtkTestApp test;
    test.page_api_scripts = { read_file(SHELL_PAGE_API_SCRIPT) };
    test.access = local_access({ "plugin:event|listen", "plugin:event|emit" });
    auto built = test.build(std::string("<!doctype html><script>") + report_script + R"JS(
var shell = window.__TANDREL_SHELL__;
shell.event.listen('deep-link://new-url', function (message) {
  report([message.event, JSON.stringify(message.payload)]);
}).then(function () { return shell.event.emit('ready', 1); });
</script>)JS",
        {}, [&](shell::AppHandle const& app) -> shell::Result<> {
            app.listen("ready", [app](std::string_view) { app.emit("deep-link://new-url", R"(["tandrel://open/projects/42"])"); });
            return {};
        });
    ASSERT_TRUE(built) << built.error().message;
    EXPECT_EQ(test.run(), 0);
    ASSERT_EQ(test.reports.size(), 1u);
    EXPECT_EQ(weburl::percent_decode(test.reports[0]), "deep-link://new-url|[\"tandrel://open/projects/42\"]");
}

}
