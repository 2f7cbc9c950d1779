// aSyncRefCounter: base of reference-counted shared records. The count starts at 1, held by the
// creator; the Release that brings it to 0 deletes the object.
#pragma once

#include <cstdint>

#include "aCriticalSection.h"

class aSyncRefCounter {
public:
    aSyncRefCounter(const aSyncRefCounter&) = delete;
    aSyncRefCounter& operator=(const aSyncRefCounter&) = delete;
    virtual ~aSyncRefCounter();

    virtual void AddRef();
    // The object may be gone when this returns.
    virtual void Release();

    int32_t GetRefCount();

protected:
    aSyncRefCounter();

private:
    int32_t refCount_;
    aCriticalSection lock_;
};
