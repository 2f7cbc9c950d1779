// aMultiLock: waits for any one, or for all, of several waitable objects. A wait for all takes
// every object in one step or none of them.
#pragma once

#include <cstdint>
#include <vector>

#include "aSyncObj.h"

class aMultiLock {
public:
    // Copies the array.
    aMultiLock(aSyncObj* const* objects, int32_t count, bool waitAll);
    aMultiLock(const aMultiLock&) = delete;
    aMultiLock& operator=(const aMultiLock&) = delete;
    virtual ~aMultiLock();

    // Without sleeping. Wait-all: takes every object and returns 0 when all are signaled, else -1
    // and nothing is taken. Wait-any: takes the first signaled object and returns its index, or -1.
    int32_t Poll();
    // Sleeps until Poll's rule is met (negative time-out: no limit, 0: only Poll) and returns the
    // index of the object taken (wait-any) or 0 (wait-all); -1 after the time-out. The caller must
    // not hold the framework lock.
    int32_t Lock(int32_t timeoutMs = -1);

    int32_t GetCount() const { return static_cast<int32_t>(objects_.size()); }
    bool IsWaitAll() const { return waitAll_; }

private:
    std::vector<aSyncObj*> objects_;
    bool waitAll_;
};
