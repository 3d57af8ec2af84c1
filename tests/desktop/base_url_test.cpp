#include <base_url.h>

#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>

#include <navigation_guard.h>
#include <service.h>

namespace {

// Restores TANDREL_BASE_URL after each test.
class BaseUrl : public testing::Test {
protected:
    void SetUp() override
    {
        if (char const* value = std::getenv("TANDREL_BASE_URL"))
            saved_ = value;
    }
    void TearDown() override
    {
        if (saved_)
            setenv("TANDREL_BASE_URL", saved_->c_str(), 1);
        else
            unsetenv("TANDREL_BASE_URL");
    }

private:
    std::optional<std::string> saved_;
};

TEST_F(BaseUrl, UnsetGivesTheServiceOrigin)
{
    unsetenv("TANDREL_BASE_URL");
    EXPECT_EQ(desktop::base_url(), "https://" + std::string(desktop::service_domain));
    EXPECT_EQ(desktop::base_url(), desktop::default_base_url);
}

TEST_F(BaseUrl, TakesTheVariableExactly)
{
    for (char const* value : { "http://127.0.0.1:8080", "http://127.0.0.1:8080/", " http://x.test ", "", "not a url",
             "http://x.test/'\\", "https://caf\u00e9.test" }) {
        setenv("TANDREL_BASE_URL", value, 1);
        EXPECT_EQ(desktop::base_url(), value);
    }
}

TEST_F(BaseUrl, ReadsTheEnvironmentOnEveryCall)
{
    setenv("TANDREL_BASE_URL", "http://first.test", 1);
    EXPECT_EQ(desktop::base_url(), "http://first.test");
    setenv("TANDREL_BASE_URL", "http://second.test", 1);
    EXPECT_EQ(desktop::base_url(), "http://second.test");
    unsetenv("TANDREL_BASE_URL");
    EXPECT_EQ(desktop::base_url(), desktop::default_base_url);
}

TEST_F(BaseUrl, IgnoresAValueThatIsNotUtf8)
{
    for (char const* value : { "http://x.test/\xff", "http://caf\xe9.test", "\xc0\xaf", "\xed\xa0\x80", "\xe2\x82" }) {
        setenv("TANDREL_BASE_URL", value, 1);
        EXPECT_EQ(desktop::base_url(), desktop::default_base_url);
    }
}

// The base URL's origin joins connect-src exactly when the navigation guard
// can admit pages of that base URL: the policy and the guard never disagree.
TEST(BaseUrlConnectSource, IsTheOriginTheGuardAdmits)
{
    struct Case {
        std::string base;
        std::optional<std::string> source;
    };
    Case const cases[] = {
        { "http://127.0.0.1:8787", "http://127.0.0.1:8787" },
        { "http://127.0.0.1:8787/", "http://127.0.0.1:8787" },
        { "https://staging.example.com/app/", "https://staging.example.com" },  // a path is cut to the origin
        { "https://example.com:443/x", std::nullopt },                          // the parser drops the default port
        { "http://LOCALHOST:8080", std::nullopt },                              // nor is the host written as parsed
        { " http://127.0.0.1:8787 ", std::nullopt },                            // surrounding white space
        { "HTTP://127.0.0.1:8787", std::nullopt },
        { "ws://127.0.0.1:8787", std::nullopt },  // not http(s)
        { "file:///tmp/x", std::nullopt },
        { "tandrel-app://localhost/", std::nullopt },
        { "", std::nullopt },
        { "not a url", std::nullopt },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.base);
        EXPECT_EQ(desktop::base_url_connect_source(c.base), c.source);
        // The guard's view of a page right under the base URL, on the base URL's own origin.
        auto parsed = weburl::parse(c.base);
        if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https"))
            continue;
        auto page = weburl::parse(
            weburl::serialize(weburl::origin(*parsed)) + "/" + std::string(parsed->pathname().substr(1)) + "page");
        ASSERT_TRUE(page);
        auto policy = desktop::make_navigation_policy(c.base);
        EXPECT_EQ(desktop::navigation_allowed(policy, *page, page->href()), c.source.has_value()) << page->href();
    }
}

}
