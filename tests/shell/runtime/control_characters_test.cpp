// Control characters in UTF-8 text: C0, DEL and C1, and nothing else.
#include <shell/control_characters.h>

#include <gtest/gtest.h>

namespace {

TEST(ControlCharacters, FindsC0DelAndC1Only)
{
    using namespace std::string_view_literals;
    struct Case {
        std::string_view text;
        std::size_t at;  // npos: none
        std::size_t size;
        char32_t code_point;
    };
    Case const cases[] = {
        { "", std::string_view::npos, 0, 0 },
        { "plain text ~", std::string_view::npos, 0, 0 },
        { "a\0b"sv, 1, 1, 0x00 },
        { "ab\n", 2, 1, 0x0A },
        { "\x1f", 0, 1, 0x1F },
        { " \x7f", 1, 1, 0x7F },
        { "x\xc2\x80", 1, 2, 0x80 },
        { "x\xc2\x9b[", 1, 2, 0x9B },
        { "x\xc2\x9f", 1, 2, 0x9F },
        // Neighbours that are not control characters.
        { "\xc2\xa0 \xc3\x80 \xc4\x80 \xe2\x80\xa8", std::string_view::npos, 0, 0 },
        // Lone bytes of the C1 range, and a C2 cut short, are ill-formed UTF-8.
        { "\x9b \x80 \xc2", std::string_view::npos, 0, 0 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        auto const at = shell::find_control_character(c.text);
        EXPECT_EQ(at, c.at);
        if (at == std::string_view::npos || at != c.at)
            continue;
        EXPECT_EQ(shell::control_character_size(c.text.substr(at)), c.size);
        EXPECT_EQ(shell::control_character_code_point(c.text.substr(at)), c.code_point);
    }
}

}
