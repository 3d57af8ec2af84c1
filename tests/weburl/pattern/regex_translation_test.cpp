// Regular-expression groups follow ECMAScript semantics on top of PCRE2. These
// cases are where the two engines differ.
#include <gtest/gtest.h>

#include "pattern/compiled_regex.h"
#include "test_names.h"

namespace {

using weburl::CompiledRegex;

struct MatchCase {
    char const* regex;
    char const* subject;
    bool matches;
};

void PrintTo(MatchCase const& c, std::ostream* out) { *out << c.regex << " on " << c.subject; }

class EcmaScriptSemantics : public testing::TestWithParam<MatchCase> { };

TEST_P(EcmaScriptSemantics, Match)
{
    auto const& c = GetParam();
    auto regex = CompiledRegex::compile(c.regex, false);
    ASSERT_TRUE(regex) << c.regex << ": " << regex.error().message;
    auto result = (*regex)->exec(c.subject);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->has_value(), c.matches) << c.regex << " on \"" << c.subject << "\"";
}

INSTANTIATE_TEST_SUITE_P(Differences, EcmaScriptSemantics,
    testing::Values(
        // "." stops at all four line terminators, and at nothing else.
        MatchCase { "^.$", "\r", false }, MatchCase { "^.$", "\xE2\x80\xA8", false }, MatchCase { "^.$", "\x0B", true },
        MatchCase { "^.$", "\xC3\xA9", true },
        // "$" is the very end, not before a final newline.
        MatchCase { "^a$", "a\n", false },
        // "\s" is Unicode white space; "\d" and "\w" stay ASCII.
        MatchCase { "^\\s$", "\xC2\xA0", true }, MatchCase { "^\\s$", "\xE3\x80\x80", true },
        MatchCase { "^\\d$", "\xD9\xA3", false }, MatchCase { "^\\w$", "\xC3\xA9", false },
        // "\v" is one character, not a class of vertical space.
        MatchCase { "^\\v$", "\x0B", true }, MatchCase { "^\\v$", "\n", false },
        // "[^]" is any character and "[]" none.
        MatchCase { "^[^]$", "\n", true }, MatchCase { "^a[]", "a", false },
        // Class set operations of the "v" flag.
        MatchCase { "^[\\d&&[0-1]]$", "1", true }, MatchCase { "^[\\d&&[0-1]]$", "2", false },
        MatchCase { "^[\\w--\\d]$", "a", true }, MatchCase { "^[\\w--\\d]$", "5", false },
        MatchCase { "^[^\\d&&[0-1]]$", "5", true }, MatchCase { "^[[a-c][x-z]]$", "y", true },
        MatchCase { "^[^[a-c][x-z]]$", "b", false },
        // Escapes a URL pattern commonly generates.
        MatchCase { "^\\/[^\\/]+?$", "/x", true }, MatchCase { "^[^\\.]+?$", "a.b", false },
        // Unicode escapes and properties.
        MatchCase { "^\\u{1F6B2}$", "\xF0\x9F\x9A\xB2", true },
        MatchCase { "^\\uD83D\\uDEB2$", "\xF0\x9F\x9A\xB2", true }, MatchCase { "^\\p{Lu}$", "\xC3\x89", true },
        MatchCase { "^\\p{Script=Greek}$", "\xCE\xB1", true },
        // Back-references use ECMAScript numbering and group names.
        MatchCase { "^(a)\\1$", "aa", true }, MatchCase { "^(?<caf\xC3\xA9>a)\\k<caf\xC3\xA9>$", "aa", true },
        MatchCase { "^(?:(a)|b)\\1$", "b", true }),
    [](auto const& info) { return case_name(std::string(info.param.regex) + "_" + info.param.subject, info.index); });

TEST(EcmaScriptSemantics, AnEmptyIterationLeavesTheGroupUnset)
{
    auto regex = CompiledRegex::compile("^(.*)(.*)?$", false);
    ASSERT_TRUE(regex);
    auto result = (*regex)->exec("foobar");
    ASSERT_TRUE(result && *result);
    ASSERT_EQ((*result)->size(), 2u);
    EXPECT_EQ((**result)[0], "foobar");
    EXPECT_EQ((**result)[1], std::nullopt);
}

TEST(EcmaScriptSemantics, IgnoreCaseFoldsUnicode)
{
    auto regex = CompiledRegex::compile("^caf\xC3\xA9$", true);
    ASSERT_TRUE(regex);
    EXPECT_TRUE(*(*regex)->exec("CAF\xC3\x89"));
}

class EcmaScriptRefuses : public testing::TestWithParam<char const*> { };

TEST_P(EcmaScriptRefuses, Syntax) { EXPECT_FALSE(CompiledRegex::compile(GetParam(), false)) << GetParam(); }

// All of these compile in PCRE2 but are errors in ECMAScript with the "v" flag.
INSTANTIATE_TEST_SUITE_P(PcreOnly, EcmaScriptRefuses,
    testing::Values("(?R)", "\\H", "\\h", "\\R", "\\K", "\\Qa\\E", "\\z", "\\A", "\\e", "(*FAIL)", "(?i)a", "(?|a)",
        "a{", "a}", "]", "\\m", "\\1", "[a-]", "[(]", "[a&&&b]", "[a&&b--c]", "\\u{110000}", "\\x1", "\\c1", "a**",
        "(?=a)*", "\\k<missing>", "(?<a>x)(?<a>y)", "[z-a]", "a{2,1}", "(a", "a)",
        "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[a]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
        "]]]]]]]]]]]]]]]]]]"),
    [](auto const& info) { return case_name(info.param, info.index); });

}
