// A task that throws ends with one line on standard error; the application and
// its other tasks carry on.

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "../memory_app.h"

namespace {

// Sends standard error to a file while it lives.
class CapturedStderr {
public:
    CapturedStderr()
    {
        char name[] = "/tmp/tandrel-stderr-XXXXXX";
        file_ = mkstemp(name);
        path_ = name;
        saved_ = dup(STDERR_FILENO);
        dup2(file_, STDERR_FILENO);
    }
    ~CapturedStderr()
    {
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        close(file_);
        unlink(path_.c_str());
    }
    std::string text() const
    {
        std::ifstream file(path_);
        std::stringstream content;
        content << file.rdbuf();
        return content.str();
    }

private:
    int file_ = -1;
    int saved_ = -1;
    std::string path_;
};

TEST(TaskEdge, AnExceptionEndsOnlyItsTaskWithOneLine)
{
    auto app = build_memory_app();
    auto handle = app.handle();
    std::string const expected = "[shell] a task ended with an exception: disk gone\n"
                                 "[shell] a task ended with an exception: an exception of unknown type\n";
    std::string written;
    {
        CapturedStderr captured;
        // Waits, bounded, until the captured text has `lines` lines.
        auto const wait_for_lines = [&](std::size_t lines) {
            auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (std::ranges::count(captured.text(), '\n') < static_cast<std::ptrdiff_t>(lines)
                && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        };
        handle.spawn([] { throw std::runtime_error("disk gone"); });
        wait_for_lines(1);
        handle.spawn_after(std::chrono::milliseconds(0), [] { throw 42; });
        wait_for_lines(2);

        // The runtime and the event loop still work afterwards.
        handle.spawn([handle] { handle.exit(7); });
        EXPECT_EQ(app.app->run(), 7);
        written = captured.text();
    }
    EXPECT_EQ(written, expected);
}

}
