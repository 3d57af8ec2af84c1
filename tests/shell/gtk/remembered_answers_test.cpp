// The user's answers to pages that asked for devices: the file's form, what
// a damaged or hostile file gives, and a round trip through the disk.
#include "remembered_answers.h"

#include <fstream>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "../../support/temporary_directory.h"

namespace {

// The lookup key is the whole origin together with the kind, so one site can hold different
// answers for its microphone and its camera. A pair nobody answered gives nullopt, which callers
// can tell apart from a remembered refusal.
TEST(RememberedAnswers, AnswersByOriginAndKind)
{
    shell::RememberedAnswers answers;
    shell::remember(answers, "https://service.example", "microphone", true);
    shell::remember(answers, "https://service.example", "camera", false);
    EXPECT_EQ(shell::remembered(answers, "https://service.example", "microphone"), true);
    EXPECT_EQ(shell::remembered(answers, "https://service.example", "camera"), false);
    EXPECT_EQ(shell::remembered(answers, "https://other.example", "microphone"), std::nullopt);
    // The port is part of the origin, so an answer given to the default port says nothing about
    // port 8443.
    EXPECT_EQ(shell::remembered(answers, "https://service.example:8443", "microphone"), std::nullopt);
    // A later answer replaces the earlier one.
    shell::remember(answers, "https://service.example", "camera", true);
    EXPECT_EQ(shell::remembered(answers, "https://service.example", "camera"), true);
    // Three calls leave two entries: the second camera answer overwrote the first instead of
    // standing beside it.
    EXPECT_EQ(answers.answers.size(), 2u);
}

TEST(RememberedAnswers, KeepsAtMostTheirLimit)
{
    shell::RememberedAnswers answers;
    // The bound is inclusive, so one origin more than the limit is stored: with a limit of 1000,
    // page0 to page1000 make 1001 answers.
    for (std::size_t i = 0; i <= shell::max_remembered_answers; ++i)
        shell::remember(answers, "https://page" + std::to_string(i) + ".example", "microphone", true);
    EXPECT_EQ(answers.answers.size(), shell::max_remembered_answers);
    // page1000 is the last one added. At the limit the newest answer must be kept and an earlier
    // one must make room.
    EXPECT_EQ(shell::remembered(answers, "https://page1000.example", "microphone"), true);
}

TEST(RememberedAnswers, TheFileRoundTrips)
{
    shell::RememberedAnswers answers;
    shell::remember(answers, "https://service.example", "microphone", true);
    shell::remember(answers, "https://service.example", "camera", false);
    auto text = shell::serialize(answers);
    // A round trip alone would pass with whatever form both sides agreed on, so the written text
    // is checked too, down to the space after the colon.
    EXPECT_NE(text.find("\"origin\": \"https://service.example\""), std::string::npos) << text;
    auto back = shell::parse_remembered_answers(text);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(back->answers, answers.answers);
}

// What another program, a damaged disk or an older version could leave there.
TEST(RememberedAnswers, AFileThatIsNotOneIsAnErrorThatSaysWhy)
{
    struct Case {
        char const* text;
        char const* error;
    };
    // The rows work from the outside in: text that does not parse, JSON of the wrong shape, an
    // entry lacking a member, then members of the wrong type or an empty origin. The last two
    // groups have different messages, so a missing "allowed" is not reported like one that holds
    // "yes".
    Case const cases[] = {
        { "", "not JSON" },
        { "{\"answers\": [", "not JSON" },
        { "\xff\xfe{}", "not JSON" },
        { "[]", "no list of answers" },
        { "{}", "no list of answers" },
        { "{\"answers\": {}}", "no list of answers" },
        { "{\"answers\": [1]}", "an answer without its origin, kind or choice" },
        { "{\"answers\": [{\"origin\": \"https://a.example\", \"kind\": \"camera\"}]}",
            "an answer without its origin, kind or choice" },
        { "{\"answers\": [{\"origin\": \"https://a.example\", \"kind\": \"camera\", \"allowed\": \"yes\"}]}",
            "an answer whose origin, kind or choice is not what it should be" },
        { "{\"answers\": [{\"origin\": 5, \"kind\": \"camera\", \"allowed\": true}]}",
            "an answer whose origin, kind or choice is not what it should be" },
        { "{\"answers\": [{\"origin\": \"\", \"kind\": \"camera\", \"allowed\": true}]}",
            "an answer whose origin, kind or choice is not what it should be" },
    };
    for (auto const& c : cases) {
        auto parsed = shell::parse_remembered_answers(c.text);
        // Stops here when a text is accepted, because there would be no error to read in the next
        // check.
        ASSERT_FALSE(parsed) << c.text;
        EXPECT_EQ(parsed.error().message, c.error) << c.text;
    }
    // Too long a text, and too many answers.
    std::string origin(3000, 'a');
    auto long_text = "{\"answers\": [{\"origin\": \"" + origin + "\", \"kind\": \"camera\", \"allowed\": true}]}";
    EXPECT_FALSE(shell::parse_remembered_answers(long_text));
    // Builds 1001 well-formed entries, with a comma before each but the first. All have the same
    // origin and kind, so the limit must count the entries as listed; merging duplicates first
    // would leave a single answer and no error.
    std::string many = "{\"answers\": [";
    for (std::size_t i = 0; i <= shell::max_remembered_answers; ++i)
        many +=
            std::string(i ? "," : "") + "{\"origin\": \"https://a.example\", \"kind\": \"camera\", \"allowed\": true}";
    many += "]}";
    auto parsed = shell::parse_remembered_answers(many);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().message, "more than 1000 answers");
}

TEST(RememberedAnswers, OnDisk)
{
    TemporaryDirectory folder;
    // The test never makes the "data" folder, so the first read meets a missing path, which counts
    // as no answers and not as an error, and the write has to create the folder.
    auto file = folder.path() / "data" / "permissions.json";
    auto none = shell::read_remembered_answers(file);
    ASSERT_TRUE(none) << none.error().message;
    EXPECT_TRUE(none->answers.empty());

    shell::RememberedAnswers answers;
    shell::remember(answers, "https://service.example", "microphone", true);
    auto written = shell::write_remembered_answers(file, answers);
    ASSERT_TRUE(written) << written.error().message;
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    // The mask drops the file-type bits of st_mode. What remains must be read and write for the
    // owner and nothing for others.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    auto read = shell::read_remembered_answers(file);
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(read->answers, answers.answers);

    // The stream is a temporary: it empties the file, writes, and closes at the end of the
    // statement, so the next read sees the new text.
    std::ofstream(file) << "garbage";
    auto damaged = shell::read_remembered_answers(file);
    ASSERT_FALSE(damaged);
    // Reading from disk puts the path in front of the parser's own message.
    EXPECT_EQ(damaged.error().message, file.string() + ": not JSON");
}

}
