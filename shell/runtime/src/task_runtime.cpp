#include <shell/runtime/task_runtime.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <shell/diagnostics.h>

namespace shell {

using Clock = std::chrono::steady_clock;

static void report_escaped_exception(std::string_view what) noexcept
{
    write_diagnostic_line("[shell] a task ended with an exception: ", what);
}

// A task is the edge of its own failures: what it throws (a file-system
// iterator, an allocation) ends the task with one line, never the process.
static void run_task(std::function<void()>& task) noexcept
{
    try {
        task();
    } catch (std::exception const& error) {
        report_escaped_exception(error.what());
    } catch (...) {
        report_escaped_exception("an exception of unknown type");
    }
}

struct TaskRuntime::Shared {
    std::mutex mutex;
    std::condition_variable work_ready;
    std::condition_variable timers_changed;
    std::deque<std::function<void()>> tasks;
    std::multimap<Clock::time_point, std::function<void()>> timers;
    std::vector<std::thread> threads;
    std::size_t idle_workers = 0;
    std::size_t worker_count = 0;
    bool timer_thread_started = false;
    bool stopping = false;
    TaskRuntime::Now now;
};

static void run_worker(std::shared_ptr<TaskRuntime::Shared> shared)
{
    std::unique_lock lock(shared->mutex);
    while (true) {
        ++shared->idle_workers;
        shared->work_ready.wait(lock, [&] { return shared->stopping || !shared->tasks.empty(); });
        --shared->idle_workers;
        if (shared->stopping)
            return;
        auto task = std::move(shared->tasks.front());
        shared->tasks.pop_front();
        lock.unlock();
        run_task(task);
        // Destroyed before taking the lock: the captures may own things that spawn again.
        task = nullptr;
        lock.lock();
    }
}

// Called with the lock held.
static void enqueue(std::shared_ptr<TaskRuntime::Shared> const& shared, std::function<void()> task)
{
    shared->tasks.push_back(std::move(task));
    // Tasks may block for a long time (downloads, waiting on the event loop), so
    // the pool grows while every worker is busy, up to max_workers.
    if (shared->tasks.size() > shared->idle_workers && shared->worker_count < TaskRuntime::max_workers) {
        ++shared->worker_count;
        shared->threads.emplace_back(run_worker, shared);
    } else {
        shared->work_ready.notify_one();
    }
}

static void run_timers(std::shared_ptr<TaskRuntime::Shared> shared)
{
    std::unique_lock lock(shared->mutex);
    while (!shared->stopping) {
        if (shared->timers.empty()) {
            shared->timers_changed.wait(lock);
            continue;
        }
        auto first = shared->timers.begin();
        // A copy: while we wait, shutdown may free the timer it belongs to.
        auto deadline = first->first;
        auto now = shared->now();
        if (now < deadline) {
            // For the time left on our clock, which need not be the steady
            // clock: a clock moved by hand is read again when this ends.
            shared->timers_changed.wait_for(lock, deadline - now);
            continue;
        }
        auto task = std::move(first->second);
        shared->timers.erase(first);
        enqueue(shared, std::move(task));
    }
}

TaskRuntime::TaskRuntime(Now now)
    : shared_(std::make_shared<Shared>())
{
    shared_->now = std::move(now);
}

TaskRuntime::~TaskRuntime() { shutdown(); }

void TaskRuntime::spawn(std::function<void()> task)
{
    std::unique_lock lock(shared_->mutex);
    if (shared_->stopping) {
        lock.unlock();
        return;
    }
    enqueue(shared_, std::move(task));
}

void TaskRuntime::spawn_after(std::chrono::milliseconds delay, std::function<void()> task)
{
    std::unique_lock lock(shared_->mutex);
    if (shared_->stopping) {
        lock.unlock();
        return;
    }
    shared_->timers.emplace(shared_->now() + delay, std::move(task));
    if (!shared_->timer_thread_started) {
        shared_->timer_thread_started = true;
        shared_->threads.emplace_back(run_timers, shared_);
    }
    shared_->timers_changed.notify_one();
}

void TaskRuntime::shutdown()
{
    std::deque<std::function<void()>> dropped_tasks;
    std::multimap<Clock::time_point, std::function<void()>> dropped_timers;
    std::vector<std::thread> threads;
    {
        std::scoped_lock lock(shared_->mutex);
        shared_->stopping = true;
        dropped_tasks.swap(shared_->tasks);
        dropped_timers.swap(shared_->timers);
        threads.swap(shared_->threads);
        shared_->work_ready.notify_all();
        shared_->timers_changed.notify_all();
    }
    dropped_tasks.clear();
    dropped_timers.clear();
    for (auto& thread : threads) {
        // The last owner of the application may be a task on one of our own
        // workers; that worker cannot wait for itself, and ends on its own.
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach();
        else
            thread.join();
    }
}

}
