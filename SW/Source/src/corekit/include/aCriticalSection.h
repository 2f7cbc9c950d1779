// aCriticalSection: the recursive lock that protects each shared object. The owner may lock it again
// without blocking; the lock is free once it has been unlocked as many times as it was locked.
// By default a thread that unlocks may take the lock straight back before a waiter wakes; a lock
// made with Handover::kArrival passes it to the threads in the order they asked for it, so a
// thread that locks again at once queues behind those already waiting.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/Mutex.h"
#include "platform/Semaphore.h"

class aCriticalSection {
public:
    enum class Handover { kAny, kArrival };

    explicit aCriticalSection(Handover handover = Handover::kAny);
    aCriticalSection(const aCriticalSection&) = delete;
    aCriticalSection& operator=(const aCriticalSection&) = delete;
    virtual ~aCriticalSection();

    void Lock();
    // Ignored unless the calling thread holds the lock.
    void Unlock();

    bool IsOwnedByCaller() const;
    // Thread id of the holder, -1 when free.
    int32_t GetOwner() const { return owner_.load(std::memory_order_relaxed); }
    // Nested holds of the holder; meaningful only to the holder.
    int32_t GetDepth() const { return depth_; }
    // Threads waiting their turn on a kArrival lock (stale as soon as it returns); 0 for kAny.
    int32_t GetQueued() const { return queued_.load(std::memory_order_relaxed); }

private:
    // A thread waiting its turn on a kArrival lock; lives on that thread's stack.
    struct SWaiter {
        SWaiter() : ready(0, 1), next(nullptr) {}
        platform::Semaphore ready;
        SWaiter* next;
    };

    void TakeInTurn();
    void PassOn();

    std::atomic<int32_t> owner_;
    int32_t depth_;
    const Handover handover_;
    platform::Mutex mutex_;   // kAny: the lock itself; kArrival: guards held_ and the queue
    bool held_;
    std::atomic<int32_t> queued_;
    SWaiter* first_;
    SWaiter* last_;
};
