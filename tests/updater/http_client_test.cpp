/*
 * Tests http_get over real connections, mostly to a local HTTPS server, and checks what it reports
 * for answers, redirects, broken transfers, proxies, timeouts and cancellation. A complete
 * exchange gives the response head whatever its status, while a transport failure gives an error
 * whose text names the URL. The helper get collects the body; tests that care about the callbacks
 * build the request themselves. Each test server points SSL_CERT_FILE at its own authority and
 * adds the local addresses to no_proxy while it lives. The order in which servers and environment
 * changes are made therefore matters.
 */
#include <updater/http_client.h>

#include <cstdlib>
#include <future>
#include <utility>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <https_test_server.h>

namespace updater {
namespace {

using testing::HttpsTestServer;
using testing::Route;

// The head may hold an error while the body still has the pieces that arrived before the failure.
struct Response {
    UpdateResult<ResponseHead> head;
    std::string body;
};

Response get(std::string url, RequestSettings settings = {})
{
    std::string body;
    // The chunk callback writes into the local body, so body may be moved out only after http_get
    // has returned. Returning true asks for more. An empty on_head means that the head is not
    // looked at before the body.
    GetRequest request {
        .url = std::move(url),
        .settings = std::move(settings),
        .on_head = {},
        .on_chunk =
            [&](std::span<char const> chunk) {
                body.append(chunk.data(), chunk.size());
                return true;
            },
    };
    auto head = http_get(request);
    return { std::move(head), std::move(body) };
}

// Sets an environment variable (or, given nullptr, removes it) for the life of the object.
class ScopedEnvironment {
public:
    ScopedEnvironment(char const* name, char const* value)
        : name_(name)
    {
        // The old value is copied, because the pointer from getenv may no longer be valid once
        // setenv has run. If the variable was not set, old_ stays empty, and the destructor then
        // removes the variable instead of leaving it as an empty text.
        if (auto const* old = std::getenv(name))
            old_ = old;
        // An empty string and nullptr differ: "" sets the variable to an empty value, nullptr
        // removes it.
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object. The tests pass string
    // literals.
    char const* name_;
    std::optional<std::string> old_;
};

TEST(HttpClient, GetsStatusHeadersAndBodyAndSendsItsOwnHeaders)
{
    HttpsTestServer server;
    server.set_route(
        "/latest.json", { .status = 200, .body = "{\"version\":\"1.0.0\"}", .headers = { { "X-Release", "yes" } } });

    RequestSettings settings;
    settings.headers.emplace("Accept", "application/json");
    settings.headers.emplace("X-Custom", "42");
    auto response = get(server.url("/latest.json"), settings);

    ASSERT_TRUE(response.head) << response.head.error().text;
    EXPECT_EQ(response.head->status, 200);
    EXPECT_EQ(response.head->headers.at("x-release"), "yes");  // names compare without case
    EXPECT_EQ(response.body, "{\"version\":\"1.0.0\"}");
    // The copy is not const because operator[] on the header map below may insert an entry. A
    // header that was not sent then reads as empty and fails the comparison.
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    // No test setting asks for this header; the client adds it by itself.
    EXPECT_EQ(requests[0].headers["user-agent"], "tandrel-updater/1.0.0");
    EXPECT_EQ(requests[0].headers["accept"], "application/json");
    EXPECT_EQ(requests[0].headers["x-custom"], "42");
}

// A status such as 500 is left for the caller to judge. Only a failure to complete the exchange is
// an error, and a 204 without a body is complete.
TEST(HttpClient, AnyStatusIsAResponse)
{
    HttpsTestServer server;
    server.set_route("/gone", { .status = 500, .body = "broken" });
    server.set_route("/empty", { .status = 204 });

    auto broken = get(server.url("/gone"));
    ASSERT_TRUE(broken.head);
    EXPECT_EQ(broken.head->status, 500);
    auto empty = get(server.url("/empty"));
    ASSERT_TRUE(empty.head);
    EXPECT_EQ(empty.head->status, 204);
    EXPECT_EQ(empty.body, "");
}

TEST(HttpClient, FollowsAtMostTenRedirects)
{
    HttpsTestServer server;
    // /hop/0 -> /hop/1 -> ... -> /hop/11 (the answer)
    for (int hop = 0; hop <= 10; ++hop)
        server.set_route("/hop/" + std::to_string(hop), { .redirect = "/hop/" + std::to_string(hop + 1) });
    server.set_route("/hop/11", { .body = "arrived" });

    // From /hop/1 the client passes the redirects 1 to 10, exactly ten, and lands on /hop/11.
    // Starting at /hop/0 makes it eleven, which must fail.
    auto ten = get(server.url("/hop/1"));
    ASSERT_TRUE(ten.head) << ten.head.error().text;
    EXPECT_EQ(ten.head->status, 200);
    EXPECT_EQ(ten.body, "arrived");

    auto eleven = get(server.url("/hop/0"));
    ASSERT_FALSE(eleven.head);
    EXPECT_TRUE(eleven.head.error().text.starts_with("error sending request for url (")) << eleven.head.error().text;
    // Nothing from the redirect answers may have been passed on as body.
    EXPECT_EQ(eleven.body, "");
}

TEST(HttpClient, RefusesAServerItsTrustStoreDoesNotKnow)
{
    HttpsTestServer server;
    server.set_route("/latest.json", { .body = "{}" });
    // Another authority, made by a second server, is the only trusted one now.
    HttpsTestServer stranger;
    auto response = get(server.url("/latest.json"));
    ASSERT_FALSE(response.head);
    EXPECT_TRUE(response.head.error().text.starts_with("error sending request for url ("))
        << response.head.error().text;
    // The TLS handshake fails on the unknown certificate before any HTTP request is sent, so the
    // server has nothing in its log.
    EXPECT_TRUE(server.requests().empty());
}

TEST(HttpClient, ReportsARefusedConnection)
{
    // Nothing listens on an unused port, so the loopback address refuses the connection right
    // away.
    auto response = get("https://127.0.0.1:" + std::to_string(testing::unused_port()) + "/latest.json");
    ASSERT_FALSE(response.head);
    EXPECT_TRUE(response.head.error().text.starts_with("error sending request for url ("))
        << response.head.error().text;
    EXPECT_NE(response.head.error().text.find("127.0.0.1"), std::string::npos) << response.head.error().text;
}

TEST(HttpClient, ABodyThatBreaksOffIsAFailureAfterTheHead)
{
    HttpsTestServer server;
    // Of the 10000 bytes only the first 100 are sent before the server breaks off.
    server.set_route("/package", { .body = std::string(10000, 'x'), .truncate = 100 });
    bool head_seen = false;
    GetRequest request {
        .url = server.url("/package"),
        .settings = {},
        .on_head =
            [&](ResponseHead const& head) {
                head_seen = true;
                EXPECT_EQ(head.status, 200);
                return true;
            },
        .on_chunk = [](std::span<char const>) { return true; },
    };
    auto result = http_get(request);
    // The head came through with status 200 and the result is still an error. A caller must not
    // take on_head as proof that the transfer succeeded.
    EXPECT_TRUE(head_seen);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().text.starts_with("error sending request for url (")) << result.error().text;
}

TEST(HttpClient, TheCallerMayStopAfterTheHead)
{
    HttpsTestServer server;
    server.set_route("/package", { .status = 404, .body = "not here" });
    bool chunk_seen = false;
    GetRequest request {
        .url = server.url("/package"),
        .settings = {},
        .on_head = [](ResponseHead const&) { return false; },
        .on_chunk =
            [&](std::span<char const>) {
                chunk_seen = true;
                return true;
            },
    };
    auto result = http_get(request);
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_EQ(result->status, 404);
    EXPECT_FALSE(chunk_seen);
}

TEST(HttpClient, ProxySettings)
{
    HttpsTestServer server;
    server.set_route("/latest.json", { .body = "{}" });
    // Nothing listens at this address, so a request sent through it fails. A failure below thus
    // shows that the proxy was used, and a success that it was passed by.
    auto const dead_proxy = "http://127.0.0.1:" + std::to_string(testing::unused_port());
    ScopedEnvironment no_proxy("no_proxy", "");
    ScopedEnvironment no_proxy_upper("NO_PROXY", "");
    ScopedEnvironment https_proxy("https_proxy", dead_proxy.c_str());

    // The environment's proxy is used by default...
    EXPECT_FALSE(get(server.url("/latest.json")).head);
    // ...and not with the no-proxy flag.
    RequestSettings direct_settings;
    direct_settings.no_proxy = true;
    auto direct = get(server.url("/latest.json"), direct_settings);
    EXPECT_TRUE(direct.head) << direct.head.error().text;
    // An explicit proxy wins over the environment.
    ScopedEnvironment unset_proxy("https_proxy", "");
    RequestSettings proxied;
    proxied.proxy = dead_proxy;
    auto through = get(server.url("/latest.json"), proxied);
    EXPECT_FALSE(through.head);
    proxied.proxy = "not a url";
    auto invalid = get(server.url("/latest.json"), proxied);
    ASSERT_FALSE(invalid.head);
    // A proxy setting that is not a URL must be reported as such and not be ignored, which would
    // send the request directly.
    EXPECT_NE(invalid.head.error().text.find("proxy"), std::string::npos);
}

TEST(HttpClient, OnlyHttpsIsFetchedAlsoAfterARedirect)
{
    // The last server made is the one whose authority is trusted.
    HttpsTestServer plain(HttpsTestServer::Transport::PlainHttp);
    HttpsTestServer server;
    // The route answers any path, so a request that did reach the plain server would succeed and
    // show up in its log.
    plain.set_route("*", { .body = "{\"version\":\"0.1.0\"}" });
    server.set_route("/to-http", { .redirect = plain.url("/old.json") });
    server.set_route("/to-https", { .redirect = server.url("/latest.json") });
    server.set_route("/latest.json", { .body = "{}" });

    // A redirect as such is allowed; this one stays on https and must work, which shows that the
    // refusal below is about the scheme.
    auto followed = get(server.url("/to-https"));
    ASSERT_TRUE(followed.head) << followed.head.error().text;
    EXPECT_EQ(followed.body, "{}");

    auto redirected = get(server.url("/to-http"));
    ASSERT_FALSE(redirected.head);
    // The message names both ends of the redirect, while the direct request below names its single
    // URL.
    EXPECT_EQ(redirected.head.error().text,
        "Refusing a redirect from " + server.url("/to-http") + " to " + plain.url("/old.json")
            + ": updates are only fetched over `https`");
    EXPECT_EQ(redirected.body, "");

    auto direct = get(plain.url("/old.json"));
    ASSERT_FALSE(direct.head);
    EXPECT_EQ(direct.head.error().text,
        "Refusing to connect to " + plain.url("/old.json") + ": updates are only fetched over `https`");
    // Checked after both attempts: neither the redirect nor the direct URL led to a request in the
    // clear.
    EXPECT_TRUE(plain.requests().empty());
}

// Bounds on a transfer, made short here; the application's are 30 s to connect
// and a minute below 1 KiB/s.
TEST(HttpClient, StalledTransfersAreGivenUp)
{
    HttpsTestServer server;
    server.set_route("/package", { .body = std::string(100000, 'x'), .stall = 10 });
    RequestSettings settings;
    // Only the time is shortened; the speed below which a transfer counts as stalled keeps its
    // default. The server's pause lasts longer than this, so the client has to give up first.
    settings.limits.low_speed_time = std::chrono::seconds(1);
    auto stalled = get(server.url("/package"), settings);
    ASSERT_FALSE(stalled.head);
    EXPECT_TRUE(stalled.head.error().text.starts_with("error sending request for url (")) << stalled.head.error().text;
    EXPECT_NE(stalled.head.error().text.find("too slow"), std::string::npos) << stalled.head.error().text;

    // A server that takes the connection but never answers the TLS handshake.
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in the address is still zero, so the system picks a free one. getsockname then
    // writes the chosen port back into address, where the URL below reads it.
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The system completes TCP connections for a listening socket even if accept is not called.
    // The client therefore gets connected and then waits for a TLS answer that does not come,
    // which shows that connect_timeout covers the handshake too.
    ASSERT_EQ(listen(listener, 4), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    settings.limits.connect_timeout = std::chrono::seconds(1);
    auto silent = get("https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/latest.json", settings);
    // The socket is closed before the checks, since a failed ASSERT returns from the test at once
    // and would leave it open.
    close(listener);
    ASSERT_FALSE(silent.head);
    EXPECT_TRUE(silent.head.error().text.starts_with("error sending request for url (")) << silent.head.error().text;
    EXPECT_NE(silent.head.error().text.find("timeout"), std::string::npos) << silent.head.error().text;
}

TEST(HttpClient, ACancellationEndsATransferThatWaits)
{
    HttpsTestServer server;
    server.set_route("/package", { .body = std::string(100000, 'x'), .stall = 10 });
    auto cancellation = std::make_shared<Cancellation>();
    RequestSettings settings;
    settings.cancellation = cancellation;
    // The test thread must wait until a piece has arrived. Cancelling earlier could hit the
    // request before it starts, which is the separate case further down.
    std::promise<void> first_piece;
    bool first = true;
    GetRequest request {
        .url = server.url("/package"),
        .settings = settings,
        .on_head = {},
        .on_chunk =
            [&](std::span<char const>) {
                // A promise can be fulfilled only once and throws on a second set_value, but the
                // callback may run for many pieces. exchange returns true for the first one only.
                if (std::exchange(first, false))
                    first_piece.set_value();
                return true;
            },
    };
    // The async policy forces a thread of its own. A deferred call would run only at get(), and
    // the wait for the first piece would not end.
    auto transfer = std::async(std::launch::async, [&] { return http_get(request); });
    first_piece.get_future().wait();
    cancellation->cancel();
    // The bound only keeps a broken build from hanging the suite.
    ASSERT_EQ(transfer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    auto result = transfer.get();
    ASSERT_FALSE(result);
    // The caller can tell a cancellation from a failed transfer by the kind, without comparing
    // texts.
    EXPECT_EQ(result.error().kind, UpdateError::Kind::Cancelled);
    EXPECT_EQ(result.error().text, cancelled_text);

    // Once raised, nothing is asked at all.
    auto later = get(server.url("/package"), settings);
    ASSERT_FALSE(later.head);
    EXPECT_EQ(later.head.error().kind, UpdateError::Kind::Cancelled);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(HttpsTestServer, LeavesTheEnvironmentAsItFoundIt)
{
    ScopedEnvironment cert_file("SSL_CERT_FILE", "/etc/ssl/certs/ca-certificates.crt");
    ScopedEnvironment no_proxy("no_proxy", "example.org");
    // The variable starts out unset, to check that the server removes it again afterwards and does
    // not leave an empty value behind.
    ScopedEnvironment no_proxy_upper("NO_PROXY", nullptr);
    {
        // The inner block ends the server's life before the last three checks, which look at what
        // its destructor restored.
        HttpsTestServer server;
        EXPECT_EQ(std::string(std::getenv("SSL_CERT_FILE")), server.ca_file().native());
        // The local addresses are appended to the list already there, so hosts that the user
        // excluded from the proxy stay excluded.
        EXPECT_EQ(std::string(std::getenv("no_proxy")), "example.org,127.0.0.1,localhost");
    }
    EXPECT_EQ(std::string(std::getenv("SSL_CERT_FILE")), "/etc/ssl/certs/ca-certificates.crt");
    EXPECT_EQ(std::string(std::getenv("no_proxy")), "example.org");
    EXPECT_EQ(std::getenv("NO_PROXY"), nullptr);
}

TEST(HttpClient, StatusWithReason)
{
    EXPECT_EQ(status_with_reason(404), "404 Not Found");
    EXPECT_EQ(status_with_reason(500), "500 Internal Server Error");
    EXPECT_EQ(status_with_reason(200), "200 OK");
    // A code without a known reason gives the number alone, with no space after it.
    EXPECT_EQ(status_with_reason(599), "599");
}

}
}
