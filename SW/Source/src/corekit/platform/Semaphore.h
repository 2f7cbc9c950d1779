// Counting semaphore of the operating system with an optional maximum. Timed waits run on the
// monotonic clock, so changes of the wall clock neither shorten nor lengthen them.
#pragma once

#include <cstdint>

namespace platform {

class Semaphore {
public:
    // maximumCount 0 means no maximum.
    Semaphore(int32_t initialCount, int32_t maximumCount);
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Adds one unit and wakes one waiter; false (nothing changes) when the count is at its maximum.
    bool Post();
    // Takes one unit. A negative time-out waits without limit, 0 only tries. False after the
    // time-out passed without a unit.
    bool Wait(int32_t timeoutMs);
    // The count at this moment (stale as soon as it returns).
    int32_t GetCount();

private:
    alignas(16) unsigned char mutex_[64];
    alignas(16) unsigned char condition_[64];
    int32_t count_;
    int32_t maximum_;
};

}  // namespace platform
