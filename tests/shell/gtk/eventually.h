// Polling from a worker until a condition holds.
#pragma once

#include <chrono>
#include <thread>

// True once `condition` holds; false after a bound that only stops a hung run.
template<typename Condition>
bool eventually(Condition condition)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}
