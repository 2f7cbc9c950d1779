// ctest-labels: threaded
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform/Mutex.h"
#include "platform/Semaphore.h"
#include "platform/Thread.h"

namespace {

using Clock = std::chrono::steady_clock;

// Uses the steady clock, so a change of the system time cannot distort the result. Fractions of a
// millisecond are dropped.
int64_t ElapsedMs(Clock::time_point since)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

TEST(PlatformSemaphore, RefusesAPostAtItsMaximum)
{
    // Starts with no units and a maximum of 1: the first Post fills it, and the second is refused
    // without changing the count.
    platform::Semaphore limited(0, 1);
    EXPECT_TRUE(limited.Post());
    EXPECT_FALSE(limited.Post());
    EXPECT_EQ(limited.GetCount(), 1);
    // A time of 0 only tries: it takes the one unit, then fails at once when none is left.
    EXPECT_TRUE(limited.Wait(0));
    EXPECT_FALSE(limited.Wait(0));

    // A maximum of 0 means no upper limit, so all 100 posts are accepted.
    platform::Semaphore unlimited(0, 0);
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(unlimited.Post());
    EXPECT_EQ(unlimited.GetCount(), 100);
}

TEST(PlatformSemaphore, TimedWaitEndsAfterItsTimeWithoutAUnit)
{
    platform::Semaphore semaphore(0, 1);
    Clock::time_point start = Clock::now();
    EXPECT_FALSE(semaphore.Wait(120));
    // The bound is 5 ms below the requested 120 to allow for rounding. There is no upper bound, as
    // a busy machine may wake the thread late.
    EXPECT_GE(ElapsedMs(start), 115);
}

TEST(PlatformSemaphore, PostWakesAThreadWaitingWithoutLimit)
{
    platform::Semaphore semaphore(0, 1);
    std::atomic<bool> woke{false};
    // Needs no ordering between the threads: if Post comes first, its unit stays in the semaphore
    // and the wait takes it at once.
    std::thread waiter([&] {
        EXPECT_TRUE(semaphore.Wait(-1));
        woke = true;
    });
    semaphore.Post();
    waiter.join();
    EXPECT_TRUE(woke.load());
    // The wait consumed the posted unit, so nothing is left for a second waiter.
    EXPECT_EQ(semaphore.GetCount(), 0);
}

void Increment(void* argument) { ++*static_cast<std::atomic<int>*>(argument); }

TEST(PlatformThread, JoinableThreadRunsAndIsJoinedOnce)
{
    std::atomic<int> runs{0};
    platform::Thread thread;
    ASSERT_TRUE(thread.Create(&Increment, &runs, false));
    EXPECT_TRUE(thread.IsJoinable());
    EXPECT_FALSE(thread.Create(&Increment, &runs, false));  // still holds a joinable thread
    // Join also makes sure that the function has finished, so the count checked below is final. It
    // would be 2 if the refused Create had started a thread.
    EXPECT_TRUE(thread.Join());
    EXPECT_FALSE(thread.IsJoinable());
    EXPECT_FALSE(thread.Join());
    EXPECT_EQ(runs.load(), 1);
}

TEST(PlatformThread, DetachedThreadRunsWithoutAHandle)
{
    std::atomic<int> runs{0};
    platform::Thread thread;
    ASSERT_TRUE(thread.Create(&Increment, &runs, true));
    EXPECT_FALSE(thread.IsJoinable());
    EXPECT_FALSE(thread.Join());
    Clock::time_point start = Clock::now();
    // A detached thread cannot be joined, so the test polls for up to 10 s. The counter lives on
    // this stack, hence the thread should be done with it before the test returns.
    while (runs.load() == 0 && ElapsedMs(start) < 10000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(runs.load(), 1);
}

TEST(PlatformThread, PrioritiesMapToNiceValuesFromMostToLeastUrgent)
{
    using P = platform::ThreadPriority;
    // Listed from most to least urgent. A lower nice value is more urgent, so the values must rise
    // strictly along the list, with no two priorities sharing one.
    const P order[] = {P::TimeCritical, P::Highest, P::AboveNormal, P::Normal, P::BelowNormal, P::Lowest, P::Idle};
    EXPECT_EQ(platform::PrioritySchedulingValue(P::Normal), 0);
    EXPECT_EQ(platform::PrioritySchedulingValue(P::Idle), 19);
    for (size_t i = 1; i < sizeof order / sizeof order[0]; ++i)
        EXPECT_LT(platform::PrioritySchedulingValue(order[i - 1]), platform::PrioritySchedulingValue(order[i]));
}

TEST(PlatformMutex, TryLockFailsWhileAnotherThreadHoldsIt)
{
    platform::Mutex mutex;
    mutex.Lock();
    // Stays -1 if the thread never stores its result, which differs from both a refused (0) and a
    // successful (1) attempt.
    std::atomic<int> result{-1};
    std::thread other([&] {
        bool got = mutex.TryLock();
        result = got ? 1 : 0;
        // Releases the mutex if it was taken after all, so a failed expectation does not leave it
        // held by a thread that has ended.
        if (got)
            mutex.Unlock();
    });
    other.join();
    EXPECT_EQ(result.load(), 0);
    mutex.Unlock();
    EXPECT_TRUE(mutex.TryLock());
    mutex.Unlock();
}

}  // namespace
