#include <shell/main_thread_call.h>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace shell {

namespace {

struct Slot {
    std::mutex mutex;
    std::condition_variable finished_changed;
    bool finished = false;
    bool ran = false;
};

// Marks the call finished when the queued function has run or is dropped:
// whichever happens, the waiting thread goes on, and the function's captures
// are no longer used.
struct Completion {
    std::shared_ptr<Slot> slot;
    ~Completion()
    {
        std::scoped_lock lock(slot->mutex);
        slot->finished = true;
        slot->finished_changed.notify_all();
    }
};

}

bool run_on_main_thread_and_wait(AppHandle const& app, std::function<void()> function)
{
    if (app.on_main_thread()) {
        function();
        return true;
    }
    auto slot = std::make_shared<Slot>();
    auto completion = std::make_shared<Completion>(slot);
    auto posted = app.run_on_main_thread([completion, function = std::move(function)] {
        function();
        std::scoped_lock lock(completion->slot->mutex);
        completion->slot->ran = true;
    });
    completion.reset();
    if (!posted)
        return false;
    std::unique_lock lock(slot->mutex);
    slot->finished_changed.wait(lock, [&] { return slot->finished; });
    return slot->ran;
}

}
