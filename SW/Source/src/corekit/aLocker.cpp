#include "aLocker.h"

#include "aLog.h"
#include "aScopedLock.h"
#include "aSyncObj.h"
#include "platform/Process.h"

aLocker::aLocker(aSyncObj* const* objects, int32_t count, bool waitAll)
    : threadId_(static_cast<int32_t>(platform::CurrentThreadId())), wakeup_(0, 1), wakingId_(-1),
      waitAll_(waitAll)
{
    for (int32_t i = 0; i < count; ++i)
        objects_.AddTail(objects[i]);
}

aLocker::~aLocker() {}

bool aLocker::CanAcquire()
{
    aScopedLock lock(aSyncObj::GetFrameworkLock());
    for (aSyncObj* object : objects_) {
        bool signaled = object->IsSignaled();
        if (waitAll_ && !signaled)
            return false;
        if (!waitAll_ && signaled)
            return true;
    }
    return waitAll_;
}

void aLocker::Signal(aSyncObj* signaller)
{
    aScopedLock lock(aSyncObj::GetFrameworkLock());
    if (waitAll_) {
        wakingId_ = 0;
        for (aSyncObj* object : objects_)
            object->Consume();
    } else {
        wakingId_ = signaller->GetId();
        signaller->Consume();
    }
    LeaveWaiterMaps();
    wakeup_.Post();
}

int32_t aLocker::Wait(int32_t timeoutMs)
{
    aCriticalSection& framework = aSyncObj::GetFrameworkLock();
    // Only the one level that the waiting operation took is given up: a caller that already held
    // the lock keeps it while asleep, and no signaller can reach this thread.
    if (framework.GetDepth() != 1)
        aLog::Error("aLocker: Wait() entered holding the waitables' lock %d times",
                    static_cast<int>(framework.GetDepth()));
    wakingId_ = -1;
    framework.Unlock();
    wakeup_.Wait(timeoutMs);
    framework.Lock();
    // A signaller that chose this locker before the time-out was noticed has its way: the waking id
    // it set stands, with what it took for us.
    LeaveWaiterMaps();
    return wakingId_;
}

void aLocker::LeaveWaiterMaps()
{
    for (aSyncObj* object : objects_)
        object->RemoveWaiter(this);
}
