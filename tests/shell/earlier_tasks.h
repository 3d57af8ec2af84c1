// Waiting until every task spawned so far has ended, to show that one of
// them never was.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

#include <shell/app.h>
#include <shell/runtime/task_runtime.h>

// Returns once every task the application spawned before the call has ended.
// The runtime hands tasks out in the order they were spawned, to at most
// TaskRuntime::max_workers workers: once that many tasks of this function's
// own run at the same time, no other task runs, and all earlier ones have
// been handed out before them.
inline void wait_for_earlier_tasks(shell::AppHandle const& app)
{
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        std::size_t arrived = 0;
        std::size_t left = 0;
    };
    constexpr auto workers = shell::TaskRuntime::max_workers;
    auto gate = std::make_shared<Gate>();
    for (std::size_t i = 0; i < workers; ++i) {
        app.spawn([gate] {
            std::unique_lock lock(gate->mutex);
            ++gate->arrived;
            gate->changed.notify_all();
            gate->changed.wait(lock, [&] { return gate->arrived == workers; });
            ++gate->left;
            gate->changed.notify_all();
        });
    }
    std::unique_lock lock(gate->mutex);
    gate->changed.wait(lock, [&] { return gate->left == workers; });
}
