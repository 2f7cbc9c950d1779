/*
 * A counter guarded by the framework lock: Signal raises it and then tries to wake a waiter, while
 * Consume lowers it without a check, so IsSignaled must come first.
 */
#include "aSemaphore.h"

#include "aScopedLock.h"

aSemaphore::aSemaphore(int32_t initialCount, int32_t maximumCount)
    : count_(initialCount), maximum_(maximumCount)
{
}

aSemaphore::~aSemaphore() {}

bool aSemaphore::IsSignaled()
{
    aScopedLock lock(GetFrameworkLock());
    return count_ > 0;
}

bool aSemaphore::Signal(int32_t* previousCount)
{
    aScopedLock lock(GetFrameworkLock());
    if (previousCount != nullptr)
        *previousCount = count_;
    // A maximum of 0 or less means no upper limit.
    if (maximum_ > 0 && count_ >= maximum_)
        return false;
    ++count_;
    WakeOne();
    return true;
}

void aSemaphore::Consume()
{
    aScopedLock lock(GetFrameworkLock());
    --count_;
}

int32_t aSemaphore::GetCount()
{
    aScopedLock lock(GetFrameworkLock());
    return count_;
}
