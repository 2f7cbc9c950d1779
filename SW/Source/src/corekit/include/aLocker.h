// aLocker: one thread sleeping on one or more waitable objects, with its own wake-up semaphore.
// Used only by the waitable objects, under the framework lock; lives for the length of one wait.
#pragma once

#include <cstdint>

#include "aList.h"
#include "platform/Semaphore.h"

class aSyncObj;

class aLocker {
public:
    // A locker for the calling thread. waitAll: every object is needed, else any one.
    aLocker(aSyncObj* const* objects, int32_t count, bool waitAll);
    aLocker(const aLocker&) = delete;
    aLocker& operator=(const aLocker&) = delete;
    virtual ~aLocker();

    // Wait-all: every object is signaled; wait-any: at least one is.
    bool CanAcquire();
    // Takes the objects for the sleeper (all of them, or the signalling one), leaves every waiter
    // map and wakes the sleeper.
    void Signal(aSyncObj* signaller);
    // Entered holding the framework lock exactly once: gives it up while sleeping (negative time-out:
    // no limit), takes it again and leaves every waiter map. Returns the waking id: the id of the
    // object that woke the thread, 0 when a wait for all was satisfied, -1 after a time-out.
    int32_t Wait(int32_t timeoutMs);

    int32_t GetThreadId() const { return threadId_; }
    int32_t GetWakingId() const { return wakingId_; }
    bool IsWaitAll() const { return waitAll_; }

private:
    void LeaveWaiterMaps();

    int32_t threadId_;
    platform::Semaphore wakeup_;
    int32_t wakingId_;
    aList<aSyncObj*> objects_;
    bool waitAll_;
};
