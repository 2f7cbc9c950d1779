// aSynchroQueue: a blocking first-in first-out queue of pointers between tasks. Put returns at
// once; Get sleeps until an item is there. By the tasks' convention a null item tells the consumer
// to stop. The queue never deletes what it holds: the consumer takes over what Get returns, and
// destroying the queue drops the pointers still queued.
#pragma once

#include <cstdint>
#include <type_traits>

#include "aList.h"
#include "aMultiLock.h"
#include "aSemaphore.h"

template <class T>
class aSynchroQueue {
    static_assert(std::is_pointer<T>::value, "aSynchroQueue holds pointers");

public:
    aSynchroQueue() : listCount_(1), lists_(new aList<T>[1]), items_(0, 0), mutex_(1, 1) {}
    aSynchroQueue(const aSynchroQueue&) = delete;
    aSynchroQueue& operator=(const aSynchroQueue&) = delete;
    // No consumer may be sleeping in Get any more.
    virtual ~aSynchroQueue()
    {
        mutex_.Wait(-1);
        for (int32_t i = 0; i < listCount_; ++i)
            lists_[i].RemoveAll();
        delete[] lists_;
        lists_ = nullptr;
        listCount_ = 0;
        mutex_.Signal();
    }

    // Appends item (null included) at the tail; the queue holds it until a Get.
    bool Put(T item)
    {
        mutex_.Wait(-1);
        if (!items_.Signal()) {
            mutex_.Signal();
            return false;
        }
        lists_[0].AddTail(item);
        mutex_.Signal();
        return true;
    }

    // Sleeps until an item is there and takes the oldest; the caller owns it.
    bool Get(T& item)
    {
        aSyncObj* objects[2] = {&items_, &mutex_};
        aMultiLock lock(objects, 2, true);
        lock.Lock(-1);
        bool found = TakeHead(item);
        mutex_.Signal();
        return found;
    }

protected:
    // With the mutex held.
    bool TakeHead(T& item)
    {
        for (int32_t i = 0; i < listCount_; ++i) {
            if (!lists_[i].IsEmpty()) {
                item = lists_[i].RemoveHead();
                return true;
            }
        }
        return false;
    }

    int32_t listCount_;
    aList<T>* lists_;
    aSemaphore items_;  // counts the queued items
    aSemaphore mutex_;  // guards the lists
};
