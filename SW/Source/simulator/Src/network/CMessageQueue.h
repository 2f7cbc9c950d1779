// CMessageQueue: the message sender's blocking queue of messages, with two levels: responses
// (level 0) leave ahead of events (level 1), each level first in, first out. Get takes from the
// first non-empty level; TryGetResponse takes a response without sleeping. The queue never
// deletes what it holds: whoever takes an item owns it.
#pragma once

#include <cstdint>

#include "aSynchroQueue3.h"

class CMsg;

class CMessageQueue : public aSynchroQueue3<CMsg*> {
public:
    enum Level : int32_t { LevelResponse = 0, LevelEvent = 1 };

    CMessageQueue()
    {
        delete[] lists_;
        lists_ = new aList<CMsg*>[2];
        listCount_ = 2;
    }

    // Appends item at the tail of its level.
    bool PutAt(CMsg* item, Level level)
    {
        mutex_.Wait(-1);
        if (!items_.Signal()) {
            mutex_.Signal();
            return false;
        }
        lists_[level].AddTail(item);
        mutex_.Signal();
        return true;
    }

    // Takes the oldest response without sleeping; false when none is queued. Only for the one
    // consumer, between its Gets.
    bool TryGetResponse(CMsg*& item)
    {
        mutex_.Wait(-1);
        bool found = false;
        // Every queued item is counted, so the count can be taken at once while the mutex is held.
        if (!lists_[LevelResponse].IsEmpty() && items_.Wait(0)) {
            item = lists_[LevelResponse].RemoveHead();
            found = true;
        }
        mutex_.Signal();
        return found;
    }
};
