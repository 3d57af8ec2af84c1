// The opener: its command per platform, and starting it detached.
#include <link_opening/opener.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using link_opening::opener_command;
using link_opening::Platform;

TEST(OpenerCommand, PerPlatform)
{
    // macOS gets the program's display name after "-a", while Linux runs a command of its own: the
    // same chrome entry gives "Google Chrome" on one and google-chrome on the other. gio needs its
    // "open" subcommand before the path.
    auto safari = link_opening::find_program("safari");
    auto chrome = link_opening::find_program("chrome");
    auto gio = link_opening::find_program("gio");
    struct Case {
        Platform platform;
        std::optional<link_opening::Program> program;
        std::string executable;
        std::vector<std::string> arguments;
    };
    // The space shows that the path stays one argument and is neither split nor quoted.
    std::string const path = "https://example.com/a b";
    for (auto const& c : std::initializer_list<Case> {
             { Platform::MacOS, std::nullopt, "/usr/bin/open", { path } },
             { Platform::MacOS, safari, "/usr/bin/open", { path, "-a", "Safari" } },
             { Platform::MacOS, chrome, "/usr/bin/open", { path, "-a", "Google Chrome" } },
             { Platform::Linux, std::nullopt, "xdg-open", { path } },
             { Platform::Linux, chrome, "google-chrome", { path } },
             { Platform::Linux, safari, "safari", { path } },
             { Platform::Linux, gio, "gio", { "open", path } },
         }) {
        auto command = opener_command(c.platform, path, c.program);
        EXPECT_EQ(command.program, c.executable);
        EXPECT_EQ(command.arguments, c.arguments);
    }
}

// A folder put first on PATH for one test, with stand-in programs.
class StandIns : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running at the same time out of each other's folder.
        folder = std::filesystem::temp_directory_path() / ("link-opening-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        char const* path = std::getenv("PATH");
        saved_path = path ? std::optional<std::string>(path) : std::nullopt;
        setenv("PATH", (folder.string() + ":" + saved_path.value_or("/usr/bin:/bin")).c_str(), 1);
    }
    void TearDown() override
    {
        // A PATH that was unset is unset again; setting it to an empty string would leave a
        // different environment for later tests.
        if (saved_path)
            setenv("PATH", saved_path->c_str(), 1);
        else
            unsetenv("PATH");
        std::filesystem::remove_all(folder);
    }

    void program(std::string const& name, std::string const& text)
    {
        auto file = folder / name;
        // The temporary stream closes at the end of this statement, so the text is on file, and no
        // longer open for writing, before anything tries to run it.
        std::ofstream(file) << text;
        std::filesystem::permissions(file, std::filesystem::perms::owner_all);
    }

    // Waits, bounded, for a file the stand-in writes.
    std::string wait_for(std::filesystem::path const& file)
    {
        // Waits for the ".done" marker and not for the file itself, which exists, still empty, as
        // soon as the shell opens its redirection. The limit is 1000 sleeps of 10 ms, about ten
        // seconds; after that a missing file reads as an empty string and the caller's checks
        // fail.
        for (int i = 0; i < 1000 && !std::filesystem::exists(file.string() + ".done"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path folder;
    std::optional<std::string> saved_path;
};

TEST_F(StandIns, StartsTheOpenerDetachedWithEachArgumentAsGiven)
{
    auto record = folder / "record";
    // The script writes the argument count, each argument on its own line, its parent's process id
    // and the target of its standard error. The braces redirect standard output alone, so
    // descriptor 2 is still the one the opener was started with.
    program("xdg-open",
        "#!/bin/sh\n{ printf '%s\\n' \"$#\" \"$@\"; ps -o ppid= -p $$ | tr -d ' '; ls -l /proc/$$/fd/2 | sed 's/.*-> "
        "//'; } > '"
            + record.string() + "'\ntouch '" + record.string() + ".done'\n");
    // A shell on the way would split this at the space, cut it at "&" and run the substitution.
    std::string const path = "https://example.com/?q=a b&x=$(touch /tmp/never)";
    ASSERT_TRUE(link_opening::start_detached(opener_command(Platform::Linux, path, std::nullopt)));
    auto lines = wait_for(record);
    // The inner find ends the count line and the outer one the path line, so the two lines are
    // compared together. With an empty record both finds give npos, the length wraps to 0 and the
    // comparison fails.
    EXPECT_EQ(lines.substr(0, lines.find('\n', lines.find('\n') + 1) + 1), "1\n" + path + "\n");
    EXPECT_NE(lines.find("\n/dev/null\n"), std::string::npos) << lines;  // standard error on /dev/null
    // Not our child.
    EXPECT_EQ(lines.find("\n" + std::to_string(getpid()) + "\n"), std::string::npos) << lines;
}

TEST_F(StandIns, FailsClearlyWhenTheOpenerCannotStart)
{
    auto missing = link_opening::start_detached({ "no-such-opener-here", { "https://example.com" } });
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "no-such-opener-here is not installed (not found on PATH)");
    // The file is found on PATH and executable, but has no "#!" line, so the system refuses to
    // execute it. That error must come back to the caller instead of a fallback to a shell, and
    // the message holds the resolved path, not the bare name.
    program("broken-opener", "no interpreter line\n");
    auto broken = link_opening::start_detached({ "broken-opener", { "https://example.com" } });
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().message, "cannot start " + (folder / "broken-opener").string() + ": Exec format error");
}

}
