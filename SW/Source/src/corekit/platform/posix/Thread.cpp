/*
 * Starts, joins and detaches pthreads, and maps priorities to nice values. Create hands the entry
 * and its argument to Run in a heap block, and Run calls the entry on the new thread. The flag
 * joinable_ is set while the stored handle still has to be joined or detached, and Join, Detach
 * and the destructor act only then.
 */
#include "platform/Thread.h"
#include "platform/Signals.h"

#include <cerrno>
#include <cstring>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace platform {
namespace {

static_assert(sizeof(pthread_t) <= 16, "thread handle storage too small");

struct Launch {
    Thread::Entry entry;
    void* argument;
};

void* Run(void* argument)
{
    // Run owns the block once pthread_create has succeeded. It is copied and freed first, so it
    // does not leak even if the entry never returns.
    Launch launch = *static_cast<Launch*>(argument);
    delete static_cast<Launch*>(argument);
    // Alternate signal stacks belong to one thread, so each new thread sets up its own for as long
    // as the entry runs.
    ThreadSignalStack signalStack;
    launch.entry(launch.argument);
    return nullptr;
}

pthread_t HandleOf(const unsigned char* storage)
{
    pthread_t handle;
    std::memcpy(&handle, storage, sizeof handle);
    return handle;
}

// Nice values of the priorities, from time critical to idle.
const int32_t kNiceValues[] = {-20, -10, -5, 0, 5, 10, 19};

}  // namespace

Thread::Thread() : handle_(), joinable_(false) {}

Thread::~Thread()
{
    if (joinable_)
        pthread_detach(HandleOf(handle_));
}

bool Thread::Create(Entry entry, void* argument, bool detached)
{
    // Refused while an earlier thread is still joinable, because its handle would be overwritten
    // and could no longer be joined.
    if (joinable_ || entry == nullptr)
        return false;
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    pthread_attr_setdetachstate(&attributes, detached ? PTHREAD_CREATE_DETACHED : PTHREAD_CREATE_JOINABLE);
    Launch* launch = new Launch{entry, argument};
    pthread_t handle;
    int result = pthread_create(&handle, &attributes, &Run, launch);
    pthread_attr_destroy(&attributes);
    if (result != 0) {
        delete launch;
        return false;
    }
    // A detached thread may already be gone here, so its handle is not kept.
    if (!detached) {
        std::memcpy(handle_, &handle, sizeof handle);
        joinable_ = true;
    }
    return true;
}

bool Thread::Join()
{
    if (!joinable_)
        return false;
    // Cleared before the call, so the handle is never joined or detached a second time, even on
    // failure.
    joinable_ = false;
    return pthread_join(HandleOf(handle_), nullptr) == 0;
}

bool Thread::Detach()
{
    if (!joinable_)
        return false;
    joinable_ = false;
    return pthread_detach(HandleOf(handle_)) == 0;
}

int32_t PrioritySchedulingValue(ThreadPriority priority)
{
    int32_t index = static_cast<int32_t>(priority);
    // A value outside the table gives 0, the normal nice value.
    if (index < 0 || index >= static_cast<int32_t>(sizeof kNiceValues / sizeof kNiceValues[0]))
        return 0;
    return kNiceValues[index];
}

// Returns false if the system refuses; raising priority usually needs a privilege.
bool SetCurrentThreadPriority(ThreadPriority priority)
{
    // On Linux the nice value of a thread id applies to that thread alone.
    return setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), PrioritySchedulingValue(priority)) == 0;
}

int32_t CurrentThreadSchedulingValue()
{
    errno = 0;
    int value = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    return static_cast<int32_t>(value);
}

}  // namespace platform
