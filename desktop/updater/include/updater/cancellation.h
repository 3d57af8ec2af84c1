// A flag raised once when the application is quitting. Downloads, the start-up
// wait and the wait for an installation lock watch it and give up at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace updater {

class Cancellation {
public:
    void cancel()
    {
        {
            std::scoped_lock lock(mutex_);
            cancelled_ = true;
        }
        changed_.notify_all();
    }

    bool cancelled() const
    {
        std::scoped_lock lock(mutex_);
        return cancelled_;
    }

    // Waits for the time given, or less when cancelled meanwhile; true when cancelled.
    bool wait_for(std::chrono::milliseconds duration) const
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, duration, [&] { return cancelled_; });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool cancelled_ = false;
};

using CancellationPtr = std::shared_ptr<Cancellation const>;

inline bool is_cancelled(CancellationPtr const& cancellation) { return cancellation && cancellation->cancelled(); }

// The text of every update step that stopped because the application is quitting.
inline constexpr char const* cancelled_text = "the update was stopped because the application is quitting";

}
