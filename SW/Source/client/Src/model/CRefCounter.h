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
    // The object may be gone when this returns. A Release that finds the count already at 0 (a caller
    // releasing a reference it does not hold, while the last release is still deleting) is refused with
    // an Error line.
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
