// The task runtime: detached tasks on worker threads, and timers.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace shell {

class TaskRuntime {
public:
    // Where timers take the time from: the steady clock, or in tests a clock
    // moved by hand, so that what is due depends on the clock alone.
    using Now = std::function<std::chrono::steady_clock::time_point()>;

    // Tasks run on at most this many workers at a time, taken from one queue
    // in the order they were spawned.
    static constexpr std::size_t max_workers = 16;

    explicit TaskRuntime(Now now = std::chrono::steady_clock::now);
    ~TaskRuntime();
    TaskRuntime(TaskRuntime const&) = delete;
    TaskRuntime& operator=(TaskRuntime const&) = delete;

    void spawn(std::function<void()>);
    void spawn_after(std::chrono::milliseconds delay, std::function<void()>);
    // Drops queued tasks and timers and waits for the running tasks to end.
    // Later spawns are dropped.
    void shutdown();

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

}
