// Threads of the operating system and their priorities. Priorities are best effort: a refusal of
// the operating system (raising a priority needs a privilege on Linux) is not an error.
#pragma once

#include <cstdint>

namespace platform {

// From the most urgent to the least.
enum class ThreadPriority : int32_t {
    TimeCritical,
    Highest,
    AboveNormal,
    Normal,
    BelowNormal,
    Lowest,
    Idle,
};

// A thread handle. Destroying a joinable handle detaches the thread (it runs on).
class Thread {
public:
    typedef void (*Entry)(void* argument);

    Thread();
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Runs entry(argument) on a new thread with the default stack size. A detached thread is never
    // joined, and Create touches nothing of this object once the thread runs, so the thread may
    // delete the object that holds this handle. False when the thread cannot be created or this
    // handle still holds a joinable thread.
    bool Create(Entry entry, void* argument, bool detached);
    // Waits for the end of a joinable thread and releases the handle; false when there is none.
    bool Join();
    // Lets a joinable thread run on without being joined; false when there is none.
    bool Detach();
    bool IsJoinable() const { return joinable_; }

private:
    alignas(8) unsigned char handle_[16];
    bool joinable_;
};

// Sets the priority of the calling thread; false when the operating system refused it.
bool SetCurrentThreadPriority(ThreadPriority priority);
// The scheduling value that a priority maps to (the nice value on Linux: -20 most urgent, 19 idle).
int32_t PrioritySchedulingValue(ThreadPriority priority);
// The scheduling value of the calling thread as the operating system reports it now.
int32_t CurrentThreadSchedulingValue();

}  // namespace platform
