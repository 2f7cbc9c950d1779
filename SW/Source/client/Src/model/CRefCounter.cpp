#include "CRefCounter.h"

#include "aLog.h"
#include "aScopedLock.h"

CRefCounter::CRefCounter() : count_(1) {}

CRefCounter::~CRefCounter() {}

void CRefCounter::AddRef()
{
    aScopedLock lock(lock_);
    ++count_;
}

void CRefCounter::Release()
{
    bool last = false;
    {
        aScopedLock lock(lock_);
        if (count_ <= 0) {
            aLog::Error("CRefCounter::Release: object %p has no reference left (count %d)",
                        static_cast<void*>(this), count_);
            return;
        }
        last = --count_ == 0;
    }
    // The lock is left first; nothing of the object is touched after the delete.
    if (last) delete this;
}

int32_t CRefCounter::GetRefCount() const
{
    aScopedLock lock(lock_);
    return count_;
}
