/*
 * Passes functions from the threads that post them to the one that drains: post appends and wakes
 * under the mutex, drain takes the whole batch and runs it unlocked, and close ends both.
 */
#include <shell/runtime/main_queue.h>

#include <utility>

namespace shell {

bool MainQueue::post(std::function<void()> function)
{
    std::unique_lock lock(mutex_);
    if (closed_) {
        lock.unlock();
        return false;
    }
    queue_.push_back(std::move(function));
    // Runs with mutex_ held, so the waker must not call back into this queue.
    if (waker_)
        waker_();
    return true;
}

void MainQueue::drain()
{
    std::deque<std::function<void()>> batch;
    {
        std::scoped_lock lock(mutex_);
        batch.swap(queue_);
    }
    // An exit requested by one of them drops the rest.
    while (!batch.empty() && !closed()) {
        auto function = std::move(batch.front());
        batch.pop_front();
        function();
    }
}

void MainQueue::close()
{
    std::deque<std::function<void()>> dropped;
    {
        std::scoped_lock lock(mutex_);
        closed_ = true;
        // Cleared under the lock that post holds while waking, so no waker call is running or can
        // start once close returns.
        waker_ = nullptr;
        dropped.swap(queue_);
    }
    // Destroyed outside the lock: a dropped function's captures may post again.
}

bool MainQueue::closed() const
{
    std::scoped_lock lock(mutex_);
    return closed_;
}

std::size_t MainQueue::size() const
{
    std::scoped_lock lock(mutex_);
    return queue_.size();
}

void MainQueue::set_waker(std::function<void()> waker)
{
    std::scoped_lock lock(mutex_);
    waker_ = std::move(waker);
}

}
