// The bridge in the real web view: the web-process module binds the entry
// point into each frame, the host decides each call from the frame's own URL,
// and the answer settles the promise in that frame.
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>
#include <gtk/gtk_app.h>
#include <gtk/test_http_server.h>

#include <weburl/percent_encoding.h>

#include "page_api_script.h"

namespace {

// Local pages may call these, and so may pages that `pattern` accepts.
shell::AccessTable access_with_remote(std::string const& pattern, std::initializer_list<char const*> keys)
{
    // Starts from one entry per key, for local pages. The loop below adds a second entry to each
    // key, for the remote pattern.
    auto table = local_access(keys);
    auto compiled = shell::remote_url_pattern(pattern);
    EXPECT_TRUE(compiled) << compiled.error().message;
    table.remote_patterns.push_back({ pattern, std::move(*compiled) });
    // The 0 is the index of the pattern just pushed. It is right because local_access leaves
    // remote_patterns empty; a table that already held patterns would need another index.
    for (auto& [key, entries] : table.allowed)
        entries.push_back({ 0, { "main" }, {} });
    return table;
}

std::string http_response(std::string const& body, std::string const& extra_headers = "")
{
    // Each extra header must bring its own line end, since "Connection" follows directly after it.
    // The length counts the body's bytes only.
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) + "\r\n"
        + extra_headers + "Connection: close\r\n\r\n" + body;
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
    // "print" is admitted here but has no handler, so it must answer "not found", while
    // "plugin:updater|check" is left out and must be refused. "greet" is left out as well, yet its
    // answer is "not found".
    test.access = local_access({ "plugin:app|version", "plugin:app|name", "plugin:webview|print" });
    // Promise.all keeps the order of its array, so the report's parts have fixed places whichever
    // answer comes first. The large argument has 9,437,184 characters, over the message limit of
    // 8,388,608 bytes. The last part is the result of `delete`: false means that the page cannot
    // remove the entry point.
    auto built = test.build(std::string("<!doctype html><script>") + report_script + R"JS(
var bridge = window.__TANDREL_BRIDGE__;
Promise.all([
  outcome(bridge.invoke('plugin:app|version')),
  outcome(bridge.invoke('plugin:updater|check')),
  outcome(bridge.invoke('greet', {})),
  outcome(bridge.invoke('plugin:webview|print')),
  outcome(bridge.invoke('plugin:app|name', 'not an object')),
  outcome(bridge.invoke('plugin:app|version', { big: 'x'.repeat(9 * 1024 * 1024) })),
  String(delete window.__TANDREL_BRIDGE__)
]).then(report);
</script>)JS");
    ASSERT_TRUE(built) << built.error().message;
    EXPECT_EQ(test.run(), 0);
    ASSERT_EQ(test.reports.size(), 1u);
    std::string expected =
        "ok:\"\"|error:Command plugin:updater|check not allowed by ACL|error:Command greet not found"
        "|error:Command plugin:webview|print not found|error:invalid call: \"args\" must be an object"
        "|error:invalid call: the message is larger than 8388608 bytes|false";
    // The page encodes its report to fit into a URL, so it has to be decoded before the
    // comparison.
    EXPECT_EQ(weburl::percent_decode(test.reports[0]), expected);
}

TEST(BridgeGtk, AFrameOfAnotherOriginIsJudgedByItsOwnUrl)
{
    // The framed page calls the bridge itself and posts the outcome to its parent, which makes the
    // report. The server is declared before the application and so outlives it.
    TestHttpServer server([](HttpRequest const&) {
        std::string body = "<!doctype html><script>window.__TANDREL_BRIDGE__.invoke('plugin:app|version').then("
                           "function (v) { parent.postMessage('ok:' + v, '*'); },"
                           "function (e) { parent.postMessage('error:' + e, '*'); });</script>";
        return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size())
            + "\r\nConnection: close\r\n\r\n" + body;
    });
    GtkTestApp test;
    // Admits the command for local pages only. Had the frame been judged by the top page's URL,
    // the call would have succeeded.
    test.access = local_access({ "plugin:app|version" });
    auto frame = "http://127.0.0.1:" + std::to_string(server.port()) + "/frame.html";
    // The message listener is set up in a script ahead of the iframe element, so the frame cannot
    // post before someone listens.
    auto built = test.build(std::string("<!doctype html><script>") + report_script + R"JS(
window.addEventListener('message', function (event) { report([event.data]); });
</script><iframe src=")JS"
        + frame + R"JS("></iframe>)JS");
    ASSERT_TRUE(built) << built.error().message;
    EXPECT_EQ(test.run(), 0);
    ASSERT_EQ(test.reports.size(), 1u);
    EXPECT_EQ(weburl::percent_decode(test.reports[0]), "error:Command plugin:app|version not allowed by ACL");
}

TEST(BridgeGtk, HostEventsReachPageListeners)
{
    GtkTestApp test;
    test.page_api_scripts = { shell_page_api_script() };
    test.access = local_access({ "plugin:event|listen", "plugin:event|emit" });
    // The page emits "ready" only after its listen call has settled. Emitting earlier could let
    // the host's event pass before the listener exists.
    auto built = test.build(std::string("<!doctype html><script>") + report_script + R"JS(
var shell = window.__TANDREL_SHELL__;
shell.event.listen('deep-link://new-url', function (message) {
  report([message.event, JSON.stringify(message.payload)]);
}).then(function () { return shell.event.emit('ready', 1); });
</script>)JS",
        {}, [&](shell::AppHandle const& app) -> base::Result<> {
            // Takes the handle by value, because the listener runs long after this setup function
            // has returned. From here the event goes to the page's listener, which makes the
            // report.
            app.listen("ready",
                [app](std::string_view) { app.emit("deep-link://new-url", R"(["tandrel://open/projects/42"])"); });
            return {};
        });
    ASSERT_TRUE(built) << built.error().message;
    EXPECT_EQ(test.run(), 0);
    ASSERT_EQ(test.reports.size(), 1u);
    EXPECT_EQ(weburl::percent_decode(test.reports[0]), "deep-link://new-url|[\"tandrel://open/projects/42\"]");
}

}

namespace {

// Frames post "label=outcome" to the top frame, which reports them sorted
// once `count` have arrived. The same page, served anywhere, plays both parts.
// Each frame first claims its URL's origin as its own (`origin` is a
// replaceable property of the page's window).
std::string framed_calls_page(std::string const& frames, int count)
{
    // The number put into the script is count + 1, for the top page's own result beside those of
    // the frames: five frames make it wait for six. Results arrive in no fixed order, so they are
    // sorted before the report.
    return std::string("<!doctype html><script>") + report_script + R"JS(
var bridge = window.__TANDREL_BRIDGE__;
var label = decodeURIComponent(location.search.slice(1));
if (window.top !== window) {
  self.origin = location.origin;
  outcome(bridge.invoke('plugin:app|version')).then(function (result) { parent.postMessage(label + '=' + result, '*'); });
} else {
  var results = [];
  outcome(bridge.invoke('plugin:app|version')).then(function (result) { results.push('top=' + result); });
  window.addEventListener('message', function (event) {
    results.push(event.data);
    if (results.length === )JS"
        + std::to_string(count + 1) + R"JS() report(results.sort());
  });
}
</script>)JS"
        + frames;
}

// A document with an opaque origin gets nothing whatever its URL, and the
// start page counts as local in the top frame only.
TEST(BridgeGtk, OpaqueOriginsAndFramedStartPagesGetNothing)
{
    TestHttpServer server([](HttpRequest const& request) {
        // The served page reports as the frame it is in.
        auto body = framed_calls_page("", 0);
        // The path includes the query, "/policy?remote-sandbox-policy", hence the test of its
        // start. This frame is sandboxed by the response header alone; its iframe element has no
        // sandbox attribute.
        bool sandbox_policy = request.path.starts_with("/policy");
        return http_response(body, sandbox_policy ? "Content-Security-Policy: sandbox allow-scripts\r\n" : "");
    });
    auto remote = "http://127.0.0.1:" + std::to_string(server.port());
    GtkTestApp test;
    // The pattern takes in each path on this server. A refusal of one of its sandboxed pages
    // therefore comes from the opaque origin, not from the URL.
    test.access = access_with_remote(remote + "/*", { "plugin:app|version" });
    // The query of each URL is the label under which that frame posts its outcome.
    auto frames = "<iframe src=\"" + remote + "/plain?remote\"></iframe>" + "<iframe sandbox=\"allow-scripts\" src=\""
        + remote + "/plain?remote-sandboxed\"></iframe>" + "<iframe src=\"" + remote
        + "/policy?remote-sandbox-policy\"></iframe>"
        + "<iframe src=\"tandrel-app://localhost/index.html?local\"></iframe>"
        + "<iframe sandbox=\"allow-scripts\" src=\"tandrel-app://localhost/index.html?local-sandboxed\"></iframe>";
    auto built = test.build(framed_calls_page(frames, 5));
    ASSERT_TRUE(built) << built.error().message;
    EXPECT_EQ(test.run(), 0);
    ASSERT_EQ(test.reports.size(), 1u);
    std::string const refused = "error:Command plugin:app|version not allowed by ACL";
    // This is the sorted order: "-" comes before "=" and before letters, so "local-sandboxed="
    // precedes "local=" and "remote-sandbox-policy=" precedes "remote-sandboxed=".
    EXPECT_EQ(weburl::percent_decode(test.reports[0]),
        "local-sandboxed=" + refused + "|local=" + refused + "|remote-sandbox-policy=" + refused
            + "|remote-sandboxed=" + refused + "|remote=ok:\"\"|top=ok:\"\"");
}

// A frame whose page was admitted, once it shows a page of another origin (the
// same host on another port), is judged by that page's own URL.
TEST(BridgeGtk, TheNextPageInTheSameFrameIsJudgedByItsOwnUrl)
{
    auto frame_page = [](std::string const& script) { return "<!doctype html><script>" + script + "</script>"; };
    // This server has to exist first, since its port goes into the URL to which the admitted page
    // moves on.
    TestHttpServer other([&](HttpRequest const&) {
        return http_response(frame_page("window.__TANDREL_BRIDGE__.invoke('plugin:app|version').then("
                                        "function (v) { parent.postMessage('second=ok:' + JSON.stringify(v), '*'); },"
                                        "function (e) { parent.postMessage('second=error:' + e, '*'); });"));
    });
    auto next = "http://127.0.0.1:" + std::to_string(other.port()) + "/second";
    // The page moves on only after its own call succeeded, and posts that result before it leaves.
    // The second result thus comes from a frame that had been admitted a moment before.
    TestHttpServer admitted([&](HttpRequest const&) {
        return http_response(frame_page("window.__TANDREL_BRIDGE__.invoke('plugin:app|version').then("
                                        "function (v) { parent.postMessage('first=ok:' + JSON.stringify(v), '*');"
                                        "  location.href = '"
            + next
            + "'; },"
              "function (e) { parent.postMessage('first=error:' + e, '*'); });"));
    });
    auto first = "http://127.0.0.1:" + std::to_string(admitted.port());
    GtkTestApp test;
    // The pattern contains the first server's port, so the second server, on the same host, does
    // not match it.
    test.access = access_with_remote(first + "/*", { "plugin:app|version" });
    auto built = test.build(std::string("<!doctype html><script>") + report_script + R"JS(
var results = [];
window.addEventListener('message', function (event) {
  results.push(event.data);
  if (results.length === 2) report(results);
});
</script><iframe src=")JS"
        + first + R"JS(/first"></iframe>)JS");
    ASSERT_TRUE(built) << built.error().message;
    EXPECT_EQ(test.run(), 0);
    ASSERT_EQ(test.reports.size(), 1u);
    // The results are not sorted here: their order shows that the frame was admitted before it was
    // refused.
    EXPECT_EQ(weburl::percent_decode(test.reports[0]),
        "first=ok:\"\"|second=error:Command plugin:app|version not allowed by ACL");
}

}
