/*
 * An event that waiters can sleep on: Set leaves it signalled until Reset, while Pulse signals it
 * just for the length of one wake-up. Both flags change under the framework lock.
 */
#include "aCondition.h"

#include "aScopedLock.h"

aCondition::aCondition() : signaled_(false), pulse_(false) {}

aCondition::~aCondition() {}

void aCondition::Set()
{
    aScopedLock lock(GetFrameworkLock());
    pulse_ = false;
    signaled_ = true;
    Signal(nullptr);
}

void aCondition::Reset()
{
    aScopedLock lock(GetFrameworkLock());
    signaled_ = false;
    pulse_ = false;
}

void aCondition::Pulse()
{
    aScopedLock lock(GetFrameworkLock());
    signaled_ = true;
    pulse_ = true;
    Signal(nullptr);
}

bool aCondition::IsSignaled()
{
    aScopedLock lock(GetFrameworkLock());
    return signaled_;
}

bool aCondition::Signal(int32_t* /*previousCount*/)
{
    aScopedLock lock(GetFrameworkLock());
    signaled_ = true;
    WakeAll();
    // Dropped after WakeAll, so waiters tested during it still see the signal.
    if (pulse_)
        signaled_ = false;
    return true;
}

void aCondition::Consume() {}
