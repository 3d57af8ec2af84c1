// The ASCII helpers: classes hold exactly their ASCII members, case changes
// only for ASCII letters, and trimming takes only the bytes it is given.

#include <ascii/ascii.h>

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::string_view_literals;

// The position in this string equals the byte's value, which lets the tests cut ranges out of it.
// The counter is an int because a char could never reach 256 and the loop would not end.
std::string const every_byte = [] {
    std::string bytes;
    for (int byte = 0; byte < 256; ++byte)
        bytes.push_back(static_cast<char>(byte));
    return bytes;
}();

TEST(Ascii, EachClassHoldsExactlyItsMembers)
{
    struct Case {
        char const* name;
        bool (*holds)(char);
        std::string_view members;
    };
    // The last row takes the first 0x21 bytes, 0x00 to 0x20, from every_byte: a plain literal
    // would stop at its leading NUL. The vertical tab is in no row but that one, so the whitespace
    // class must refuse it.
    std::vector<Case> const cases {
        { "digit", ascii::is_digit, "0123456789" },
        { "hex digit", ascii::is_hex_digit, "0123456789abcdefABCDEF" },
        { "upper alpha", ascii::is_upper_alpha, "ABCDEFGHIJKLMNOPQRSTUVWXYZ" },
        { "lower alpha", ascii::is_lower_alpha, "abcdefghijklmnopqrstuvwxyz" },
        { "alpha", ascii::is_alpha, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz" },
        { "alphanumeric", ascii::is_alphanumeric, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz" },
        { "whitespace", ascii::is_whitespace, "\t\n\f\r " },
        { "tab or newline", ascii::is_tab_or_newline, "\t\n\r" },
        { "C0 control or space", ascii::is_c0_control_or_space, std::string_view(every_byte).substr(0, 0x21) },
    };
    for (auto const& c : cases) {
        // Going through all 256 bytes catches a byte wrongly let in as well as one wrongly left
        // out.
        for (char byte : every_byte)
            EXPECT_EQ(c.holds(byte), c.members.contains(byte))
                << c.name << ", byte " << int(static_cast<unsigned char>(byte));
    }
}

TEST(Ascii, HexValueOfEachDigit)
{
    // The position in the string is the expected value, so 'a' and 'A' both stand at 10.
    for (std::string_view digits : { "0123456789abcdef", "0123456789ABCDEF" }) {
        for (std::size_t value = 0; value < digits.size(); ++value)
            EXPECT_EQ(ascii::hex_value(digits[value]), int(value)) << digits[value];
    }
}

TEST(Ascii, OnlyAsciiLettersChangeCase)
{
    for (char byte : every_byte) {
        // Worked out from the ASCII range alone, without the locale: 'Q' becomes 'q', while '[',
        // the byte right after 'Z', stays itself.
        char const expected = byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
        EXPECT_EQ(ascii::to_lower(byte), expected) << "byte " << int(static_cast<unsigned char>(byte));
    }
}

TEST(Ascii, ComparesIgnoringCase)
{
    struct Case {
        std::string_view a;
        std::string_view b;
        bool equal;
        bool a_starts_with_b;
    };
    // The prefix column is one-way: "<!DOCTYPE html>" starts with "<!doctype" though the two
    // aren't equal, while "<a" can't start with the longer "<ab".
    std::vector<Case> const cases {
        { "", "", true, true }, { "Content-Type", "content-type", true, true }, { "%2E%2e", "%2e%2E", true, true },
        { "<!DOCTYPE html>", "<!doctype", false, true }, { "<a", "<ab", false, false }, { "abc", "", false, true },
        // Bytes one case bit apart that are not letters, and letters outside ASCII.
        { "[", "{", false, false }, { "@", "`", false, false }, { "\xC0", "\xE0", false, false },
        { "K", "\xE2\x84\xAA", false, false },  // KELVIN SIGN
    };
    for (auto const& c : cases) {
        EXPECT_EQ(ascii::equals_ignoring_case(c.a, c.b), c.equal) << c.a << " ~ " << c.b;
        // Equality must hold with the sides swapped; the prefix check below is not symmetric and
        // runs one way only.
        EXPECT_EQ(ascii::equals_ignoring_case(c.b, c.a), c.equal) << c.b << " ~ " << c.a;
        EXPECT_EQ(ascii::starts_with_ignoring_case(c.a, c.b), c.a_starts_with_b) << c.a << " starts with " << c.b;
    }
}

TEST(Ascii, TrimsOnlyTheGivenBytes)
{
    struct Case {
        char const* name;
        std::string_view trimmed;
        std::string_view expected;
    };
    // The inputs are literals, which live as long as the program, so views into them are still
    // valid when the loop reads them. Rows with a NUL need the sv suffix, because without it the
    // text would end at the first NUL.
    std::vector<Case> const cases {
        { "whitespace, both ends", ascii::trim(" \t a b \f\r\n"), "a b" },
        { "whitespace, all of it", ascii::trim("\t\n\f\r "), "" },
        { "empty", ascii::trim(""), "" },
        { "NUL and no-break space are no whitespace", ascii::trim("\0a\xC2\xA0"sv), "\0a\xC2\xA0"sv },
        { "a given set", ascii::trim("\r\n value \t\r\n", " \t\r\n"), "value" },
        { "a given set keeps the rest", ascii::trim("\fvalue\v", " \t\r\n"), "\fvalue\v" },
        { "the end only", ascii::trim_end(" \tvalue \t \t", " \t"), " \tvalue" },
        { "the end only, other bytes stay", ascii::trim_end("value\r\n", " \t"), "value\r\n" },
        { "by a class", ascii::trim_if("\0\x01\x1F url \x20\0"sv, ascii::is_c0_control_or_space), "url" },
        { "by a class, the rest stays", ascii::trim_if("\x7F url\x80"sv, ascii::is_c0_control_or_space),
            "\x7F url\x80" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(c.trimmed, c.expected) << c.name;
}

}
