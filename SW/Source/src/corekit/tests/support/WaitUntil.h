// Polls a condition (yielding 1 ms between looks) until it holds or ten seconds pass.
#pragma once
#include <chrono>
#include <thread>

template <class Done>
bool WaitUntil(Done done)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
