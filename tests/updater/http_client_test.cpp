#include <cstdlib>
#include <gtest/gtest.h>

#include <https_test_server.h>
#include <updater/http_client.h>

namespace updater {
namespace {

using testing::HttpsTestServer;
using testing::Route;

struct Response {
    UpdateResult<ResponseHead> head;
    std::string body;
};

Response get(std::string url, RequestSettings settings = {})
{
    std::string body;
    GetRequest request {
        .url = std::move(url),
        .settings = std::move(settings),
        .on_head = {},
        .on_chunk = [&](std::span<char const> chunk) {
            body.append(chunk.data(), chunk.size());
            return true;
        },
    };
    auto head = http_get(request);
    return { std::move(head), std::move(body) };
}

// Sets an environment variable for the life of the object.
class ScopedEnvironment {
public:
    ScopedEnvironment(char const* name, char const* value)
        : name_(name)
    {
        if (auto const* old = std::getenv(name))
            old_ = old;
        setenv(name, value, 1);
    }
    ~ScopedEnvironment()
    {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    char const* name_;
    std::optional<std::string> old_;
};

TEST(HttpClient, GetsStatusHeadersAndBodyAndSendsItsOwnHeaders)
{
    HttpsTestServer server;
    server.set_route("/latest.json", { .status = 200, .body = "{\"version\":\"1.0.0\"}", .headers = { { "X-Release", "yes" } } });

    RequestSettings settings;
    settings.headers.emplace("Accept", "application/json");
    settings.headers.emplace("X-Custom", "42");
    auto response = get(server.url("/latest.json"), settings);

    ASSERT_TRUE(response.head) << response.head.error().text;
    EXPECT_EQ(response.head->status, 200);
    EXPECT_EQ(response.head->headers.at("x-release"), "yes");  // names compare without case
    EXPECT_EQ(response.body, "{\"version\":\"1.0.0\"}");
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].headers["user-agent"], "tandrel-updater/1.0.0");
    EXPECT_EQ(requests[0].headers["accept"], "application/json");
    EXPECT_EQ(requests[0].headers["x-custom"], "42");
}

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

    auto ten = get(server.url("/hop/1"));
    ASSERT_TRUE(ten.head) << ten.head.error().text;
    EXPECT_EQ(ten.head->status, 200);
    EXPECT_EQ(ten.body, "arrived");

    auto eleven = get(server.url("/hop/0"));
    ASSERT_FALSE(eleven.head);
    EXPECT_EQ(eleven.head.error().kind, UpdateError::Kind::Network);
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
    EXPECT_EQ(response.head.error().kind, UpdateError::Kind::Network);
    EXPECT_TRUE(server.requests().empty());
}

TEST(HttpClient, ReportsARefusedConnection)
{
    auto response = get("https://127.0.0.1:" + std::to_string(testing::unused_port()) + "/latest.json");
    ASSERT_FALSE(response.head);
    EXPECT_EQ(response.head.error().kind, UpdateError::Kind::Network);
    EXPECT_NE(response.head.error().text.find("127.0.0.1"), std::string::npos) << response.head.error().text;
}

TEST(HttpClient, ABodyThatBreaksOffIsAFailureAfterTheHead)
{
    HttpsTestServer server;
    server.set_route("/package", { .body = std::string(10000, 'x'), .truncate = 100 });
    bool head_seen = false;
    GetRequest request {
        .url = server.url("/package"),
        .settings = {},
        .on_head = [&](ResponseHead const& head) {
            head_seen = true;
            EXPECT_EQ(head.status, 200);
            return true;
        },
        .on_chunk = [](std::span<char const>) { return true; },
    };
    auto result = http_get(request);
    EXPECT_TRUE(head_seen);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, UpdateError::Kind::Network);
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
        .on_chunk = [&](std::span<char const>) {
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
    auto const dead_proxy = "http://127.0.0.1:" + std::to_string(testing::unused_port());
    ScopedEnvironment no_proxy("no_proxy", "");
    ScopedEnvironment no_proxy_upper("NO_PROXY", "");
    ScopedEnvironment https_proxy("https_proxy", dead_proxy.c_str());

    // The environment's proxy is used by default...
    EXPECT_FALSE(get(server.url("/latest.json")).head);
    // ...and not with the no-proxy flag.
    auto direct = get(server.url("/latest.json"), { .headers = {}, .timeout = {}, .proxy = {}, .no_proxy = true });
    EXPECT_TRUE(direct.head) << direct.head.error().text;
    // An explicit proxy wins over the environment.
    ScopedEnvironment unset_proxy("https_proxy", "");
    auto through = get(server.url("/latest.json"), { .headers = {}, .timeout = {}, .proxy = dead_proxy, .no_proxy = false });
    EXPECT_FALSE(through.head);
    auto invalid = get(server.url("/latest.json"), { .headers = {}, .timeout = {}, .proxy = "not a url", .no_proxy = false });
    ASSERT_FALSE(invalid.head);
    EXPECT_NE(invalid.head.error().text.find("proxy"), std::string::npos);
}

TEST(HttpClient, StatusWithReason)
{
    EXPECT_EQ(status_with_reason(404), "404 Not Found");
    EXPECT_EQ(status_with_reason(500), "500 Internal Server Error");
    EXPECT_EQ(status_with_reason(200), "200 OK");
    EXPECT_EQ(status_with_reason(599), "599");
}

}
}
