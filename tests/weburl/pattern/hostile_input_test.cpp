// Hostile patterns and inputs end in a value: a pattern, a refusal, a match or
// no match, never a crash or a hang.
#include <gtest/gtest.h>

#include <weburl/url_pattern.h>

#include "pattern_init.h"
#include "test_names.h"

namespace {

using weburl::UrlPattern;
using weburl::UrlPatternInit;

// A run of n letters can be split among the nested repeats in 2^(n-1) ways, so 40 of them give a
// backtracking matcher 2^39 splits to try before it can say no.
TEST(HostileInput, CatastrophicBacktrackingStopsAtTheLimit)
{
    auto pattern = UrlPattern::create(pathname("/((?:a+)+)c"));
    ASSERT_TRUE(pattern);
    // The "!" keeps "c" from following the run, so no split can match. The final "c" means the
    // text can't be refused merely for lacking a letter the pattern requires.
    std::string path = "/" + std::string(40, 'a') + "!c";
    auto result = pattern->test(pathname(path));
    // Either answer is acceptable as long as it comes back; PCRE2 reports the limit.
    if (result)
        EXPECT_FALSE(*result);
    else
        EXPECT_NE(result.error().message.find("limit"), std::string::npos);
}

TEST(HostileInput, IllFormedUtf8IsReplacedNotRejected)
{
    auto pattern = UrlPattern::create(pathname("/:name"));
    ASSERT_TRUE(pattern);
    // The literal is in two pieces because a hex escape takes every hex digit after it, and "b"
    // would be read as part of the escape.
    auto result = pattern->exec(pathname("/a\xFF"
                                         "b"));
    ASSERT_TRUE(result && *result);
    // The lone byte FF becomes U+FFFD, whose UTF-8 bytes EF BF BD are then percent-encoded. The
    // reported input is the encoded form, not the text passed in.
    EXPECT_EQ((*result)->pathname.input, "/a%EF%BF%BDb");
}

struct BadPattern {
    char const* why;
    std::string text;
};

// GoogleTest finds this by argument-dependent lookup and prints the reason in place of the raw
// bytes of the struct.
void PrintTo(BadPattern const& c, std::ostream* out) { *out << c.why; }

class RefusedPatterns : public testing::TestWithParam<BadPattern> { };

TEST_P(RefusedPatterns, AreErrorsNotCrashes)
{
    // The pattern goes in as one text with no base, which is what makes "/foo" a refusal here.
    auto pattern = UrlPattern::create(GetParam().text);
    ASSERT_FALSE(pattern) << GetParam().why;
    EXPECT_FALSE(pattern.error().message.empty());
}

// The reason also becomes the test name: "unclosed group" at index 1 gives "unclosed_group_1". The
// index keeps names apart when two reasons reduce to the same text.
INSTANTIATE_TEST_SUITE_P(Texts, RefusedPatterns,
    testing::Values(BadPattern { "relative without a base", "/foo" },
        BadPattern { "unclosed group", "https://example.com/{foo" },
        BadPattern { "unclosed regexp", "https://example.com/(foo" },
        BadPattern { "capturing group inside a regexp", "https://example.com/(a(b))" },
        BadPattern { "duplicate name", "https://example.com/:a/:a" },
        BadPattern { "two modifiers", "https://example.com/:a?+" },
        BadPattern { "port out of range", "https://example.com:70000/" },
        BadPattern { "non-ASCII regexp", "https://example.com/(\xC3\xA9)" },
        BadPattern { "trailing backslash", "https://example.com/\\" },
        BadPattern { "invalid host", "https://exa mple.com/" },
        BadPattern { "PCRE2-only regexp syntax", "https://example.com/((?R))" }),
    [](auto const& info) { return case_name(info.param.why, info.index); });

TEST(HostileInput, DeeplyNestedGroupsComeBack)
{
    for (int depth : { 10, 1000, 100000 }) {
        std::string regexp;
        // The fill constructor of std::string repeats a single character only, so the
        // three-character opener needs a loop. Depth 2 builds "(?:(?:a))".
        for (int i = 0; i < depth; ++i)
            regexp += "(?:";
        regexp += "a" + std::string(depth, ')');
        auto pattern = UrlPattern::create(pathname("/(" + regexp + ")"));
        // Either outcome passes at each depth, but an accepted pattern must also match "/a";
        // value_or(false) makes an error while matching count as a failure.
        if (pattern) {
            EXPECT_TRUE(pattern->test(pathname("/a")).value_or(false)) << depth;
        } else {
            EXPECT_FALSE(pattern.error().message.empty());
        }
    }
}

TEST(HostileInput, LongPatternsAndInputsComeBack)
{
    std::string long_pathname;
    // The number makes each name distinct, "/:p0" to "/:p499"; a repeated name would be refused.
    for (int i = 0; i < 500; ++i)
        long_pathname += "/:p" + std::to_string(i);
    auto pattern = UrlPattern::create(pathname(long_pathname));
    ASSERT_TRUE(pattern) << pattern.error().message;
    std::string input;
    for (int i = 0; i < 500; ++i)
        input += "/x";
    auto result = pattern->exec(pathname(input));
    ASSERT_TRUE(result) << result.error().message;
    // The outer check is for an error, this one for no match; both must pass before the groups are
    // read.
    ASSERT_TRUE(*result);
    EXPECT_EQ((*result)->pathname.groups.size(), 500u);
}

}
