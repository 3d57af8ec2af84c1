/*
 * Exercises events, window calls from worker threads, shutdown and timers, mostly through an
 * application on the in-memory backend. Most tests take a handle from the application, register
 * listeners or spawn work with it, and then call run() on the test's own thread, which answers the
 * workers' queued calls until an exit request supplies its return value. Results cross threads
 * through promises, atomics or a join, so they are read only once the writer is done. The
 * timer-order test instead builds a TaskRuntime directly, with a clock moved by hand and a journal
 * that waits for entries.
 */
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "../../shell/src/task_runtime.h"
#include "memory_app.h"

using namespace shell;
using namespace std::chrono_literals;

TEST(Events, ListenersRunInOrderOnTheEmittingThread)
{
    auto app = build_memory_app();
    auto handle = app.handle();
    std::vector<std::string> calls;
    std::thread::id listener_thread;
    handle.listen("deep-link://new-url", [&](std::string_view payload) {
        calls.push_back("first " + std::string(payload));
        listener_thread = std::this_thread::get_id();
    });
    auto second = handle.listen("deep-link://new-url", [&](std::string_view payload) { calls.push_back("second " + std::string(payload)); });
    handle.listen("other", [&](std::string_view) { calls.push_back("other"); });

    // Joining before going on makes the plain variables written by the listeners readable here
    // without a lock.
    std::thread([&] { handle.emit("deep-link://new-url", R"(["tandrel://open/a"])"); }).join();
    // This has to be checked before the next emit, which runs the first listener on the test's
    // thread and overwrites the id.
    EXPECT_NE(listener_thread, std::this_thread::get_id());
    handle.unlisten(second);
    handle.emit("deep-link://new-url", "x");
    EXPECT_EQ(calls, (std::vector<std::string> { R"(first ["tandrel://open/a"])", R"(second ["tandrel://open/a"])", "first x" }));
}

TEST(Events, AListenerMayRegisterAnotherDuringEmit)
{
    auto app = build_memory_app();
    auto handle = app.handle();
    int inner_calls = 0;
    // Each emit adds one more inner listener, and a listener added during an emit is first called
    // by the next one. After two emits two are registered, but only the first has run, so the
    // count is 1.
    handle.listen("e", [&](std::string_view) { handle.listen("e", [&](std::string_view) { ++inner_calls; }); });
    handle.emit("e", "");
    EXPECT_EQ(inner_calls, 0);
    handle.emit("e", "");
    EXPECT_EQ(inner_calls, 1);
}

TEST(Runtime, WindowCallsFromAWorkerAreAnsweredByTheEventLoop)
{
    auto app = build_memory_app();
    auto handle = app.handle();
    std::promise<std::pair<bool, bool>> answered;
    // The task may start before run() does; its window calls then wait in the queue until the loop
    // answers them.
    handle.spawn([handle, &answered] {
        auto window = handle.get_window("main");
        auto hidden = window->hide();
        auto visible = window->is_visible();
        // An error from is_visible() counts as visible, so a failed call cannot pass for a hidden
        // window. The answer is set before exit(), so it is ready by the time run() returns.
        answered.set_value({ hidden.has_value(), visible.value_or(true) });
        handle.exit(3);
    });
    EXPECT_EQ(app.app->run(), 3);
    auto [hidden, visible] = answered.get_future().get();
    EXPECT_TRUE(hidden);
    EXPECT_FALSE(visible);
    EXPECT_FALSE(app.controls.visible("main"));
}

TEST(Runtime, RunOnMainThreadFromAWorker)
{
    auto app = build_memory_app();
    auto handle = app.handle();
    std::atomic<bool> ran_on_main = false;
    handle.spawn([handle, &ran_on_main] {
        EXPECT_FALSE(handle.on_main_thread());
        // The exit request sits inside the queued function, so run() returns 0 only after that
        // function has run on the loop's thread.
        EXPECT_TRUE(handle.run_on_main_thread([handle, &ran_on_main] {
            ran_on_main = handle.on_main_thread();
            handle.exit(0);
        }));
    });
    EXPECT_EQ(app.app->run(), 0);
    EXPECT_TRUE(ran_on_main);
}

TEST(Runtime, AfterExitTheEventLoopRefusesWork)
{
    bool exit_hook_ran = false;
    auto save = named_extension("save");
    save.on_exit = [&](AppHandle const& app) {
        // Exit hooks still reach the windows.
        EXPECT_TRUE(app.get_window("main")->is_visible().value());
        exit_hook_ran = true;
    };
    auto app = build_memory_app({ save });
    auto handle = app.handle();
    bool dropped_ran = false;
    // The work is accepted, but the loop has not run yet, so it is still queued when the exit
    // below discards it.
    ASSERT_TRUE(handle.run_on_main_thread([&] { dropped_ran = true; }));
    handle.exit(7);
    handle.exit(9);
    // The hook has run by the time exit() returns, before run() is ever called.
    EXPECT_TRUE(exit_hook_ran);
    EXPECT_EQ(app.controls.exit_code(), 7) << "the first exit request counts";
    EXPECT_FALSE(handle.run_on_main_thread([] {}));
    // Running the queue by hand shows that the earlier work was removed, not just left waiting.
    app.controls.run_pending();
    EXPECT_FALSE(dropped_ran);
    EXPECT_EQ(app.app->run(), 7);

    // A worker waiting on the ended loop gets an error instead of hanging.
    std::promise<bool> answer;
    std::thread([&] { answer.set_value(app.window().is_visible().has_value()); }).join();
    EXPECT_FALSE(answer.get_future().get());
}

TEST(Runtime, AWaitingWorkerIsReleasedWhenTheLoopEnds)
{
    auto app = build_memory_app();
    auto handle = app.handle();
    // This tells that the worker has started, not that its call is queued; the polling below
    // covers the gap, for at least 20 seconds before giving up.
    std::promise<void> asked;
    std::promise<bool> answer;
    std::thread worker([&] {
        asked.set_value();
        answer.set_value(app.window().is_visible().has_value());
    });
    asked.get_future().wait();
    // Until the worker's call waits in the event loop's queue.
    for (int i = 0; i < 20000 && app.controls.queued_calls() == 0; ++i)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(app.controls.queued_calls(), 1u);
    // The loop never runs in this test, so the exit alone must release the worker; otherwise the
    // join would hang.
    handle.exit(0);
    worker.join();
    EXPECT_FALSE(answer.get_future().get());
}

namespace {

// A clock that moves only when the test moves it: which timers are due is then
// decided by the test, not by how fast the threads happen to run.
struct ManualClock {
    std::mutex mutex;
    std::chrono::steady_clock::time_point time = std::chrono::steady_clock::now();

    // The returned function keeps a pointer to this clock, so the clock must outlive any runtime
    // that uses it. The lock is needed because the runtime may read the time on another thread
    // while the test advances it.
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
        // The lock is released while waiting, so add() can get in. On a timeout the entries so far
        // are returned, and the caller's comparison fails instead of hanging.
        changed.wait_for(lock, 30s, [&] { return entries.size() >= count; });
        return entries;
    }
};

}

TEST(Runtime, TimersRunInDeadlineOrder)
{
    // The clock and the journal are declared before the runtime, so they are destroyed after it
    // and outlive the tasks that refer to them.
    ManualClock clock;
    Journal journal;
    TaskRuntime runtime(clock.now());
    // Scheduled out of order; the clock then reaches one deadline at a time.
    runtime.spawn_after(150ms, [&] { journal.add("late"); });
    runtime.spawn_after(50ms, [&] { journal.add("early"); });
    runtime.spawn_after(100ms, [&] { journal.add("middle"); });

    std::vector<std::string> expected;
    for (auto name : { "early", "middle", "late" }) {
        // The steps reach 50, 100 and 150 ms, each making exactly one more timer due.
        clock.advance(50ms);
        expected.push_back(name);
        ASSERT_EQ(journal.at_least(expected.size()), expected);
    }
}

TEST(Runtime, ManyBlockingTasksDoNotStarveEachOther)
{
    auto app = build_memory_app();
    auto handle = app.handle();
    // Each task waits until all have started: a fixed pool smaller than this would hang.
    constexpr int count = 8;
    std::atomic<int> started = 0;
    std::atomic<int> finished = 0;
    for (int i = 0; i < count; ++i) {
        handle.spawn([&, handle] {
            ++started;
            while (started < count)
                std::this_thread::sleep_for(1ms);
            // The increment returns a different number to each task, so only the last to finish
            // asks for the exit.
            if (++finished == count)
                handle.exit(0);
        });
    }
    EXPECT_EQ(app.app->run(), 0);
    EXPECT_EQ(finished, count);
}

TEST(Runtime, PendingTimersAreDroppedWithTheApplication)
{
    // The reference count shows whether the task still exists: 2 while the timer holds its copy, 1
    // once the application has destroyed it.
    auto ran = std::make_shared<std::atomic<bool>>(false);
    {
        auto app = build_memory_app();
        app.handle().spawn_after(100ms, [ran] { *ran = true; });
        EXPECT_EQ(ran.use_count(), 2);
    }
    // Dropped, not merely delayed: nothing holds the timer's task any more.
    EXPECT_EQ(ran.use_count(), 1);
    EXPECT_FALSE(*ran);
}

TEST(Runtime, ExitDuringSetupEndsRunAtOnce)
{
    // The setup step runs while the application is being built, so the exit request precedes
    // run(). It still returns success, because the build itself has to succeed.
    auto app = build_memory_app({}, [](AppHandle const& app) -> base::Result<> {
        app.exit(101);
        return {};
    });
    EXPECT_EQ(app.app->run(), 101);
}
