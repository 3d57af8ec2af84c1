// The public interface around matching: argument combinations that are errors,
// the inputs echoed in a result, and copies.
#include <gtest/gtest.h>

#include <weburl/url_pattern.h>

#include "pattern_init.h"

namespace {

using weburl::UrlPattern;
using weburl::UrlPatternInit;

// Exercises UrlPattern through create, test and exec, which return either a value or an error. A
// failed expectation of the result object itself means an error, while comparing it with false
// means the call worked and found no match. Each test makes its own pattern and asserts that it
// exists before using it.
TEST(UrlPatternApi, BaseUrlBesideAnInitRecordIsAnError)
{
    EXPECT_FALSE(UrlPattern::create(pathname("/a"), std::string("https://example.com")));
    auto pattern = UrlPattern::create(pathname("/a"));
    ASSERT_TRUE(pattern);
    EXPECT_FALSE(pattern->test(pathname("/a"), std::string("https://example.com")));
    EXPECT_FALSE(pattern->exec(pathname("/a"), std::string("https://example.com")));
}

TEST(UrlPatternApi, UnparsableInputsDoNotMatch)
{
    auto pattern = UrlPattern::create(std::string("https://example.com/*"));
    ASSERT_TRUE(pattern);
    // Input that cannot be parsed is an ordinary non-match, so the call must succeed and hold
    // false.
    EXPECT_EQ(pattern->test(std::string("not a url")), false);
    EXPECT_EQ(pattern->test(std::string("/a"), std::string("not a base")), false);
    UrlPatternInit bad_port;
    bad_port.port = "http";
    EXPECT_EQ(pattern->test(bad_port), false);
}

TEST(UrlPatternApi, ResultEchoesItsInputsAndNamesItsGroups)
{
    auto pattern = UrlPattern::create(std::string("/books/:id(\\d+)/:rest*"), std::string("https://example.com"));
    ASSERT_TRUE(pattern);
    EXPECT_TRUE(pattern->has_regexp_groups());
    auto result = pattern->exec(std::string("/books/42"), std::string("https://example.com/shelf"));
    // The outer check rules out an error, the inner one a non-match.
    ASSERT_TRUE(result && *result);
    ASSERT_EQ((*result)->inputs.size(), 2u);
    EXPECT_EQ(std::get<std::string>((*result)->inputs[1]), "https://example.com/shelf");
    auto const& groups = (*result)->pathname.groups;
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0], (std::pair<std::string, std::optional<std::string>>("id", "42")));
    EXPECT_EQ(groups[1].first, "rest");
    // Nothing follows "/books/42", so the optional group took no part and has no value, which
    // differs from an empty string.
    EXPECT_EQ(groups[1].second, std::nullopt);
}

TEST(UrlPatternApi, IgnoreCaseAppliesToThePathAndAfter)
{
    auto pattern =
        UrlPattern::create(std::string("https://example.com/Docs?Q#H"), std::nullopt, { .ignore_case = true });
    ASSERT_TRUE(pattern);
    // The host matches because URL parsing lowercases it; the path, query and fragment need
    // ignore_case.
    EXPECT_EQ(pattern->test(std::string("https://EXAMPLE.com/docs?q#h")), true);
    auto strict = UrlPattern::create(std::string("https://example.com/Docs"));
    ASSERT_TRUE(strict);
    EXPECT_EQ(strict->test(std::string("https://example.com/docs")), false);
}

TEST(UrlPatternApi, CopiesMatchAlike)
{
    std::optional<UrlPattern> copy;
    {
        auto pattern = UrlPattern::create(std::string("https://*.example.com/:page"));
        ASSERT_TRUE(pattern);
        // The original is destroyed at the end of this block, so the copy must work without it.
        copy = *pattern;
    }
    EXPECT_EQ(copy->test(std::string("https://a.example.com/x")), true);
    EXPECT_EQ(copy->hostname(), "*.example.com");
}

}
