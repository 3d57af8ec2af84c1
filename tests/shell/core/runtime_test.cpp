/*
 * Exercises the event bus and the runtime's threads against the in-memory backend. Listeners run
 * directly on the thread that emits, whereas window calls from a worker are queued for the event
 * loop and block the worker until they are answered. The event loop runs inside run(), or in
 * single steps through run_pending(), and ends with the code of the first exit request. After
 * that, queued work is dropped, and waiting or later calls get an error instead of hanging.
 */
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "../memory_app.h"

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
    auto second = handle.listen(
        "deep-link://new-url", [&](std::string_view payload) { calls.push_back("second " + std::string(payload)); });
    handle.listen("other", [&](std::string_view) { calls.push_back("other"); });

    // Emits from a second thread and joins it at once, so the vector and the thread id can be read
    // below without a lock.
    std::thread([&] { handle.emit("deep-link://new-url", R"(["tandrel://open/a"])"); }).join();
    EXPECT_NE(listener_thread, std::this_thread::get_id());
    // Once the second listener is removed, the last emit adds just "first x". The listener for
    // "other" adds nothing, as that event is not emitted.
    handle.unlisten(second);
    handle.emit("deep-link://new-url", "x");
    EXPECT_EQ(calls,
        (std::vector<std::string> { R"(first ["tandrel://open/a"])", R"(second ["tandrel://open/a"])", "first x" }));
}

TEST(Events, AListenerMayRegisterAnotherDuringEmit)
{
    auto app = build_memory_app();
    auto handle = app.handle();
    int inner_calls = 0;
    // Each emit calls the listeners that were registered when it began. The first emit therefore
    // adds an inner listener without running it; the second runs that one and adds another, so the
    // count is 1 and not 2.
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
    // The worker's calls wait until run() below starts answering them. The promise is set before
    // exit(3), so the result is ready when run() returns.
    handle.spawn([handle, &answered] {
        auto window = handle.get_window("main");
        auto hidden = window->hide();
        auto visible = window->is_visible();
        // A failed query counts as visible here, so an error cannot pass for a hidden window.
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
        // The task is handed over from the worker, but must see itself on the main thread when it
        // runs.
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
    // The task is accepted but only queued, even though the caller is on the main thread. The exit
    // comes before the queue is worked off, so it is dropped.
    ASSERT_TRUE(handle.run_on_main_thread([&] { dropped_ran = true; }));
    // The exit hook runs inside this call: its flag is checked before any pending work is run.
    handle.exit(7);
    handle.exit(9);
    EXPECT_TRUE(exit_hook_ran);
    EXPECT_EQ(app.controls.exit_code(), 7) << "the first exit request counts";
    EXPECT_FALSE(handle.run_on_main_thread([] { }));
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
    std::promise<void> asked;
    std::promise<bool> answer;
    // Nobody runs the event loop in this test, so the worker's window call stays in the queue
    // until the exit releases it with an error.
    std::thread worker([&] {
        asked.set_value();
        answer.set_value(app.window().is_visible().has_value());
    });
    asked.get_future().wait();
    // Until the worker's call waits in the event loop's queue.
    for (int i = 0; i < 20000 && app.controls.queued_calls() == 0; ++i)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(app.controls.queued_calls(), 1u);
    handle.exit(0);
    worker.join();
    EXPECT_FALSE(answer.get_future().get());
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
            // The atomic increment gives exactly one task the final count, and that one ends the
            // loop after all the others have finished.
            if (++finished == count)
                handle.exit(0);
        });
    }
    EXPECT_EQ(app.app->run(), 0);
    EXPECT_EQ(finished, count);
}

TEST(Runtime, PendingTimersAreDroppedWithTheApplication)
{
    auto ran = std::make_shared<std::atomic<bool>>(false);
    {
        auto app = build_memory_app();
        app.handle().spawn_after(100ms, [ran] { *ran = true; });
        // One reference is the local one, the other is held by the task waiting in the timer.
        EXPECT_EQ(ran.use_count(), 2);
    }
    // Dropped, not merely delayed: nothing holds the timer's task any more.
    EXPECT_EQ(ran.use_count(), 1);
    EXPECT_FALSE(*ran);
}

TEST(Runtime, ExitDuringSetupEndsRunAtOnce)
{
    // The setup step itself succeeds; it is the exit code requested inside it that run() has to
    // return.
    auto app = build_memory_app({}, [](AppHandle const& app) -> base::Result<> {
        app.exit(101);
        return {};
    });
    EXPECT_EQ(app.app->run(), 101);
}
