// A page's notification texts as the desktop's notification server gets them.
#include <shell/notification_text.h>

#include <string>

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

// Builds inputs whose length is measured against the limits. The count is in units, not bytes:
// repeated("é", 3) is three code points but six bytes.
std::string repeated(std::string_view unit, std::size_t times)
{
    std::string text;
    for (std::size_t i = 0; i < times; ++i)
        text += unit;
    return text;
}

// Counts each byte whose top two bits are not 10, which leaves out UTF-8 continuation bytes. "é"
// is 0xC3 0xA9, so it counts as one. The result is right for well-formed UTF-8 only.
std::size_t code_points(std::string_view text)
{
    std::size_t count = 0;
    for (unsigned char c : text)
        count += (c & 0xC0) != 0x80;
    return count;
}

// One page text and what each of the two functions must make of it. The fields are std::string
// rather than char const* so that the case with a NUL keeps its full three bytes.
struct TextCase {
    char const* name;
    std::string page;
    std::string title;  // as the title
    std::string body;   // as the body, before escaping
};

// What a hostile page can put into a title or a body.
std::vector<TextCase> const hostile_texts = {
    { "plain text", "New message from Ana", "New message from Ana", "New message from Ana" },
    { "markup stays text", "<b>bold</b> & <a href=x>link</a>", "<b>bold</b> & <a href=x>link</a>",
        "<b>bold</b> & <a href=x>link</a>" },
    { "line breaks", "one\ntwo\r\nthree\rfour", "one two three four", "one\ntwo\nthree\nfour" },
    { "tabs", "a\tb", "a b", "a b" },
    { "C0 controls", "a\x01\x07\x08\x0b\x0c\x1b[31mb\x1f", "a[31mb", "a[31mb" },
    { "DEL and C1",
        "a\x7f\xc2\x9b"
        "1m\xc2\x85"
        "b",
        "a1mb", "a1mb" },
    { "NUL in the middle", "a\0b"s, "ab", "ab" },
    { "ill-formed UTF-8", "a\xff\xc3(b\xed\xa0\x80", "a\uFFFD\uFFFD(b\uFFFD\uFFFD\uFFFD",
        "a\uFFFD\uFFFD(b\uFFFD\uFFFD\uFFFD" },
    { "white space around", " \t\n hi \n\t ", "hi", "hi" },
    { "only controls", "\x01\x02\n", "", "" },
    { "non-ASCII text stays", "Grüße 🎉 مرحبا", "Grüße 🎉 مرحبا", "Grüße 🎉 مرحبا" },
};

// Each text goes through both functions, because they differ in how they treat line breaks:
// "one\ntwo\r\nthree" becomes "one two three" as a title, while the body keeps one "\n" per break,
// whether it came as "\n", "\r\n" or "\r".
TEST(NotificationText, HostileTextsBecomePlainOneLineTitlesAndBodies)
{
    for (auto const& c : hostile_texts) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shell::notification_title(c.page), c.title);
        EXPECT_EQ(shell::notification_body(c.page), c.body);
    }
}

TEST(NotificationText, LongTextsAreCutAtACodePointAndEndInAnEllipsis)
{
    struct Case {
        char const* name;
        // Both functions have the same signature, so one set of checks runs for each with its own
        // limit.
        std::string (*clean)(std::string_view);
        std::size_t limit;
    };
    Case const cases[] = {
        { "title", shell::notification_title, shell::notification_title_limit },
        { "body", shell::notification_body, shell::notification_body_limit },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Exactly at the limit: nothing is cut.
        EXPECT_EQ(c.clean(repeated("a", c.limit)), repeated("a", c.limit));
        // One more: the limit's last code point is the ellipsis.
        EXPECT_EQ(c.clean(repeated("a", c.limit + 1)), repeated("a", c.limit - 1) + "\u2026");
        // Multi-byte characters are never split.
        auto cut = c.clean(repeated("é", c.limit * 3));
        // The limit counts code points, ellipsis included: the input is three times the limit, and
        // the result keeps limit - 1 of its characters. Counting bytes instead would keep about
        // half as many here.
        EXPECT_EQ(cut, repeated("é", c.limit - 1) + "\u2026");
        EXPECT_EQ(code_points(cut), c.limit);
        auto emoji = c.clean(repeated("🎉", c.limit + 5));
        EXPECT_EQ(code_points(emoji), c.limit);
        // The emoji takes four bytes, so a cut inside one would leave a partial sequence in front
        // of the ellipsis and fail here.
        EXPECT_TRUE(emoji.ends_with("🎉\u2026"));
        // The white space before the ellipsis goes.
        EXPECT_EQ(c.clean(repeated("a", c.limit - 3) + "    tail"), repeated("a", c.limit - 3) + "\u2026");
        // A megabyte of text costs no more than its cut.
        EXPECT_EQ(code_points(c.clean(repeated("x", 1 << 20))), c.limit);
    }
}

TEST(NotificationText, MarkupCharactersAreEscapedAndNothingElse)
{
    struct Case {
        std::string_view plain;
        std::string_view markup;
    };
    // Escaping doesn't look for text that is already escaped: the "&" of "&amp;" is escaped again,
    // so that the reader sees exactly what the page wrote. Quotes and line breaks pass through
    // unchanged.
    Case const cases[] = {
        { "", "" },
        { "plain", "plain" },
        { "a & b", "a &amp; b" },
        { "<b>x</b>", "&lt;b&gt;x&lt;/b&gt;" },
        { "&amp;", "&amp;amp;" },
        { "<img src=\"x\" alt='y'>", "&lt;img src=\"x\" alt='y'&gt;" },
        { "Grüße\n🎉", "Grüße\n🎉" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(shell::escape_notification_markup(c.plain), c.markup) << c.plain;
}

}
