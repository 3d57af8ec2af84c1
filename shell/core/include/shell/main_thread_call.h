// Runs a function on the main thread and waits for its result: how a task on a
// worker asks the event loop something (a window's state, a choice only the
// main thread may make) and goes on with the answer.
#pragma once

#include <functional>
#include <optional>
#include <utility>

#include <base/result.h>
#include <shell/app.h>

namespace shell {

// Runs `function` on the main thread, at once when called there, and waits
// until it has run or been dropped. False when it was dropped: the event loop
// ended first, also when it ended with the function still queued.
bool run_on_main_thread_and_wait(AppHandle const&, std::function<void()> function);

// Runs `function` (which returns a base::Result<T>) on the main thread and
// returns its result. Fails when the event loop has ended before it ran.
template<typename T, typename Function>
base::Result<T> call_on_main_thread(AppHandle const& app, Function function)
{
    std::optional<base::Result<T>> result;
    bool ran = run_on_main_thread_and_wait(app, [&result, &function] { result.emplace(function()); });
    if (!ran || !result)
        return base::fail("the event loop has ended");
    return std::move(*result);
}

}
