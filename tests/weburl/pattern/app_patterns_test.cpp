// The two remote-page patterns the application grants host commands to, as the
// generated application context carries them, for the service domain
// "tandrel.app": the domain itself and any subdomain, over HTTPS on the
// default port only.
#include <gtest/gtest.h>

#include <context.h>
#include <weburl/url_pattern.h>

#include "test_names.h"

namespace {

using weburl::UrlPattern;

struct Case {
    char const* url;
    bool service_domain;  // accepted by "https://tandrel.app/*"
    bool subdomain;       // accepted by "https://*.tandrel.app/*"
};

void PrintTo(Case const& c, std::ostream* out) { *out << c.url; }

// The granted remote patterns: the service domain's, then its subdomains'.
std::vector<shell::RemotePattern> const& granted_patterns()
{
    static shell::Context const context = desktop::build_context(desktop::embedded_assets());
    return context.access.remote_patterns;
}

class AppPatterns : public testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        if (std::string_view(TANDREL_SERVICE_DOMAIN) != "tandrel.app")
            GTEST_SKIP() << "the cases are written for the service domain tandrel.app";
        ASSERT_EQ(granted_patterns().size(), 2u);
    }
};

TEST_P(AppPatterns, AcceptOnlyTheServiceAndItsSubdomainsOverHttps)
{
    auto const& service_domain = granted_patterns()[0].pattern;
    auto const& subdomain = granted_patterns()[1].pattern;
    EXPECT_EQ(granted_patterns()[0].text, "https://tandrel.app/*");
    EXPECT_EQ(granted_patterns()[1].text, "https://*.tandrel.app/*");
    auto const& c = GetParam();
    EXPECT_EQ(service_domain.test(std::string(c.url)), c.service_domain) << c.url;
    EXPECT_EQ(subdomain.test(std::string(c.url)), c.subdomain) << c.url;
}

INSTANTIATE_TEST_SUITE_P(Urls, AppPatterns,
    testing::Values(
        // The bare domain, with any path, query and fragment.
        Case { "https://tandrel.app", true, false }, Case { "https://tandrel.app/", true, false },
        Case { "https://tandrel.app/dashboard?tab=1#top", true, false },
        Case { "https://TANDREL.APP/login", true, false }, Case { "https://tandrel.app:443/", true, false },
        // Subdomains, nested ones too.
        Case { "https://www.tandrel.app/", false, true }, Case { "https://eu.api.tandrel.app/v1/user", false, true },
        Case { "https://www.tandrel.app:443/x", false, true },
        // Look-alike hosts: the domain's text, but not at a dot boundary.
        Case { "https://eviltandrel.app/", false, false }, Case { "https://www.eviltandrel.app/", false, false },
        Case { "https://tandrel.app.evil.example/", false, false },
        Case { "https://www.tandrel.app.evil.example/", false, false },
        Case { "https://evil.example/.tandrel.app/", false, false },
        Case { "https://evil.example/?https://tandrel.app/", false, false },
        Case { "https://tandrel.apps/", false, false },
        // Plain HTTP and other schemes.
        Case { "http://tandrel.app/", false, false }, Case { "http://www.tandrel.app/", false, false },
        Case { "wss://tandrel.app/", false, false }, Case { "tandrel://open/projects/42", false, false },
        // Any port other than the default.
        Case { "https://tandrel.app:8443/", false, false }, Case { "https://www.tandrel.app:444/", false, false },
        Case { "https://tandrel.app:80/", false, false }),
    [](auto const& info) { return case_name(info.param.url, info.index); });

TEST(AppPatternsText, ComponentsAreAsWritten)
{
    auto pattern = UrlPattern::create(std::string("https://*.tandrel.app/*"));
    ASSERT_TRUE(pattern);
    EXPECT_EQ(pattern->protocol(), "https");
    EXPECT_EQ(pattern->hostname(), "*.tandrel.app");
    EXPECT_EQ(pattern->port(), "");
    EXPECT_EQ(pattern->pathname(), "/*");
    EXPECT_EQ(pattern->search(), "*");
    EXPECT_EQ(pattern->hash(), "*");
}

TEST(AppPatternsText, WildcardHostCapturesTheSubdomain)
{
    auto pattern = UrlPattern::create(std::string("https://*.tandrel.app/*"));
    ASSERT_TRUE(pattern);
    auto result = pattern->exec(std::string("https://eu.api.tandrel.app/v1"));
    ASSERT_TRUE(result && *result);
    ASSERT_EQ((*result)->hostname.groups.size(), 1u);
    EXPECT_EQ((*result)->hostname.groups[0].second, "eu.api");
    EXPECT_EQ((*result)->pathname.groups[0].second, "v1");
}

}
