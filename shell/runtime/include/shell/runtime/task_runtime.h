// The task runtime: detached tasks on worker threads, and timers.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace shell {

class TaskRuntime {
public:
    // Where timers take the time from: the steady clock, or in tests a clock
    // moved by hand, so that what is due depends on the clock alone.
    using Now = std::function<std::chrono::steady_clock::time_point()>;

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
