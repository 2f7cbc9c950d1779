#include "aSyncRefCounter.h"

#include "aScopedLock.h"

aSyncRefCounter::aSyncRefCounter() : refCount_(1) {}

aSyncRefCounter::~aSyncRefCounter() {}

void aSyncRefCounter::AddRef()
{
    aScopedLock lock(lock_);
    ++refCount_;
}

void aSyncRefCounter::Release()
{
    bool last = false;
    {
        aScopedLock lock(lock_);
        last = --refCount_ == 0;
    }
    // The lock is left first; nothing of the object is touched after the delete.
    if (last)
        delete this;
}

int32_t aSyncRefCounter::GetRefCount()
{
    aScopedLock lock(lock_);
    return refCount_;
}
