// CRefCounter: the reference count of the objects the library hands to the application (detectors,
// traffic lights, real-time information, incidences, summaries, images, videos). The count starts at 1,
// the creator's reference; the Release that brings it to 0 deletes the object. Any thread may take or
// give back references.
#pragma once

#include <cstdint>

#include "aCriticalSection.h"

class CRefCounter {
public:
    CRefCounter(const CRefCounter&) = delete;
    CRefCounter& operator=(const CRefCounter&) = delete;

    virtual void AddRef();
    // The object may be gone when this returns. A Release with no reference left is refused with an
    // Error line instead of deleting the object twice.
    virtual void Release();

    // The current count, for checks and tests.
    int32_t GetRefCount() const;

protected:
    CRefCounter();
    // Only Release deletes a counted object.
    virtual ~CRefCounter();

private:
    int32_t count_;
    mutable aCriticalSection lock_;
};
