// UTF-8 well-formedness: the one check the base URL, the minisign comments and
// the URL parser all use.
#include <weburl/utf8.h>

#include <string_view>

#include <gtest/gtest.h>

namespace {

struct Utf8Case {
    std::string_view text;
    bool valid;
};

Utf8Case const utf8_cases[] = {
    { "", true }, { "ascii", true }, { "plain", true }, { "\u00e9\u20ac\U0001F600", true },
    { "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", true },  // the same, as bytes
    { "\xf4\x8f\xbf\xbf", true },                      // U+10FFFF
    { "\xc2", false },                                 // truncated
    { "\xe2\x82", false },                             // cut short
    { "a\xe2\x82z", false }, { "\xc0\xaf", false },    // overlong "/"
    { "\xc1\xbf", false },                             // overlong
    { "\xe0\x80\xaf", false },                         // overlong, three bytes
    { "\xe0\x9f\xbf", false },                         // overlong
    { "\xf0\x8f\xbf\xbf", false },                     // overlong
    { "\xed\xa0\x80", false },                         // a surrogate
    { "\xed\xbf\xbf", false },                         // a surrogate
    { "\xf4\x90\x80\x80", false },                     // above U+10FFFF
    { "\xf5\x80\x80\x80", false }, { "\x80", false },  // a continuation byte alone
};

TEST(Utf8, RejectsIllFormedSequences)
{
    for (auto const& c : utf8_cases)
        EXPECT_EQ(weburl::is_valid_utf8(c.text), c.valid) << testing::PrintToString(std::string(c.text));
}

TEST(Utf8, TheLengthOfTheFirstCodePoint)
{
    struct Case {
        std::string_view text;
        std::size_t length;  // 0: ill-formed or empty
    };
    Case const cases[] = {
        { "", 0 },
        { "ab", 1 },
        { "\xc3\xa9x", 2 },
        { "\xe2\x82\xacx", 3 },
        { "\xf0\x9f\x98\x80x", 4 },
        { "\xc2", 0 },
        { "\xe2\x82z", 0 },
        { "\xc0\xaf", 0 },
        { "\xed\xa0\x80", 0 },
        { "\x80"
          "a",
            0 },
    };
    for (auto const& c : cases)
        EXPECT_EQ(weburl::well_formed_utf8_length(c.text), c.length) << testing::PrintToString(std::string(c.text));
}

}
