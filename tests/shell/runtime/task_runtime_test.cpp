// The task runtime's timers, on a clock the test moves.
#include <shell/runtime/task_runtime.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace shell;
using namespace std::chrono_literals;

namespace {

// A clock that moves only when the test moves it: which timers are due is then
// decided by the test, not by how fast the threads happen to run.
struct ManualClock {
    std::mutex mutex;
    std::chrono::steady_clock::time_point time = std::chrono::steady_clock::now();

    TaskRuntime::Now now()
    {
        return [this] {
            std::scoped_lock lock(mutex);
            return time;
        };
    }
    void advance(std::chrono::milliseconds by)
    {
        std::scoped_lock lock(mutex);
        time += by;
    }
};

// What the tasks did, in order; the test waits for the next entry with a bound.
struct Journal {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> entries;

    void add(std::string entry)
    {
        std::scoped_lock lock(mutex);
        entries.push_back(std::move(entry));
        changed.notify_all();
    }
    // The entries once there are `count` of them (or when the bound is reached).
    std::vector<std::string> at_least(std::size_t count)
    {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, 30s, [&] { return entries.size() >= count; });
        return entries;
    }
};

}

TEST(Runtime, TimersRunInDeadlineOrder)
{
    ManualClock clock;
    Journal journal;
    TaskRuntime runtime(clock.now());
    // Scheduled out of order; the clock then reaches one deadline at a time.
    runtime.spawn_after(150ms, [&] { journal.add("late"); });
    runtime.spawn_after(50ms, [&] { journal.add("early"); });
    runtime.spawn_after(100ms, [&] { journal.add("middle"); });

    std::vector<std::string> expected;
    for (auto name : { "early", "middle", "late" }) {
        clock.advance(50ms);
        expected.push_back(name);
        ASSERT_EQ(journal.at_least(expected.size()), expected);
    }
}
