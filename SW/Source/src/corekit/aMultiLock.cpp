/*
 * Waits on several sync objects at once, for one of them or for all. Lock first tries Poll, then
 * registers a locker with each object and waits on it; the framework lock is held from the check
 * to the registration, so no signal sent under that lock can slip in between. Poll takes the lock
 * again inside Lock, so it must be re-entrant.
 */
#include "aMultiLock.h"

#include <cstddef>

#include "aLocker.h"
#include "aScopedLock.h"

aMultiLock::aMultiLock(aSyncObj* const* objects, int32_t count, bool waitAll)
    : objects_(objects, objects + (count > 0 ? count : 0)), waitAll_(waitAll)
{
}

aMultiLock::~aMultiLock() {}

int32_t aMultiLock::Poll()
{
    aScopedLock lock(aSyncObj::GetFrameworkLock());
    if (waitAll_) {
        // Nothing is consumed until every object has tested signaled, so a failed wait-all takes
        // none of them.
        for (aSyncObj* object : objects_) {
            if (!object->IsSignaled())
                return -1;
        }
        for (aSyncObj* object : objects_)
            object->Consume();
        return 0;
    }
    for (size_t i = 0; i < objects_.size(); ++i) {
        if (objects_[i]->IsSignaled()) {
            objects_[i]->Consume();
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

int32_t aMultiLock::Lock(int32_t timeoutMs)
{
    aScopedLock lock(aSyncObj::GetFrameworkLock());
    int32_t index = Poll();
    if (index >= 0 || timeoutMs == 0 || objects_.empty())
        return index;
    // The locker lives on this stack for the one wait and is gone with it.
    aLocker locker(objects_.data(), static_cast<int32_t>(objects_.size()), waitAll_);
    for (aSyncObj* object : objects_)
        object->AddWaiter(&locker);
    int32_t wakingId = locker.Wait(timeoutMs);
    if (wakingId < 0)
        return -1;
    for (size_t i = 0; i < objects_.size(); ++i) {
        if (objects_[i]->GetId() == wakingId)
            return static_cast<int32_t>(i);
    }
    return 0;
}
