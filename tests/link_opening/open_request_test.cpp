// The checks of an "open" request: the program table, then the validation pattern.
#include <link_opening/open_request.h>

#include <gtest/gtest.h>

namespace {

using link_opening::check_open_request;

std::string const regex_failure =
    R"(Scoped command argument at position 0 was found, but failed regex validation ^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

TEST(ValidationPattern, Table)
{
    struct Case {
        char const* path;
        bool valid;
    };
    for (auto const& c : std::initializer_list<Case> {
             // A scheme prefix, one word character and at least one more character.
             { "https://a", false },
             { "https://ab", true },
             { "http://a", false },
             { "http://ab", true },
             { "mailto:a", false },
             { "mailto:ab", true },
             { "tel:1", false },
             { "tel:12", true },
             { "https://example.com/path?q=1", true },
             { "mailto:someone@example.com", true },
             { "tel:+15551234", false },  // "+" is not a word character
             { "https://_x", true },
             // \w is the Unicode word class.
             { "https://\xC3\xA9x", true },
             { "https://\xE6\x97\xA5\xE6\x9C\xAC.jp", true },
             { "https://.example.com", false },
             // Case-sensitive, anchored at the start.
             { "HTTPS://example.com", false },
             { "Mailto:ab", false },
             { " https://example.com", false },
             { "-https://example.com", false },
             { "file:///etc/passwd", false },
             { "javascript:alert(1)", false },
             { "data:text/html,hi", false },
             { "ftp://example.com", false },
             { "", false },
             // "." stops at a line break; only the first character after the word must follow.
             { "https://a\nb", false },
             { "https://ab\n", true },
             { "https://ab\ncd", true },
             // Ill-formed UTF-8 matches nothing, not even ".".
             { "https://\xFF\xFE", false },
             { "https://a\xFF", false },
             { "https://ab\xFF", true },
         })
        EXPECT_EQ(link_opening::path_is_valid(c.path), c.valid) << c.path;
}

TEST(OpenRequest, ProgramNamesInAnyCase)
{
    struct Case {
        char const* with;
        char const* application;  // nullptr: unknown
    };
    for (auto const& c : std::initializer_list<Case> {
             { "safari", "Safari" },
             { "SaFaRi", "Safari" },
             { "firefox", "Firefox" },
             { "chrome", "Google Chrome" },
             { "Google Chrome", "Google Chrome" },
             { "chromium", "Chromium" },
             { "open", "open" },
             { "start", "start" },
             { "xdg-open", "xdg-open" },
             { "gio", "gio" },
             { "gnome-open", "gnome-open" },
             { "kde-open", "kde-open" },
             { "wslview", "wslview" },
             { "opera", nullptr },
             { "googlechrome", nullptr },
             { "", nullptr },
         }) {
        auto program = link_opening::find_program(c.with);
        if (c.application) {
            ASSERT_TRUE(program) << c.with;
            EXPECT_EQ(program->application, c.application);
        } else {
            EXPECT_FALSE(program) << c.with;
        }
    }
}

TEST(OpenRequest, TheProgramIsCheckedBeforeThePath)
{
    auto unknown = check_open_request("not a link", std::string("opera"));
    ASSERT_FALSE(unknown);
    EXPECT_NE(unknown.error().message.find("unknown program opera"), std::string::npos) << unknown.error().message;
    auto invalid = check_open_request("file:///etc/passwd", std::nullopt);
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error().message, regex_failure);
    auto accepted = check_open_request("https://example.com", std::string("Safari"));
    ASSERT_TRUE(accepted);
    EXPECT_EQ((*accepted)->application, "Safari");
    EXPECT_EQ(check_open_request("https://example.com", std::nullopt).value(), std::nullopt);
}

// A path reaches an argument list and, in errors, the page and the terminal:
// control characters are refused before the pattern runs, and the error names
// the character without carrying it.
TEST(OpenRequest, PathsWithControlCharactersAreRefused)
{
    using namespace std::string_literals;
    struct Case {
        std::string path;
        char const* refusal;  // nullptr: the control characters check passes
    };
    for (auto const& c : std::initializer_list<Case> {
             { "https://ab\n", "U+000A at byte 10" },  // the pattern alone would pass these two
             { "https://ab\ncd", "U+000A at byte 10" },
             { "https://ab\0cd"s, "U+0000 at byte 10" },
             { "https://ab\0"s, "U+0000 at byte 10" },
             { "\x01https://example.com", "U+0001 at byte 0" },
             { "https://example.com/\x1b[2J", "U+001B at byte 20" },
             { "https://example.com/\t", "U+0009 at byte 20" },
             { "mailto:ab\rcd", "U+000D at byte 9" },
             { "tel:12\x1f", "U+001F at byte 6" },
             { "https://example.com/\x7f", "U+007F at byte 20" },
             { "https://example.com/\xc2\x85", "U+0085 at byte 20" },
             { "https://example.com/\xc2\x9b"
               "1m",
                 "U+009B at byte 20" },
             { "file:///etc/passwd\n", "U+000A at byte 18" },  // before the pattern
             // Neighbours of the control characters are left to the pattern.
             { "https://example.com/caf\xc3\xa9", nullptr },
             { "https://example.com/\xc2\xa0", nullptr },
             { "https://example.com/ ~", nullptr },
         }) {
        SCOPED_TRACE(testing::PrintToString(c.path));
        auto checked = check_open_request(c.path, std::nullopt);
        if (!c.refusal) {
            EXPECT_TRUE(checked) << checked.error().message;
            continue;
        }
        ASSERT_FALSE(checked);
        auto const& message = checked.error().message;
        EXPECT_EQ(message,
            "invalid argument `path`: it holds the control character "s + c.refusal + "; a path to open may hold none");
    }
    // The program is still checked first.
    auto unknown = check_open_request("https://ab\n", std::string("opera"));
    ASSERT_FALSE(unknown);
    EXPECT_NE(unknown.error().message.find("unknown program opera"), std::string::npos) << unknown.error().message;
}

}
