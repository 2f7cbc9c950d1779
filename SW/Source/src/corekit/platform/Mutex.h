// Plain (not recursive) mutual-exclusion lock of the operating system. aCriticalSection builds the
// recursive lock of the system on it.
#pragma once

#include <cstdint>

namespace platform {

class Mutex {
public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    // Blocks until the lock is held. Locking twice from one thread deadlocks.
    void Lock();
    // True when the lock was free and is now held.
    bool TryLock();
    // Only by the holding thread.
    void Unlock();

private:
    alignas(16) unsigned char storage_[64];
};

}  // namespace platform
