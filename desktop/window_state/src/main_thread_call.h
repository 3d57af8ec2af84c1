// Runs a function on the main thread and waits for its result.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include <shell/app.h>

namespace window_state {

// On the main thread the function runs at once. Fails when the event loop has
// ended, including when it ends with the function still queued.
template<typename T>
base::Result<T> call_on_main_thread(shell::AppHandle const& app, std::function<base::Result<T>()> function)
{
    if (app.on_main_thread())
        return function();
    struct Slot {
        std::mutex mutex;
        std::condition_variable finished_changed;
        bool finished = false;
        std::optional<base::Result<T>> result;
    };
    // Marks the call finished when the queued function has run or is dropped.
    struct Completion {
        std::shared_ptr<Slot> slot;
        ~Completion()
        {
            std::scoped_lock lock(slot->mutex);
            slot->finished = true;
            slot->finished_changed.notify_all();
        }
    };
    auto slot = std::make_shared<Slot>();
    auto completion = std::make_shared<Completion>(slot);
    auto posted = app.run_on_main_thread([completion, function = std::move(function)] {
        auto result = function();
        std::scoped_lock lock(completion->slot->mutex);
        completion->slot->result = std::move(result);
    });
    completion.reset();
    if (!posted)
        return base::fail("the event loop has ended");
    std::unique_lock lock(slot->mutex);
    slot->finished_changed.wait(lock, [&] { return slot->finished; });
    if (!slot->result)
        return base::fail("the event loop has ended");
    return std::move(*slot->result);
}

}
