/*
 * Checks the state file from its text form up to a whole application that starts on it. The first
 * tests pass text through serialize_state_file() and parse_state_file(), where one faulty record
 * rejects the complete file. The next ones cover the file's path and write_state_file(), which
 * goes through a temporary file in the same folder. The last two kill a process while it saves,
 * and start the application on damaged or oversized files. Behind them stand two rules: the file
 * holds a whole save or stays as it was, and an unreadable one counts as an empty cache.
 */
#include <fstream>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <base/ignore_status.h>
#include <base/result.h>

#include "window_state_app.h"

using namespace window_state;

namespace {

// The six numbers all differ and two are negative, so a swapped member or a lost sign shows up.
// maximized and visible are the opposite of their defaults.
WindowStateRecord sample_record()
{
    return { .width = 2800,
        .height = 1800,
        .x = -20,
        .y = 40,
        .prev_x = 3,
        .prev_y = -4,
        .maximized = true,
        .visible = false,
        .decorated = true,
        .fullscreen = false };
}

// Puts the text into a single record labelled "main" without checking it, so that a test can build
// faulty records as well as good ones.
std::string record_text(std::string_view members) { return std::string(R"({"main": {)") + std::string(members) + "}}"; }

// A complete record with distinct numbers and each flag opposite to its default, so a member left
// unread cannot pass. The lambda without() relies on the ", " between members and on no value
// holding a comma.
constexpr std::string_view all_members =
    R"("width": 1, "height": 2, "x": 3, "y": 4, "prev_x": 5, "prev_y": 6, "maximized": true, "visible": false, "decorated": false, "fullscreen": true)";

}

TEST(StateFile, IsWrittenWithTwoSpacesMembersInOrderAndNoFinalNewline)
{
    // The second record is left at its defaults, which shows that they are written out too, with
    // visible and decorated true.
    auto text = serialize_state_file({ { "main", sample_record() }, { "other", {} } });
    EXPECT_EQ(text,
        "{\n"
        "  \"main\": {\n"
        "    \"width\": 2800,\n"
        "    \"height\": 1800,\n"
        "    \"x\": -20,\n"
        "    \"y\": 40,\n"
        "    \"prev_x\": 3,\n"
        "    \"prev_y\": -4,\n"
        "    \"maximized\": true,\n"
        "    \"visible\": false,\n"
        "    \"decorated\": true,\n"
        "    \"fullscreen\": false\n"
        "  },\n"
        "  \"other\": {\n"
        "    \"width\": 0,\n"
        "    \"height\": 0,\n"
        "    \"x\": 0,\n"
        "    \"y\": 0,\n"
        "    \"prev_x\": 0,\n"
        "    \"prev_y\": 0,\n"
        "    \"maximized\": false,\n"
        "    \"visible\": true,\n"
        "    \"decorated\": true,\n"
        "    \"fullscreen\": false\n"
        "  }\n"
        "}");
    EXPECT_EQ(serialize_state_file({}), "{}");
}

TEST(StateFile, ReadsBackWhatItWritesWhateverTheLayout)
{
    // The label needs escaping for its quote and backslash and holds a two-byte UTF-8 character.
    // The width is the largest unsigned 32-bit number and x the smallest signed one, so both
    // limits must survive the round trip.
    StateCache cache { { "main", sample_record() },
        { "quote\"and\\slash \xc3\xa9", { .width = 4294967295u, .x = -2147483648 } } };
    EXPECT_EQ(parse_state_file(serialize_state_file(cache)).value(), cache);

    auto compact = parse_state_file(record_text(all_members));
    ASSERT_TRUE(compact) << compact.error().message;
    EXPECT_EQ(compact->at("main"),
        (WindowStateRecord { .width = 1,
            .height = 2,
            .x = 3,
            .y = 4,
            .prev_x = 5,
            .prev_y = 6,
            .maximized = true,
            .visible = false,
            .decorated = false,
            .fullscreen = true }));
}

TEST(StateFile, IgnoresMembersOfOtherNamesWhateverTheyHold)
{
    for (std::string extra : { R"("extra": 1)", R"("extra": null)", R"("extra": "x")", R"("extra": [1, {"a": [true]}])",
             R"("extra": {"width": "not this one"})", R"("extra": 1.5)" }) {
        SCOPED_TRACE(extra);
        auto cache = parse_state_file(record_text(std::string(all_members) + ", " + extra));
        ASSERT_TRUE(cache) << cache.error().message;
        // One of the extras holds an object with its own "width". A parser that took names at any
        // depth would trip over it, so the outer value 1 must stand.
        EXPECT_EQ(cache->at("main").width, 1u);
    }
}

TEST(StateFile, AnyFaultyRecordMakesTheWholeFileUnreadable)
{
    auto without = [](std::string_view member) {
        std::string members(all_members);
        // The name is searched for with its quotes, so that "x" does not match the end of
        // "prev_x".
        auto start = members.find("\"" + std::string(member) + "\"");
        auto end = members.find(',', start);
        // Removes the member with the comma and space after it: without("width") starts at
        // "height". The last member has no comma after it, so it is cut to the end and the
        // separator left before it is trimmed below.
        members.erase(start, end == std::string::npos ? std::string::npos : end + 2 - start);
        if (members.ends_with(", "))
            members.resize(members.size() - 2);
        return members;
    };
    std::string good = std::string(R"("good": {)") + std::string(all_members) + "}, ";
    struct Case {
        char const* name;
        std::string text;
    };
    // To test a bad value, the good member is removed first and the bad one added at the end,
    // since a duplicate name would already be a fault. The limits are missed by one: 4294967296 is
    // 2^32, 2147483648 is 2^31 and 18446744073709551616 is 2^64. The text cut to 60 characters
    // ends right after the name "x".
    std::vector<Case> cases {
        { "no fullscreen", record_text(without("fullscreen")) },
        { "no width", record_text(without("width")) },
        { "a member twice", record_text(std::string(all_members) + R"(, "x": 3)") },
        { "a good record beside a bad one", "{" + good + R"("main": {)" + without("fullscreen") + "}}" },
        { "width negative", record_text(std::string(without("width")) + R"(, "width": -1)") },
        { "width above 32 bits", record_text(std::string(without("width")) + R"(, "width": 4294967296)") },
        { "x below 32 bits", record_text(std::string(without("x")) + R"(, "x": -2147483649)") },
        { "x above 32 bits", record_text(std::string(without("x")) + R"(, "x": 2147483648)") },
        { "x beyond 64 bits", record_text(std::string(without("x")) + R"(, "x": 18446744073709551616)") },
        { "width a fraction", record_text(std::string(without("width")) + R"(, "width": 1.5)") },
        { "width a text", record_text(std::string(without("width")) + R"(, "width": "1")") },
        { "flag a number", record_text(std::string(without("visible")) + R"(, "visible": 1)") },
        { "flag null", record_text(std::string(without("visible")) + R"(, "visible": null)") },
        { "NaN", record_text(std::string(without("x")) + R"(, "x": NaN)") },
        { "record not an object", R"({"main": [1, 2]})" },
        { "label with a number", R"({"main": 1})" },
        { "top level an array", "[]" },
        { "top level a number", "1" },
        { "empty", "" },
        { "cut short", serialize_state_file({ { "main", sample_record() } }).substr(0, 60) },
        { "trailing text", "{} x" },
    };
    for (auto const& [name, text] : cases) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(parse_state_file(text));
    }
    // An object without records is valid and gives an empty cache, whereas the empty text above is
    // an error.
    EXPECT_TRUE(parse_state_file("{}"));
}

TEST(StatePaths, LinuxUsesTheConfigFolderAndMacosApplicationSupport)
{
    EXPECT_EQ(state_file_path("/home/u/.config/com.tandrel.desktop"),
        "/home/u/.config/com.tandrel.desktop/.window-state.json");
    EXPECT_EQ(macos_config_dir("/Users/u", "com.tandrel.desktop"),
        "/Users/u/Library/Application Support/com.tandrel.desktop");
    EXPECT_EQ(state_file_path(macos_config_dir("/Users/u", "com.tandrel.desktop")),
        "/Users/u/Library/Application Support/com.tandrel.desktop/.window-state.json");

    // On Linux the folder is the shell's configuration folder for the identifier.
    ConfigHome home;
    auto app = build_window_state_app();
    // Ties the path functions to a running application: its configuration folder must lead to the
    // file that ConfigHome reads and writes.
    EXPECT_EQ(state_file_path(app.handle().config_dir().value()), home.file());
}

TEST(StateFileWrite, CreatesTheFolderAndReplacesTheWholeFile)
{
    ConfigHome home;
    // The long text goes first. If the second write went over the old bytes without cutting them
    // off, spaces and the first "{}" would remain after the new text.
    ASSERT_TRUE(write_state_file(home.file(), std::string(5000, ' ') + "{}"));
    ASSERT_TRUE(write_state_file(home.file(), "{}"));
    EXPECT_EQ(home.read(), "{}");
    EXPECT_FALSE(std::filesystem::exists(home.folder() / ".window-state.json.tmp"));
}

TEST(StateFileWrite, AFailedWriteLeavesTheOldFileAsItWas)
{
    ConfigHome home;
    home.write("old");
    // The temporary file cannot be created: its name is taken by a folder.
    std::filesystem::create_directory(home.folder() / ".window-state.json.tmp");
    EXPECT_FALSE(write_state_file(home.file(), "new"));
    EXPECT_EQ(home.read(), "old");
    // Cleared so that the second half gets past creating the temporary file and fails at replacing
    // the target instead.
    std::filesystem::remove(home.folder() / ".window-state.json.tmp");

    // The file is a folder: nothing replaces it and no temporary file stays.
    std::filesystem::remove(home.file());
    std::filesystem::create_directory(home.file());
    auto written = write_state_file(home.file(), "new");
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().message.find(".window-state.json"), std::string::npos) << written.error().message;
    EXPECT_TRUE(std::filesystem::is_directory(home.file()));
    EXPECT_FALSE(std::filesystem::exists(home.folder() / ".window-state.json.tmp"));
}

// A child process saves in a loop and is killed at some point of it; the file
// it leaves must always be one whole save. Saves alternate between two
// contents of some size, so that a write in place would be caught half done.
TEST(StateFileWrite, KillingASaveLoopNeverLeavesAFileThatFailsToParse)
{
    ConfigHome home;
    StateCache small { { "main", sample_record() } };
    StateCache large;
    for (int i = 0; i < 150; ++i)
        large.emplace("window-" + std::to_string(i), sample_record());
    auto contents = std::array { serialize_state_file(small), serialize_state_file(large) };
    // Above this limit a complete save could be refused when read, and the check after each kill
    // would fail for a reason unrelated to the kill.
    ASSERT_LT(contents[1].size(), max_state_file_size);
    // Gives the file whole content before the first child starts, so each round has a valid
    // earlier save to fall back on.
    ASSERT_TRUE(write_state_file(home.file(), contents[0]));

    for (int round = 0; round < 40; ++round) {
        int pipe_fds[2];
        ASSERT_EQ(::pipe(pipe_fds), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipe_fds[0]);
            // The loop has no exit, so the child never returns into the test runner. SIGKILL ends
            // it.
            for (unsigned saves = 0;; ++saves) {
                base::ignore_failure(
                    write_state_file(home.file(), contents[saves % 2]), "the child is killed while it saves");
                // Signals after a number of saves that varies by round, from one in round 0 to
                // seven in round 6, so that the kills fall at different points of the loop.
                if (saves == static_cast<unsigned>(round % 7))
                    base::ignore_status(::write(pipe_fds[1], "s", 1), "the parent fails its read when this is lost");
            }
        }
        ::close(pipe_fds[1]);
        // Once the child has made a few saves, it is killed during a later one.
        char started = 0;
        // Blocks until the child has signalled. The parent has already closed its own write end,
        // so if the child died early, read() would return 0 and fail here instead of hanging.
        ASSERT_EQ(::read(pipe_fds[0], &started, 1), 1);
        ::close(pipe_fds[0]);
        ::kill(child, SIGKILL);
        // Waiting for the child to be gone ensures that nothing still writes while the file is
        // read below.
        int status = 0;
        ::waitpid(child, &status, 0);

        auto text = home.read();
        EXPECT_TRUE(text == contents[0] || text == contents[1]) << "round " << round << ": " << text.size() << " bytes";
        EXPECT_TRUE(read_state_file(home.file())) << "round " << round;
    }
}

// Each bad file starts the application with an empty cache, and is never
// replaced by a partial file: at exit it holds a whole save, or stays as it was.
TEST(StateFileBadInput, StartsEmptyAndIsNeverOverwrittenWithAPartialFile)
{
    struct Case {
        char const* name;
        std::function<void(ConfigHome const&)> make;
    };
    std::vector<Case> cases {
        { "100 MB",
            [](ConfigHome const& home) {
                std::filesystem::create_directories(home.folder());
                std::ofstream out(home.file(), std::ios::binary);
                std::string chunk =
                    R"({"a": {"width": 1, "height": 1, "x": 1, "y": 1, "prev_x": 1, "prev_y": 1, "maximized": false, "visible": true, "decorated": true, "fullscreen": false}, )";
                out << "{";
                // substr(2) drops the chunk's opening brace and quote, so each pass writes one
                // record with a label such as "x0a". The running count keeps the labels distinct,
                // and writing piece by piece avoids holding 100 MB in memory.
                for (std::size_t written = 0; written < 100u * 1000 * 1000; written += chunk.size())
                    out << R"("x)" << written << chunk.substr(2);
                out << R"("end": {}})";
            } },
        { "deeply nested",
            [](ConfigHome const& home) { home.write(std::string(1000000, '[') + std::string(1000000, ']')); } },
        { "deeply nested in a member",
            [](ConfigHome const& home) {
                // The nesting sits in a member whose name is ignored, so skipping a value has to
                // cope with depth as well as reading one.
                home.write(R"({"main": {"extra": )" + std::string(30000, '[') + std::string(30000, ']') + "}}");
            } },
        { "numbers out of range",
            [](ConfigHome const& home) { home.write(record_text(R"("width": 99999999999999999999999)")); } },
        { "negative size",
            [](ConfigHome const& home) {
                home.write(
                    R"({"main": {"width": -1400, "height": -900, "x": 1, "y": 1, "prev_x": 1, "prev_y": 1, "maximized": false, "visible": true, "decorated": true, "fullscreen": false}})");
            } },
        { "NaN",
            [](ConfigHome const& home) {
                home.write(
                    R"({"main": {"width": NaN, "height": 900, "x": 1, "y": 1, "prev_x": 1, "prev_y": 1, "maximized": false, "visible": true, "decorated": true, "fullscreen": false}})");
            } },
        { "a label of 1 MB",
            [](ConfigHome const& home) {
                // The record has all its members with values in range, so it is the length that
                // gets this file refused.
                home.write("{\"" + std::string(1024 * 1024, 'l')
                    + R"(": {"width": 1, "height": 1, "x": 1, "y": 1, "prev_x": 1, "prev_y": 1, "maximized": false, "visible": true, "decorated": true, "fullscreen": false}})");
            } },
        { "a folder", [](ConfigHome const& home) { std::filesystem::create_directories(home.file()); } },
    };
    for (auto const& [name, make] : cases) {
        SCOPED_TRACE(name);
        ConfigHome home;
        make(home);
        // Noted before the application runs, because the outcome differs: a folder cannot be
        // replaced by the save at exit and must stay, while a bad file gives way to a whole new
        // save.
        bool was_folder = std::filesystem::is_directory(home.file());

        auto app = build_window_state_app();
        // An empty cache: the window keeps its configured geometry and its record is made from it.
        EXPECT_EQ(app.window().inner_size().value(), (shell::PhysicalSize { 1400, 900 }));
        app.exit();

        if (was_folder) {
            EXPECT_TRUE(std::filesystem::is_directory(home.file()));
        } else {
            auto cache = home.cache();
            // A single entry shows that no label from the bad file, such as the many in the 100 MB
            // one, was carried over into the save.
            EXPECT_EQ(cache.size(), 1u);
            EXPECT_EQ(cache["main"].width, 1400u);
        }
    }
}
