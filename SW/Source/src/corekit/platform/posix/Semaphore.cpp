/*
 * Builds a counting semaphore from a pthread mutex and a condition variable. Post raises the count
 * and wakes one waiter; Wait sleeps until the count is above zero and then takes one. After
 * construction the count is touched only under the mutex.
 */
#include "platform/Semaphore.h"

#include <cerrno>
#include <ctime>
#include <pthread.h>

namespace platform {
namespace {

static_assert(sizeof(pthread_mutex_t) <= 64, "mutex storage too small");
static_assert(sizeof(pthread_cond_t) <= 64, "condition storage too small");

pthread_mutex_t* NativeMutex(unsigned char* storage) { return reinterpret_cast<pthread_mutex_t*>(storage); }
pthread_cond_t* NativeCondition(unsigned char* storage) { return reinterpret_cast<pthread_cond_t*>(storage); }

// The monotonic moment timeoutMs from now.
timespec Deadline(int32_t timeoutMs)
{
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += timeoutMs / 1000;
    // With 700000000 ns on the clock, 1500 ms gives 1200000000 ns, which is carried below as one
    // second and 200000000 ns; a timed wait rejects a nanosecond part of a full second.
    deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    return deadline;
}

}  // namespace

Semaphore::Semaphore(int32_t initialCount, int32_t maximumCount)
    : count_(initialCount < 0 ? 0 : initialCount), maximum_(maximumCount < 0 ? 0 : maximumCount)
{
    pthread_mutex_init(NativeMutex(mutex_), nullptr);
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    // Must match the clock in Deadline: the default is the realtime clock, on which a monotonic
    // deadline would normally have passed long ago.
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(NativeCondition(condition_), &attributes);
    pthread_condattr_destroy(&attributes);
}

Semaphore::~Semaphore()
{
    pthread_cond_destroy(NativeCondition(condition_));
    pthread_mutex_destroy(NativeMutex(mutex_));
}

bool Semaphore::Post()
{
    pthread_mutex_lock(NativeMutex(mutex_));
    // A maximum of zero, which a negative argument also becomes, means no upper limit.
    bool accepted = maximum_ == 0 || count_ < maximum_;
    if (accepted) {
        ++count_;
        pthread_cond_signal(NativeCondition(condition_));
    }
    pthread_mutex_unlock(NativeMutex(mutex_));
    return accepted;
}

bool Semaphore::Wait(int32_t timeoutMs)
{
    pthread_mutex_t* mutex = NativeMutex(mutex_);
    pthread_cond_t* condition = NativeCondition(condition_);
    pthread_mutex_lock(mutex);
    if (timeoutMs < 0) {
        while (count_ == 0)
            pthread_cond_wait(condition, mutex);
    } else if (count_ == 0 && timeoutMs > 0) {
        timespec deadline = Deadline(timeoutMs);
        // Checked again after each wakeup, which may be spurious or come after another thread took
        // the count.
        while (count_ == 0) {
            if (pthread_cond_timedwait(condition, mutex, &deadline) == ETIMEDOUT)
                break;
        }
    }
    // The count decides, not the wait's result, so a post that arrives just at the timeout is
    // still taken. With a timeout of zero this is a plain try.
    bool taken = count_ > 0;
    if (taken)
        --count_;
    pthread_mutex_unlock(mutex);
    return taken;
}

int32_t Semaphore::GetCount()
{
    pthread_mutex_lock(NativeMutex(mutex_));
    int32_t count = count_;
    pthread_mutex_unlock(NativeMutex(mutex_));
    return count;
}

}  // namespace platform
