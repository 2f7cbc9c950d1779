// aScopedLock: holds an aCriticalSection from its construction to its destruction.
#pragma once

#include "aCriticalSection.h"

class aScopedLock {
public:
    explicit aScopedLock(aCriticalSection& section) : section_(&section) { section_->Lock(); }
    // section must not be null.
    explicit aScopedLock(aCriticalSection* section) : section_(section) { section_->Lock(); }
    aScopedLock(const aScopedLock&) = delete;
    aScopedLock& operator=(const aScopedLock&) = delete;
    ~aScopedLock() { section_->Unlock(); }

private:
    aCriticalSection* section_;
};
