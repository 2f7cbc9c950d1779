#include "aSyncObj.h"

#include <cstddef>
#include <vector>

#include "aLocker.h"
#include "aScopedLock.h"

namespace {

// Under the framework lock. Ids 0 and -1 mean "all taken" and "none" to a waiter, so a wrapped
// counter starts again at 1.
int32_t NextObjectId()
{
    static int32_t last = 0;
    if (last == INT32_MAX)
        last = 0;
    return ++last;
}

}  // namespace

aCriticalSection& aSyncObj::GetFrameworkLock()
{
    static aCriticalSection* lock = new aCriticalSection();  // never destroyed
    return *lock;
}

aSyncObj::aSyncObj()
{
    aScopedLock lock(GetFrameworkLock());
    id_ = NextObjectId();
}

aSyncObj::~aSyncObj()
{
    aScopedLock lock(GetFrameworkLock());
    waiters_.RemoveAll();
}

bool aSyncObj::Wait(int32_t timeoutMs)
{
    aScopedLock lock(GetFrameworkLock());
    if (IsSignaled()) {
        Consume();
        return true;
    }
    if (timeoutMs == 0)
        return false;
    return WaitForSignal(timeoutMs);
}

bool aSyncObj::WaitForSignal(int32_t timeoutMs)
{
    aSyncObj* self = this;
    aLocker locker(&self, 1, true);
    AddWaiter(&locker);
    return locker.Wait(timeoutMs) >= 0;
}

void aSyncObj::RemoveWaiter(aLocker* locker)
{
    aScopedLock lock(GetFrameworkLock());
    aLocker* current = nullptr;
    if (waiters_.Lookup(locker->GetThreadId(), current) && current == locker)
        waiters_.RemoveKey(locker->GetThreadId());
}

void aSyncObj::AddWaiter(aLocker* locker)
{
    aScopedLock lock(GetFrameworkLock());
    waiters_.SetAt(locker->GetThreadId(), locker);
}

int32_t aSyncObj::GetWaiterCount()
{
    aScopedLock lock(GetFrameworkLock());
    return waiters_.GetCount();
}

bool aSyncObj::WakeOne()
{
    // Signalling a locker removes it from this map, which may free the map's memory: stop at once.
    aMap<int, aLocker*>::Position position = waiters_.GetStartPosition();
    while (position != nullptr) {
        int threadId = 0;
        aLocker* locker = nullptr;
        waiters_.GetNextAssoc(position, threadId, locker);
        if (locker->CanAcquire()) {
            locker->Signal(this);
            return true;
        }
    }
    return false;
}

void aSyncObj::WakeAll()
{
    std::vector<aLocker*> snapshot;
    snapshot.reserve(static_cast<size_t>(waiters_.GetCount()));
    aMap<int, aLocker*>::Position position = waiters_.GetStartPosition();
    while (position != nullptr) {
        int threadId = 0;
        aLocker* locker = nullptr;
        waiters_.GetNextAssoc(position, threadId, locker);
        snapshot.push_back(locker);
    }
    // A locker stays alive until its thread takes the framework lock again, which we hold.
    for (aLocker* locker : snapshot) {
        if (locker->CanAcquire())
            locker->Signal(this);
    }
}
