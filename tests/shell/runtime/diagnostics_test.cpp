// Diagnostic lines: each is written whole, with its newline, whatever its
// length or content, and lines of different threads never mix.

#include <shell/diagnostics.h>

#include <algorithm>
#include <ranges>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// What standard error received while `write` ran.
template<class Write>
std::string captured_stderr(Write write)
{
    // The capture redirects the descriptor of standard error rather than a C++ stream, so text
    // written directly to the descriptor is caught as well. Captures cannot be nested: each must
    // be read back before the next starts.
    testing::internal::CaptureStderr();
    write();
    return testing::internal::GetCapturedStderr();
}

TEST(DiagnosticLine, IsThePartsInOrderAndOneNewline)
{
    struct Case {
        char const* name;
        std::vector<std::string> parts;
    };
    // The two cases around the stack buffer differ by one byte: 300 + 211 + 1 for the newline is
    // 512, and 300 + 212 + 1 is 513. The long line carries a part of 1 MiB.
    std::vector<Case> const cases {
        { "one part", { "[shell] download saved: /tmp/a" } },
        { "several parts", { "[shell] the page of window \"", "main", "\" ", "crashed", "; reloading it" } },
        { "empty parts", { "", "x", "" } },
        { "just fits the stack buffer", { std::string(300, 'a'), std::string(211, 'b') } },
        { "one byte longer", { std::string(300, 'a'), std::string(212, 'b') } },
        { "a long line", { "head ", std::string(1 << 20, 'l'), " tail" } },
    };
    for (auto const& c : cases) {
        // The views point into the strings of the case, which outlive the call; no text is copied
        // here.
        std::vector<std::string_view> const views(c.parts.begin(), c.parts.end());
        std::string expected;
        for (auto const& part : c.parts)
            expected += part;
        expected += '\n';
        auto const written = captured_stderr([&] { shell::write_diagnostic_line(views); });
        // Compared without printing megabytes when they differ.
        EXPECT_TRUE(written == expected) << c.name << ": " << written.size() << " bytes written of " << expected.size();
    }
    // The variadic form takes a literal, a string and a view in one call and has to give the same
    // result as the span of views above.
    EXPECT_EQ(
        captured_stderr([] { shell::write_diagnostic_line("a", std::string("b"), std::string_view("c")); }), "abc\n");
}

// A part is text a page or a server may have chosen: whatever it holds, the
// line stays one line and sends the terminal nothing but text.
TEST(DiagnosticLine, EscapesWhatCouldForgeALineOrReachTheTerminal)
{
    using namespace std::string_literals;
    struct Case {
        char const* name;
        std::vector<std::string> parts;
        std::string line;  // without its newline
    };
    std::vector<Case> const cases {
        { "a newline forging a second line",
            { "[deep-link] rejected unsafe path: ", "a\n[deep-link] rejected path traversal: b" },
            "[deep-link] rejected unsafe path: a\\n[deep-link] rejected path traversal: b" },
        { "a carriage return drawing over the line", { "[shell] download saved: ", "x\r[nav-guard] blocked: y" },
            "[shell] download saved: x\\r[nav-guard] blocked: y" },
        { "ESC sequences", { "\x1b[2J\x1b]0;title\x07\x1b[31mred" }, "\\x1b[2J\\x1b]0;title\\x07\\x1b[31mred" },
        { "NUL inside a part", { "a\0b"s }, "a\\x00b" },
        { "tab, vertical tab, form feed", { "\t\v\f" }, "\\t\\x0b\\x0c" },
        { "the last C0 control and DEL", { "\x1f\x7f" }, "\\x1f\\x7f" },
        { "C1 CSI and the ends of C1",
            { "\xc2\x9b"
              "31m \xc2\x80\xc2\x9f" },
            "\\u009b31m \\u0080\\u009f" },
        { "a lone C1 byte",
            { "\x9b"
              "31m" },
            "\\x9b31m" },
        { "ill-formed UTF-8", { "\xff\xfe \xe2\x82 \xc0\xaf \xed\xa0\x80 \xc2" },
            "\\xff\\xfe \\xe2\\x82 \\xc0\\xaf \\xed\\xa0\\x80 \\xc2" },
        { "well-formed text stays as it is", { "caf\u00e9 \u00a0\u2028\U0001F600 a\\nb" },
            "caf\u00e9 \u00a0\u2028\U0001F600 a\\nb" },
        { "escapes in every part", { "\n", "", "\n" }, "\\n\\n" },
        // The stack holds 512 bytes, newline included, counted after escaping.
        { "escaped, just fits the stack", { std::string(507, 'a') + "\x1b" }, std::string(507, 'a') + "\\x1b" },
        { "escaped, one byte longer", { std::string(508, 'a') + "\x1b" }, std::string(508, 'a') + "\\x1b" },
        { "short, but four times as long escaped", { std::string(200, '\x1b') },
            [] {
                // 200 ESC bytes become 800 characters, so input that would fit the stack buffer
                // outgrows it through escaping alone.
                std::string line;
                for (int i = 0; i < 200; ++i)
                    line += "\\x1b";
                return line;
            }() },
        { "a control character at the end of a long line", { std::string(1 << 20, 'l') + "\n" },
            std::string(1 << 20, 'l') + "\\n" },
    };
    for (auto const& c : cases) {
        std::vector<std::string_view> const views(c.parts.begin(), c.parts.end());
        auto const written = captured_stderr([&] { shell::write_diagnostic_line(views); });
        // Below 1000 bytes a failure prints both texts, which includes the 801 bytes of the 200
        // escapes. The case of 1 MiB reports just the sizes.
        if (written.size() < 1000)
            EXPECT_EQ(written, c.line + "\n") << c.name;
        else
            EXPECT_TRUE(written == c.line + "\n")
                << c.name << ": " << written.size() << " bytes written of " << c.line.size() + 1;
    }
}

// Every line is made of parts that name its thread and line number, so a fragment from another
// thread changes the text and the line no longer matches any expected one.
TEST(DiagnosticLine, LinesOfManyThreadsNeverMix)
{
    // Short lines and lines longer than a pipe's atomic write, each in many parts.
    auto const line_of = [](int thread, int line) {
        std::vector<std::string> parts;
        // Odd lines have 8 parts, such as "0:1 " eight times for 32 bytes. Even lines have 2000
        // parts of at least 4 bytes, so 8000 bytes or more, above the 4096 that Linux writes to a
        // pipe atomically.
        int const count = line % 2 ? 8 : 2000;
        for (int part = 0; part < count; ++part)
            parts.push_back(std::to_string(thread) + ":" + std::to_string(line) + " ");
        return parts;
    };
    int const threads = 8;
    int const lines = 50;
    auto written = captured_stderr([&] {
        // The vector is destroyed at the end of the lambda, which joins all the writers. The
        // capture therefore ends after the last line is written, and the references the threads
        // hold stay valid until then.
        std::vector<std::jthread> writers;
        for (int thread = 0; thread < threads; ++thread)
            writers.emplace_back([&, thread] {
                for (int line = 0; line < lines; ++line) {
                    auto const parts = line_of(thread, line);
                    std::vector<std::string_view> const views(parts.begin(), parts.end());
                    shell::write_diagnostic_line(views);
                }
            });
    });

    std::vector<std::string> expected;
    for (int thread = 0; thread < threads; ++thread)
        for (int line = 0; line < lines; ++line) {
            std::string text;
            for (auto const& part : line_of(thread, line))
                text += part;
            expected.push_back(text);
        }
    std::vector<std::string> received;
    // Splitting "a\n" gives "a" and an empty piece, so complete output ends in one empty entry.
    // Empty output gives no pieces at all, which is why emptiness is ruled out before back() is
    // used.
    for (auto const& line : written | std::views::split('\n'))
        received.emplace_back(line.begin(), line.end());
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.back(), "");  // every line ends with its newline
    // The empty tail is no line; left in, it would make the count 401 instead of 8 * 50 = 400.
    received.pop_back();
    // Threads finish their lines in no fixed order, so both lists are sorted and compared as
    // collections; the order of lines is not tested.
    std::ranges::sort(expected);
    std::ranges::sort(received);
    // The mismatch stops at the end of the shorter list. When the received lines are merely a
    // prefix of the expected ones, it yields received.end(), which must not be dereferenced, and
    // the message shows an empty text.
    auto const [unexpected, _] = std::ranges::mismatch(received, expected);
    EXPECT_TRUE(received == expected) << received.size() << " lines of " << expected.size()
                                      << "; first differing line starts \""
                                      << (unexpected == received.end() ? "" : unexpected->substr(0, 40)) << "\"";
}

}
