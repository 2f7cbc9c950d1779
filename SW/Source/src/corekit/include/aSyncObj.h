// aSyncObj: base of the waitable objects (aSemaphore, aCondition). A thread sleeps on one with
// Wait, or on several with aMultiLock. All waitable objects share one process-wide lock, the
// framework lock, which guards their state, their waiter maps and every aLocker.
#pragma once

#include <cstdint>

#include "aCriticalSection.h"
#include "aMap.h"

class aLocker;

class aSyncObj {
public:
    aSyncObj();
    aSyncObj(const aSyncObj&) = delete;
    aSyncObj& operator=(const aSyncObj&) = delete;
    // No thread may be waiting on the object any more.
    virtual ~aSyncObj();

    // Can a thread take the object now. Under the framework lock.
    virtual bool IsSignaled() = 0;
    // Makes the object available and wakes waiters; previousCount (may be null) receives the
    // previous count where the object has one.
    virtual bool Signal(int32_t* previousCount = nullptr) = 0;
    // Takes the object for a thread that a wait chose. Under the framework lock.
    virtual void Consume() = 0;
    // Takes the object at once when it is signaled, else sleeps until a signal hands it over or the
    // time-out passes (negative: no limit, 0: do not sleep). True when taken. The caller must not
    // hold the framework lock.
    virtual bool Wait(int32_t timeoutMs);
    virtual void RemoveWaiter(aLocker* locker);
    virtual void AddWaiter(aLocker* locker);

    // Signal without the previous count.
    bool Unlock() { return Signal(nullptr); }

    // 1 for the first object built, then 2, and so on; never 0 or negative.
    int32_t GetId() const { return id_; }
    // Threads sleeping on the object now.
    int32_t GetWaiterCount();

    // The process-wide lock of all waitable objects; never destroyed.
    static aCriticalSection& GetFrameworkLock();

protected:
    // The common wait of one object, entered under the framework lock after the immediate test
    // failed: sleeps until a signaller hands the object over (true) or the time-out passes (false).
    bool WaitForSignal(int32_t timeoutMs);
    // Wakes the first waiter (in waiter-map order) that can proceed; true when one was woken.
    bool WakeOne();
    // Wakes every current waiter that can proceed, one after the other.
    void WakeAll();

private:
    int32_t id_;
    aMap<int, aLocker*> waiters_;  // by thread id
};
