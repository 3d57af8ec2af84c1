// The checks of an "open" request: the program table, then the validation pattern.
#include <link_opening/open_request.h>

#include <gtest/gtest.h>

namespace {

using link_opening::check_open_request;

std::string const regex_failure
    = R"(Scoped command argument at position 0 was found, but failed regex validation ^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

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

}
