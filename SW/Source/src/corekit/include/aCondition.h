// aCondition: a waitable flag. Set signals it until Reset and wakes every waiter; Pulse wakes the
// threads waiting at that moment and leaves it non-signaled (a thread not yet waiting misses it).
// Waiting on a signaled condition does not reset it.
#pragma once

#include <cstdint>

#include "aSyncObj.h"

class aCondition : public aSyncObj {
public:
    // Built non-signaled.
    aCondition();
    ~aCondition() override;

    void Set();
    void Reset();
    void Pulse();

    bool IsSignaled() override;
    // Signals and wakes every waiter that can proceed; non-signaled again afterwards after a Pulse.
    // Always true; previousCount is not used.
    bool Signal(int32_t* previousCount = nullptr) override;
    void Consume() override;

private:
    bool signaled_;
    bool pulse_;
};
