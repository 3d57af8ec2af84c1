#include <navigation_guard.h>

#include <gtest/gtest.h>

#include <service.h>

namespace {

// "{d}" in a case stands for the service domain.
std::string with_domain(std::string_view text)
{
    std::string out(text);
    for (auto at = out.find("{d}"); at != std::string::npos; at = out.find("{d}", at))
        out.replace(at, 3, desktop::service_domain);
    return out;
}

struct GuardCase {
    std::string_view base;
    std::string_view target;
    bool allowed;
};

constexpr std::string_view default_base = "https://{d}";

GuardCase const guard_cases[] = {
    // Rule 1: the service domain, over any scheme, port, path or user information.
    { default_base, "https://{d}/", true }, { default_base, "https://{d}/dashboard?tab=1#top", true },
    { default_base, "http://{d}/", true }, { default_base, "http://{d}:8443/any/path", true },
    { default_base, "wss://{d}/socket", true }, { default_base, "https://user:secret@{d}/", true },
    { default_base, "HTTPS://{D}/Upper", true },  // the parser lowers scheme and host
    { "", "https://{d}/", true },
    // Rule 2: subdomains at any depth, but only at a dot boundary.
    { default_base, "https://app.{d}/", true }, { default_base, "https://a.b.c.{d}:9000/x", true },
    { default_base, "https://evil{d}/", false },
    { default_base, "https://{d}.evil.example/", false },  // begins with the default base's text
    { default_base, "https://{d}@evil.example/", false },  // user information, then another host
    { default_base, "https://evil.example/?next=https://{d}", false },
    // Rule 3: the local scheme, whatever its host and path.
    { default_base, "tandrel-app://localhost/index.html", true }, { default_base, "tandrel-app://localhost/", true },
    { default_base, "tandrel-app://elsewhere/any/path", true }, { "", "tandrel-app://localhost/index.html", true },
    // URLs without a host have an empty host and match nothing.
    { default_base, "about:blank", false }, { default_base, "data:text/html,hello", false },
    { default_base, "file:///etc/passwd", false }, { default_base, "mailto:someone@{d}", false },
    // Rule 4: a local development origin with a port.
    { "http://127.0.0.1:8080", "http://127.0.0.1:8080/", true },
    { "http://127.0.0.1:8080", "http://127.0.0.1:8080/dashboard", true },
    { "http://127.0.0.1:8080", "http://127.0.0.1:8081/", false },
    { "http://127.0.0.1:8080", "http://127.0.0.1/", false },
    { "http://127.0.0.1:8080", "https://127.0.0.1:8080/", false },
    { "http://localhost:3000", "http://localhost:30001/", false },              // text begins with the base
    { "http://127.0.0.1:8080", "http://127.0.0.1:8080@evil.example/", false },  // user information
    { "https://staging.example.com", "https://staging.example.com/", true },
    { "https://staging.example.com", "https://staging.example.com.evil.example/", false },  // more labels
    // Rule 4 with a path: a prefix of the text, also mid-segment.
    { "http://127.0.0.1:8080/app", "http://127.0.0.1:8080/app", true },
    { "http://127.0.0.1:8080/app", "http://127.0.0.1:8080/app/settings", true },
    { "http://127.0.0.1:8080/app", "http://127.0.0.1:8080/apple", true },
    { "http://127.0.0.1:8080/app", "http://127.0.0.1:8080/other", false },
    { "http://127.0.0.1:8080/app", "http://127.0.0.1:8080/", false },
    { "https://{d}/app", "https://{d}/other", true },  // rule 1 still applies
    // Rule 4 compares texts exactly: the base URL is nobody's to normalise.
    { "", "http://127.0.0.1:8080/", false }, { "HTTP://127.0.0.1:8080", "http://127.0.0.1:8080/", false },
    { "http://127.0.0.1:80", "http://127.0.0.1/", false },  // the parser drops the default port
    { " http://127.0.0.1:8080", "http://127.0.0.1:8080/", false },
    { "http://127.0.0.1:8080 ", "http://127.0.0.1:8080/", false },
    { "http://127.0.0.1:8080/ ", "http://127.0.0.1:8080/", false }, { "not a url", "http://127.0.0.1:8080/", false },
    { "127.0.0.1:8080", "http://127.0.0.1:8080/", false }, { "http://", "http://127.0.0.1:8080/", false },
    { "data:text/html,", "data:text/html,hello", false },  // an opaque origin admits nothing
};

TEST(NavigationGuard, AppliesTheRulesInOrder)
{
    for (auto const& c : guard_cases) {
        std::string base = with_domain(c.base);
        std::string input = with_domain(c.target);
        // "{D}": the service domain in upper case, as someone might type it.
        for (auto at = input.find("{D}"); at != std::string::npos; at = input.find("{D}")) {
            std::string upper(desktop::service_domain);
            for (auto& ch : upper)
                ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            input.replace(at, 3, upper);
        }
        auto target = weburl::parse(input);
        ASSERT_TRUE(target) << input;
        auto policy = desktop::make_navigation_policy(base);
        EXPECT_EQ(desktop::navigation_allowed(policy, *target, target->href()), c.allowed)
            << "base '" << base << "', target '" << target->href() << "'";
    }
}

TEST(NavigationGuard, WorksOutTheBaseOriginOnce)
{
    auto policy = desktop::make_navigation_policy("http://127.0.0.1:8080/app/");
    ASSERT_TRUE(policy.base_origin);
    EXPECT_EQ(weburl::serialize(*policy.base_origin), "http://127.0.0.1:8080");
    EXPECT_EQ(policy.base_url, "http://127.0.0.1:8080/app/");

    EXPECT_FALSE(desktop::make_navigation_policy("").base_origin);
    EXPECT_FALSE(desktop::make_navigation_policy("not a url").base_origin);
    EXPECT_FALSE(desktop::make_navigation_policy("data:,x").base_origin);
}

// The hook reports each refusal with exactly one line carrying the normalised
// target, and says nothing when it allows.
TEST(NavigationGuard, HookWritesOneLinePerRefusal)
{
    auto hook = desktop::navigation_guard("http://127.0.0.1:8080");
    auto refused = weburl::parse("HTTP://Evil.Example:80/a b");
    auto allowed = weburl::parse("http://127.0.0.1:8080/dashboard");
    ASSERT_TRUE(refused && allowed);

    // The hook ignores the web view that asks; it only needs some window.
    auto window = shell::Window(nullptr);
    testing::internal::CaptureStderr();
    bool first = hook(window, *refused, refused->href());
    bool second = hook(window, *allowed, allowed->href());
    bool third = hook(window, *refused, refused->href());
    std::string output = testing::internal::GetCapturedStderr();

    EXPECT_FALSE(first);
    EXPECT_TRUE(second);
    EXPECT_FALSE(third);
    EXPECT_EQ(output,
        "[nav-guard] blocked: http://evil.example/a%20b\n"
        "[nav-guard] blocked: http://evil.example/a%20b\n");
}

}
