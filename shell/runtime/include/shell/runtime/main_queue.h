// The queue of functions handed to the event loop from any thread.
#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace shell {

class MainQueue {
public:
    // False once the queue is closed; the function is then dropped.
    bool post(std::function<void()>);
    // Runs the functions queued so far, in order; later posts wait for the next drain.
    void drain();
    // Drops what is queued and refuses later posts.
    void close();
    bool closed() const;
    // How many functions wait for the next drain.
    std::size_t size() const;
    // Called after each successful post, under the queue's lock.
    void set_waker(std::function<void()>);

private:
    mutable std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
    std::function<void()> waker_;
    bool closed_ = false;
};

}
