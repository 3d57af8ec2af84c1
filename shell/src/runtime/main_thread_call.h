// Runs a function on the main thread and waits for its result.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "../core/app_state.h"

namespace shell {

template<typename T>
struct CallSlot {
    std::mutex mutex;
    std::condition_variable finished_changed;
    bool finished = false;
    std::optional<base::Result<T>> result;
};

// Marks the call finished when the queued function is run or dropped.
template<typename T>
struct CallCompletion {
    std::shared_ptr<CallSlot<T>> slot;
    ~CallCompletion()
    {
        std::scoped_lock lock(slot->mutex);
        slot->finished = true;
        slot->finished_changed.notify_all();
    }
};

// Called on the main thread the function runs at once; from any other thread it
// is handed to the event loop and the caller waits. Fails when the loop has ended.
template<typename T, typename Function>
base::Result<T> call_on_main_thread(AppState& app, Function function)
{
    if (app.on_main_thread())
        return function();
    auto slot = std::make_shared<CallSlot<T>>();
    auto completion = std::make_shared<CallCompletion<T>>(slot);
    bool posted = app.main_queue.post([completion, function = std::move(function)]() mutable {
        base::Result<T> result = function();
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
