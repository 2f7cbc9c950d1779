// aSemaphore: a counting waitable object. Wait takes one unit (sleeping while the count is 0),
// Signal adds one and wakes at most one waiting thread, which returns holding that unit.
#pragma once

#include <cstdint>

#include "aSyncObj.h"

class aSemaphore : public aSyncObj {
public:
    // maximumCount 0 means no maximum.
    aSemaphore(int32_t initialCount, int32_t maximumCount);
    ~aSemaphore() override;

    bool IsSignaled() override;
    // False, changing nothing, when the count is at its maximum.
    bool Signal(int32_t* previousCount = nullptr) override;
    void Consume() override;

    int32_t GetCount();
    int32_t GetMaximum() const { return maximum_; }

private:
    int32_t count_;
    int32_t maximum_;
};
