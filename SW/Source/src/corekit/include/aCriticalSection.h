// aCriticalSection: the recursive lock that protects each shared object. The owner may lock it again
// without blocking; the lock is free once it has been unlocked as many times as it was locked.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/Mutex.h"

class aCriticalSection {
public:
    aCriticalSection();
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

private:
    std::atomic<int32_t> owner_;
    int32_t depth_;
    platform::Mutex mutex_;
};
