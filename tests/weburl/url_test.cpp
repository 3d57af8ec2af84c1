// The library's own API beyond the conformance data: origins, bases given as
// text, state overrides, strict domain-to-ASCII and failure descriptions.
#include <weburl/url.h>

#include <gtest/gtest.h>

namespace {

// A failed parse is recorded and an empty Url returned, so the caller goes on. ASSERT_TRUE can't
// be used here, since it returns without a value and this function has to return one.
weburl::Url parsed(std::string_view input)
{
    auto url = weburl::parse(input);
    EXPECT_TRUE(url) << input << ": " << url.error().description;
    return url.value_or(weburl::Url {});
}

TEST(UrlOrigin, TuplesCompareBySchemeHostAndPort)
{
    struct Case {
        char const* a;
        char const* b;
        bool same;
    };
    // An omitted port equals the scheme's default, so ":443" changes nothing for https. User name
    // and password play no part, and a blob URL takes the origin of the URL inside it.
    Case const cases[] = {
        { "https://tandrel.app/a", "https://tandrel.app:443/b?c", true },
        { "https://tandrel.app/", "http://tandrel.app/", false },
        { "https://tandrel.app/", "https://www.tandrel.app/", false },
        { "http://localhost:8080/", "http://localhost:8081/", false },
        { "https://user:pw@tandrel.app/", "https://tandrel.app/", true },
        { "blob:https://tandrel.app/id", "https://tandrel.app/", true },
    };
    for (auto const& [a, b, same] : cases) {
        auto origin_a = weburl::origin(parsed(a));
        auto origin_b = weburl::origin(parsed(b));
        EXPECT_EQ(origin_a.same_origin(origin_b), same) << a << " vs " << b;
        // Asking in both directions checks that the comparison is symmetric.
        EXPECT_EQ(origin_b.same_origin(origin_a), same) << b << " vs " << a;
    }
}

TEST(UrlOrigin, OpaqueOriginsEqualNothingNotEvenThemselves)
{
    // None of these yields a scheme, host and port tuple. The blob row is opaque because the URL
    // inside it is, unlike a blob around an https URL.
    for (auto input : { "tandrel://open/x", "file:///tmp/a", "data:text/plain,x", "blob:tandrel://x", "about:blank" }) {
        auto origin = weburl::origin(parsed(input));
        EXPECT_TRUE(origin.opaque) << input;
        // Comparing an origin with itself gives false here, so same_origin can't serve as an
        // identity test.
        EXPECT_FALSE(origin.same_origin(origin)) << input;
        EXPECT_EQ(weburl::serialize(origin), "null");
    }
    // For contrast, a tuple origin is written out with its host in lower case and its port kept,
    // as 8443 is not the https default.
    EXPECT_EQ(parsed("https://EXAMPLE.com:8443/x").origin_text(), "https://example.com:8443");
}

TEST(UrlParse, BaseGivenAsTextMustParse)
{
    // The base ends in a slash, so "b" counts as a directory: ".." removes it, leaving "/a/", and
    // "c?d" is added there.
    auto url = weburl::parse("../c?d", std::string_view("https://tandrel.app/a/b/"));
    ASSERT_TRUE(url);
    EXPECT_EQ(url->href(), "https://tandrel.app/a/c?d");

    // The base is at fault, not "c". It has no scheme, so its own failure text follows the
    // "invalid base URL: " prefix.
    auto failure = weburl::parse("c", std::string_view("not a url"));
    ASSERT_FALSE(failure);
    EXPECT_EQ(failure.error().description, "invalid base URL: relative URL without a base");
}

TEST(UrlParse, FailuresCarryReadableDescriptions)
{
    struct Case {
        char const* input;
        char const* description;
    };
    Case const cases[] = {
        { "projects/42", "relative URL without a base" },
        { "https://", "missing host" },
        { "https://user@/x", "credentials without a host" },
        { "https://tandrel.app:99999/", "port number out of range" },
        { "https://tandrel.app:8x/", "invalid port" },
        { "https://[::1/", "unclosed IPv6 address" },
        { "https://[1:2:3]/", "invalid IPv6 address" },
        { "https://1.2.3.256/", "IPv4 address out of range" },
        { "https://1.2.3.4.5/", "IPv4 address with too many parts" },
        { "https://a b/", "forbidden code point in domain" },
        { "foo://a b/", "forbidden code point in host" },
        { "https://\xE2\x80\x8D.example/", "invalid international domain name" },
    };
    for (auto const& [input, description] : cases) {
        auto url = weburl::parse(input);
        // The message is evaluated only if the assertion fails, that is, when there is a URL to
        // print. Stopping here also keeps error() from being read on a success.
        ASSERT_FALSE(url) << input << " parsed to " << url->href();
        EXPECT_EQ(url.error().description, description) << input;
    }
}

TEST(UrlParse, HrefWithoutFragment)
{
    auto url = parsed("tandrel://open/projects/42?tab=files#top");
    // The second argument leaves out the fragment; the query stays.
    EXPECT_EQ(weburl::serialize(url, true), "tandrel://open/projects/42?tab=files");
    EXPECT_EQ(url.href(), "tandrel://open/projects/42?tab=files#top");
    // What follows "//" is the host even for a custom scheme, so "open" is not the first path
    // segment.
    EXPECT_EQ(url.host, "open");
    EXPECT_EQ(url.path, (std::vector<std::string> { "projects", "42" }));
}

TEST(UrlStateOverride, SettersKeepTheirLimits)
{
    struct Case {
        char const* href;
        weburl::ParserState state;
        char const* input;
        bool succeeds;
        char const* result;
    };
    using weburl::ParserState;
    // Success does not mean a change: "tandrel:" is accepted yet ignored, because a special scheme
    // can't become a non-special one, whereas "wss:" can replace https. A hostname refuses a port
    // that host accepts. Port 443 replaces 81 and then vanishes as the https default. In the path
    // row "a" is added, ".." removes it, and "b c" becomes "b%20c". In the query row "#" is
    // encoded instead of starting a fragment.
    Case const cases[] = {
        { "https://a.example/p", ParserState::hostname, "b.example", true, "https://b.example/p" },
        { "https://a.example/p", ParserState::hostname, "b.example:81", false, "https://a.example/p" },
        { "https://a.example/p", ParserState::host, "b.example:81", true, "https://b.example:81/p" },
        { "https://a.example:81/p", ParserState::port, "443", true, "https://a.example/p" },
        { "https://a.example/p", ParserState::port, "x", false, "https://a.example/p" },
        { "https://a.example/p", ParserState::scheme_start, "tandrel:", true, "https://a.example/p" },
        { "https://a.example/p", ParserState::scheme_start, "wss:", true, "wss://a.example/p" },
        { "https://a.example/p", ParserState::path_start, "a/../b c", true, "https://a.example/b%20c" },
        { "https://a.example/p", ParserState::query, "q=a b#c", true, "https://a.example/p?q=a%20b%23c" },
    };
    for (auto const& [href, state, input, succeeds, result] : cases) {
        auto url = parsed(href);
        auto copy = url;
        // The path state appends segments, so the old ones must go first; otherwise "p" would stay
        // and the result would be "/p/b%20c".
        if (state == ParserState::path_start)
            copy.path.clear();
        // The query state likewise appends, so it starts from a present but empty query.
        if (state == ParserState::query)
            copy.query = "";
        auto outcome = weburl::parse_with_state_override(input, copy, state);
        EXPECT_EQ(outcome.has_value(), succeeds) << href << " + " << input;
        // The parser writes into the copy, so a refused override is judged by the untouched
        // original. A caller gets the same all-or-nothing effect by keeping the copy only on
        // success.
        EXPECT_EQ((outcome ? copy : url).href(), result) << href << " + " << input;
    }
}

TEST(DomainToAscii, StrictModeAddsTheDnsChecks)
{
    struct Case {
        char const* domain;
        char const* lenient;  // nullptr: failure
        char const* strict;
    };
    // Strict mode adds refusals for the underscore, the leading hyphen and the empty label. The
    // empty domain and "a%b" fail in both modes. The first literal is split so that the "c" of
    // "cher" isn't read into the hex escape.
    Case const cases[] = {
        { "B\xC3\xBC"
          "cher.de",
            "xn--bcher-kva.de", "xn--bcher-kva.de" },
        { "Tandrel.APP", "tandrel.app", "tandrel.app" },
        { "a_b.example", "a_b.example", nullptr },
        { "-x.example", "-x.example", nullptr },
        { "a..example", "a..example", nullptr },
        { "", nullptr, nullptr },
        { "a%b", nullptr, nullptr },
    };
    for (auto const& [domain, lenient, strict] : cases) {
        for (bool be_strict : { false, true }) {
            auto expected = be_strict ? strict : lenient;
            auto result = weburl::domain_to_ascii(domain, be_strict);
            // A null expectation means failure and must not reach the text comparison. On the
            // other branch value_or supplies a visible marker, so an unexpected failure shows up
            // as a mismatch.
            if (expected)
                EXPECT_EQ(result.value_or("<failure>"), expected) << domain << (be_strict ? " strict" : "");
            else
                EXPECT_FALSE(result) << domain << (be_strict ? " strict" : "") << " gave " << *result;
        }
    }
}

}
