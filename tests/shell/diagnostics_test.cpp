// Diagnostic lines: each is written whole, with its newline, whatever its
// length, and lines of different threads never mix.

#include <algorithm>
#include <ranges>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <shell/diagnostics.h>

namespace {

// What standard error received while `write` ran.
template<class Write>
std::string captured_stderr(Write write)
{
    // GoogleTest redirects the file descriptor itself, so output that bypasses the C and C++
    // streams is caught too. It allows one capture at a time, so calls of this helper must not be
    // nested.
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
    // The two cases at the edge count the newline: 300 + 211 + 1 is 512 bytes, and one more byte
    // in the second part makes 513. Empty parts must add nothing, not even a separator.
    std::vector<Case> const cases {
        { "one part", { "[shell] download saved: /tmp/a" } },
        { "several parts", { "[shell] the page of window \"", "main", "\" ", "crashed", "; reloading it" } },
        { "empty parts", { "", "x", "" } },
        { "just fits the stack buffer", { std::string(300, 'a'), std::string(211, 'b') } },
        { "one byte longer", { std::string(300, 'a'), std::string(212, 'b') } },
        { "a long line", { "head ", std::string(1 << 20, 'l'), " tail" } },
    };
    for (auto const& c : cases) {
        // The views point into the strings of the case, which outlive the call.
        std::vector<std::string_view> const views(c.parts.begin(), c.parts.end());
        std::string expected;
        for (auto const& part : c.parts)
            expected += part;
        expected += '\n';
        auto const written = captured_stderr([&] { shell::write_diagnostic_line(views); });
        // Compared without printing megabytes when they differ.
        EXPECT_TRUE(written == expected) << c.name << ": " << written.size() << " bytes written of " << expected.size();
    }
    // The other form takes the parts as separate arguments, and they may be of different string
    // types.
    EXPECT_EQ(captured_stderr([] { shell::write_diagnostic_line("a", std::string("b"), std::string_view("c")); }), "abc\n");
}

TEST(DiagnosticLine, LinesOfManyThreadsNeverMix)
{
    // Short lines and lines longer than a pipe's atomic write, each in many parts.
    auto const line_of = [](int thread, int line) {
        // Every part names its thread and line, so a piece that lands in a foreign line makes that
        // line differ from all expected ones.
        std::vector<std::string> parts;
        // Odd lines have 8 parts and even ones 2000. With at least 4 bytes a part, such as "0:0 ",
        // a long line is 8000 bytes or more, beyond the 4096 that Linux writes to a pipe in one
        // piece.
        int const count = line % 2 ? 8 : 2000;
        for (int part = 0; part < count; ++part)
            parts.push_back(std::to_string(thread) + ":" + std::to_string(line) + " ");
        return parts;
    };
    int const threads = 8;
    int const lines = 50;
    auto written = captured_stderr([&] {
        // The vector is destroyed at the end of the lambda, which joins all the threads. The
        // capture is therefore read after the last line has been written.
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

    // Rebuilds the 8 x 50 = 400 lines without their newlines, as splitting removes those from the
    // received text.
    std::vector<std::string> expected;
    for (int thread = 0; thread < threads; ++thread)
        for (int line = 0; line < lines; ++line) {
            std::string text;
            for (auto const& part : line_of(thread, line))
                text += part;
            expected.push_back(text);
        }
    std::vector<std::string> received;
    for (auto const& line : written | std::views::split('\n'))
        received.emplace_back(line.begin(), line.end());
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.back(), "");  // every line ends with its newline
    received.pop_back();
    // The threads may take turns in any order, so both lists are sorted: what counts is that each
    // line arrives whole and exactly once.
    std::ranges::sort(expected);
    std::ranges::sort(received);
    // The mismatch serves the failure message alone. It can stop at the end of the received lines
    // when some are missing, so that iterator is checked before it is read.
    auto const [unexpected, _] = std::ranges::mismatch(received, expected);
    EXPECT_TRUE(received == expected) << received.size() << " lines of " << expected.size() << "; first differing line starts \""
                                      << (unexpected == received.end() ? "" : unexpected->substr(0, 40)) << "\"";
}

}
