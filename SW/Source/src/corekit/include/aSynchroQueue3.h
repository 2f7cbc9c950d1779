// aSynchroQueue3: an aSynchroQueue that can also count what it holds.
#pragma once

#include <cstdint>

#include "aSynchroQueue.h"

template <class T>
class aSynchroQueue3 : public aSynchroQueue<T> {
public:
    // Items queued now; stale as soon as it returns.
    int32_t GetCount()
    {
        this->mutex_.Wait(-1);
        int32_t count = 0;
        for (int32_t i = 0; i < this->listCount_; ++i)
            count += this->lists_[i].GetCount();
        this->mutex_.Signal();
        return count;
    }
};
