// ctest-labels: threaded
#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "WaitUntil.h"

#include "CaptureLog.h"
#include "aCondition.h"
#include "aMultiLock.h"
#include "aSemaphore.h"
#include "aSyncRefCounter.h"
#include "platform/Process.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t ElapsedMs(Clock::time_point since)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

// ---- semaphores ----

TEST(aSemaphore, WithoutMaximumNeverRefusesASignal)
{
    // The arguments are the starting count and the maximum, where a maximum of 0 means no limit.
    aSemaphore semaphore(0, 0);
    for (int i = 0; i < 1000; ++i) {
        // Starts at -1, a value no count here has, so a Signal that left it unwritten would fail
        // the first comparison with 0.
        int32_t previous = -1;
        ASSERT_TRUE(semaphore.Signal(&previous));
        ASSERT_EQ(previous, i);
    }
    EXPECT_EQ(semaphore.GetCount(), 1000);
}

TEST(aSemaphore, AtItsMaximumRefusesUntilAWait)
{
    aSemaphore semaphore(1, 1);
    int32_t previous = -1;
    // A refused Signal still reports the count it found, here 1, and leaves that count alone.
    EXPECT_FALSE(semaphore.Signal(&previous));
    EXPECT_EQ(previous, 1);
    EXPECT_EQ(semaphore.GetCount(), 1);
    EXPECT_TRUE(semaphore.Wait(0));
    EXPECT_EQ(semaphore.GetCount(), 0);
    EXPECT_TRUE(semaphore.Signal(&previous));
    EXPECT_EQ(previous, 0);
    // The Signal above brought the count back to its maximum of 1, so Unlock is refused just as
    // Signal was at the start.
    EXPECT_TRUE(semaphore.Unlock() == false);
}

TEST(aSemaphore, ZeroTimeOutReturnsAtOnceWhenEmpty)
{
    aSemaphore semaphore(0, 0);
    Clock::time_point start = Clock::now();
    EXPECT_FALSE(semaphore.Wait(0));
    // The bound is loose so that a busy machine does not fail the test.
    EXPECT_LT(ElapsedMs(start), 5000);
    EXPECT_EQ(semaphore.GetWaiterCount(), 0);
}

TEST(aSemaphore, TimedWaitTimesOutAfterItsTime)
{
    aSemaphore semaphore(0, 0);
    Clock::time_point start = Clock::now();
    EXPECT_FALSE(semaphore.Wait(250));
    // Allows 5 ms of slack below the requested 250, since the elapsed time is cut to whole
    // milliseconds and clocks may differ slightly.
    EXPECT_GE(ElapsedMs(start), 245);
    EXPECT_EQ(semaphore.GetCount(), 0);
    EXPECT_EQ(semaphore.GetWaiterCount(), 0);
}

TEST(aSemaphore, NegativeTimeOutSleepsUntilASignal)
{
    aSemaphore semaphore(0, 0);
    std::atomic<bool> woke{false};
    std::thread waiter([&] {
        EXPECT_TRUE(semaphore.Wait(-1));
        woke = true;
    });
    // Signalling before the thread is registered would let its Wait take a counted unit without
    // ever sleeping, and the test would miss the path it is for.
    ASSERT_TRUE(WaitUntil([&] { return semaphore.GetWaiterCount() == 1; }));
    EXPECT_FALSE(woke.load());
    EXPECT_TRUE(semaphore.Signal());
    waiter.join();
    EXPECT_TRUE(woke.load());
    // The unit went straight to the sleeper.
    EXPECT_EQ(semaphore.GetCount(), 0);
    EXPECT_EQ(semaphore.GetWaiterCount(), 0);
}

// Every negative time-out waits without limit, for single waits and multi-waits alike.
TEST(aSyncObj, AnyNegativeTimeOutWaitsWithoutLimit)
{
    // INT32_MIN is the extreme case, as it has no positive counterpart in 32 bits.
    const int32_t timeouts[] = {-1, -2, -1000, INT32_MIN};
    for (int32_t timeout : timeouts) {
        aSemaphore semaphore(0, 0);
        aCondition condition;
        aSemaphore other(0, 0);
        // -1 marks a thread that has not returned yet. A timed-out multi-wait also returns -1, so
        // for that thread it is the final check for 1 that rules out a time-out.
        std::atomic<int> results[3] = {{-1}, {-1}, {-1}};
        std::thread onSemaphore([&] { results[0] = semaphore.Wait(timeout) ? 1 : 0; });
        std::thread onCondition([&] { results[1] = condition.Wait(timeout) ? 1 : 0; });
        std::thread onBoth([&] {
            aSyncObj* objects[] = {&other, &condition};
            aMultiLock lock(objects, 2, false);
            // Stores an index rather than a flag: the condition is the second object, so being
            // woken by it gives 1.
            results[2] = lock.Lock(timeout);
        });
        // Expected rather than asserted: the threads are released and joined either way.
        EXPECT_TRUE(WaitUntil([&] {
            // The condition has two waiters because the single wait and the multi-wait are both
            // registered with it, while the multi-wait is also the one waiter of the other
            // semaphore.
            return semaphore.GetWaiterCount() == 1 && condition.GetWaiterCount() == 2 && other.GetWaiterCount() == 1;
        })) << "timeout " << timeout;
        EXPECT_EQ(results[0].load(), -1) << timeout;
        semaphore.Signal();
        // Set releases both the single wait on the condition and the multi-wait; nothing ever
        // signals the other semaphore.
        condition.Set();
        onSemaphore.join();
        onCondition.join();
        onBoth.join();
        EXPECT_EQ(results[0].load(), 1) << timeout;
        EXPECT_EQ(results[1].load(), 1) << timeout;
        EXPECT_EQ(results[2].load(), 1) << timeout;
        EXPECT_EQ(semaphore.GetCount(), 0);
    }
}

TEST(aSemaphore, OneSignalWakesExactlyOneOfTwoWaiters)
{
    aSemaphore semaphore(0, 0);
    std::atomic<int> woken{0};
    auto wait = [&] {
        if (semaphore.Wait(-1))
            ++woken;
    };
    std::thread first(wait), second(wait);
    ASSERT_TRUE(WaitUntil([&] { return semaphore.GetWaiterCount() == 2; }));
    semaphore.Signal();
    // Once one thread has reported success, the checks below show that the unit was used up and
    // that the other thread is still registered.
    ASSERT_TRUE(WaitUntil([&] { return woken.load() == 1; }));
    EXPECT_EQ(semaphore.GetCount(), 0);
    EXPECT_EQ(semaphore.GetWaiterCount(), 1);
    // The second unit frees the remaining sleeper; without it the joins below would never return.
    semaphore.Signal();
    first.join();
    second.join();
    EXPECT_EQ(woken.load(), 2);
    EXPECT_EQ(semaphore.GetCount(), 0);
}

// A signal wakes the first sleeper in waiter-map order: by bucket ((tid >> 4) % 17) from 0 upward,
// the newest registration first within a bucket; not the first to arrive.
TEST(aSemaphore, SignalWakesTheFirstSleeperInWaiterMapOrder)
{
    for (int round = 0; round < 5; ++round) {
        aSemaphore semaphore(0, 0);
        std::atomic<uint32_t> ids[2] = {{0}, {0}};
        std::atomic<int> wokenIndex{-1};
        std::atomic<bool> anyWoken{false};
        auto wait = [&](int index) {
            // Stored before the wait starts, so both ids are readable once the waiter count shows
            // the threads asleep.
            ids[index] = platform::CurrentThreadId();
            semaphore.Wait(-1);
            // Only the first thread to get here finds false and records its index; the one freed
            // by the later signal leaves the result alone.
            if (!anyWoken.exchange(true))
                wokenIndex = index;
        };
        std::thread older(wait, 0);
        // The older thread must be registered before the newer one is started, because within a
        // bucket the order of registration decides who wakes first.
        ASSERT_TRUE(WaitUntil([&] { return semaphore.GetWaiterCount() == 1; }));
        std::thread newer(wait, 1);
        ASSERT_TRUE(WaitUntil([&] { return semaphore.GetWaiterCount() == 2; }));
        uint32_t olderBucket = (ids[0].load() >> 4) % 17;
        uint32_t newerBucket = (ids[1].load() >> 4) % 17;
        // The ids come from the system, so the winner is worked out in each round. Ids 0x20 and
        // 0x50 fall in buckets 2 and 5, so index 0 wakes. Ids 0x20 and 0x130 give 2 and 19 % 17 =
        // 2, the same bucket, so the newer thread, index 1, wakes.
        int expected = olderBucket < newerBucket ? 0 : 1;
        semaphore.Signal();
        // The second signal has to wait for this, or the other sleeper could be released too and
        // record its index first.
        ASSERT_TRUE(WaitUntil([&] { return wokenIndex.load() != -1; }));
        EXPECT_EQ(wokenIndex.load(), expected) << "buckets " << olderBucket << " and " << newerBucket;
        semaphore.Signal();
        older.join();
        newer.join();
    }
}

// Waiters with short random time-outs race signallers: every accepted unit is either taken by a
// successful wait or still counted, never lost or taken twice.
TEST(aSemaphore, UnitsAreNeitherLostNorDuplicatedUnderTimeOutRaces)
{
    aSemaphore semaphore(0, 0);
    std::atomic<int> taken{0};
    std::atomic<int> signalled{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int w = 0; w < 8; ++w) {
        threads.emplace_back([&, w] {
            std::mt19937 random(static_cast<unsigned>(w));
            while (!stop.load()) {
                // The time-outs are 0, 1 or 2 ms: 0 polls, the others expire while signals arrive.
                // None is negative, so no waiter can sleep without limit and each one comes back
                // to see the stop flag.
                if (semaphore.Wait(static_cast<int32_t>(random() % 3)))
                    ++taken;
            }
        });
    }
    std::vector<std::thread> signallers;
    for (int s = 0; s < 4; ++s) {
        signallers.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                if (semaphore.Signal())
                    ++signalled;
                // Yields now and then so that waiters run in between, instead of a signaller
                // finishing its 2000 units in one burst.
                if (i % 64 == 0)
                    std::this_thread::yield();
            }
        });
    }
    // The signallers are joined while the waiters still run, so the total is final and the races
    // last to the end of the signalling; only then are the waiters told to stop.
    for (std::thread& t : signallers)
        t.join();
    stop = true;
    for (std::thread& t : threads)
        t.join();
    // Four threads with 2000 signals each make 8000, and without a maximum none may be refused.
    EXPECT_EQ(signalled.load(), 8000);
    // A unit handed to a waiter that then reported a time-out would make the left side too small;
    // a unit taken twice would make it too large.
    EXPECT_EQ(taken.load() + semaphore.GetCount(), signalled.load());
    EXPECT_EQ(semaphore.GetWaiterCount(), 0);
}

// A wait started while the caller already holds the waitables' lock cannot be woken (the lock stays
// held while it sleeps): it is logged, and a timed wait still ends after its time.
TEST(aSyncObj, WaitWhileHoldingTheWaitablesLockIsLogged)
{
    CaptureLog log;
    aSemaphore semaphore(0, 0);
    aCriticalSection& framework = aSyncObj::GetFrameworkLock();
    framework.Lock();
    // The wait must be a timed one: this thread keeps the lock while it sleeps, so nobody could
    // end a wait without limit.
    EXPECT_FALSE(semaphore.Wait(20));
    framework.Unlock();
    EXPECT_TRUE(log.Contains("aLocker: Wait() entered holding the waitables' lock 2 times"));
    EXPECT_EQ(semaphore.GetWaiterCount(), 0);
    // An owner of -1 means the lock is free. That one Unlock is enough shows that the timed-out
    // wait left the lock held no deeper than it found it.
    EXPECT_EQ(framework.GetOwner(), -1);
}

TEST(aSyncObj, IdsAreDistinctAndPositive)
{
    aSemaphore a(0, 0);
    aCondition b;
    aSemaphore c(0, 0);
    EXPECT_GT(a.GetId(), 0);
    // The ids rise in order of creation across semaphores and conditions alike, so both kinds draw
    // from one sequence; strictly rising ids are also distinct.
    EXPECT_GT(b.GetId(), a.GetId());
    EXPECT_GT(c.GetId(), b.GetId());
}

// ---- conditions ----

TEST(aCondition, SetWakesEveryWaiterAndStaysSignaledUntilReset)
{
    aCondition condition;
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&] {
            if (condition.Wait(-1))
                ++woken;
        });
    }
    // All three threads have to be asleep before Set, or a late one would merely find the
    // condition signaled and the waking would go untested.
    ASSERT_TRUE(WaitUntil([&] { return condition.GetWaiterCount() == 3; }));
    condition.Set();
    for (std::thread& t : waiters)
        t.join();
    EXPECT_EQ(woken.load(), 3);
    EXPECT_TRUE(condition.IsSignaled());
    // Waiting does not consume it.
    EXPECT_TRUE(condition.Wait(0));
    EXPECT_TRUE(condition.Wait(10));
    condition.Reset();
    EXPECT_FALSE(condition.IsSignaled());
    EXPECT_FALSE(condition.Wait(50));
}

TEST(aCondition, SetBeforeTheWaitReturnsAtOnce)
{
    aCondition condition;
    condition.Set();
    Clock::time_point start = Clock::now();
    // Waits without limit on purpose: a Set that was not remembered would leave the test hanging
    // here rather than pass by a time-out.
    EXPECT_TRUE(condition.Wait(-1));
    EXPECT_LT(ElapsedMs(start), 5000);
}

TEST(aCondition, PulseWithoutWaitersIsLost)
{
    aCondition condition;
    // Unlike Set, Pulse leaves no state behind, so the wait that follows it has to time out.
    condition.Pulse();
    EXPECT_FALSE(condition.IsSignaled());
    EXPECT_FALSE(condition.Wait(50));
}

TEST(aCondition, PulseWakesTheCurrentWaitersAndLeavesItNonSignaled)
{
    aCondition condition;
    std::atomic<int> woken{0};
    auto wait = [&] {
        if (condition.Wait(-1))
            ++woken;
    };
    std::thread first(wait), second(wait);
    // Both threads must be registered before the Pulse. One that came later would find the
    // condition non-signaled, sleep without limit and block its join.
    ASSERT_TRUE(WaitUntil([&] { return condition.GetWaiterCount() == 2; }));
    condition.Pulse();
    first.join();
    second.join();
    EXPECT_EQ(woken.load(), 2);
    EXPECT_FALSE(condition.IsSignaled());
    EXPECT_FALSE(condition.Wait(20));
}

TEST(aCondition, SetDuringATimedWaitEndsItEarly)
{
    aCondition condition;
    std::atomic<bool> result{false};
    std::thread waiter([&] { result = condition.Wait(20000); });
    ASSERT_TRUE(WaitUntil([&] { return condition.GetWaiterCount() == 1; }));
    Clock::time_point start = Clock::now();
    condition.Set();
    waiter.join();
    EXPECT_TRUE(result.load());
    // Half of the 20 second time-out: far more than a wake needs, yet short enough to tell it from
    // a wait that ran its full time.
    EXPECT_LT(ElapsedMs(start), 10000);
}

// ---- multi-object waits ----

TEST(aMultiLock, WaitAllTakesNothingUntilEveryObjectIsThere)
{
    aSemaphore first(1, 0);
    aSemaphore second(0, 0);
    aSyncObj* objects[] = {&first, &second};
    aMultiLock lock(objects, 2, true);
    // The first semaphore has a unit and the second has none, so the poll fails, and it must not
    // have taken the unit that was there.
    EXPECT_EQ(lock.Poll(), -1);
    EXPECT_EQ(first.GetCount(), 1);

    // Lock returns -1 on a time-out and 0 or more on success, so -2 can only mean that it has not
    // returned.
    std::atomic<int32_t> result{-2};
    std::thread waiter([&] { result = lock.Lock(); });
    // The sleeper registers with both objects, including the first, which already has its unit.
    ASSERT_TRUE(WaitUntil([&] { return second.GetWaiterCount() == 1 && first.GetWaiterCount() == 1; }));
    EXPECT_EQ(first.GetCount(), 1);
    EXPECT_EQ(result.load(), -2);
    // Completes the set: the sleeper now takes one unit from each semaphore, and a successful
    // wait-all returns 0 rather than a chosen index.
    second.Signal();
    waiter.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(first.GetCount(), 0);
    EXPECT_EQ(second.GetCount(), 0);
    EXPECT_EQ(first.GetWaiterCount(), 0);
    EXPECT_EQ(second.GetWaiterCount(), 0);
}

TEST(aMultiLock, WaitAllSleepsOnWhenAnotherThreadTakesAnObjectInBetween)
{
    aSemaphore first(0, 0);
    aSemaphore second(0, 0);
    aSyncObj* objects[] = {&first, &second};
    std::atomic<int32_t> result{-2};
    std::thread waiter([&] {
        aMultiLock lock(objects, 2, true);
        result = lock.Lock(-1);
    });
    ASSERT_TRUE(WaitUntil([&] { return first.GetWaiterCount() == 1; }));
    // The sleeper still lacks the second object, so this unit is counted instead of handed over,
    // which lets the next line take it.
    first.Signal();
    EXPECT_TRUE(first.Wait(0));  // taken by someone else
    second.Signal();
    EXPECT_EQ(result.load(), -2);
    // With the first unit gone, the second stays counted and the sleeper stays registered; it may
    // not hold on to half of its set.
    EXPECT_EQ(second.GetCount(), 1);
    EXPECT_EQ(second.GetWaiterCount(), 1);
    // Both units are there at the same time for the first time, so the wait can finish.
    first.Signal();
    waiter.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(first.GetCount(), 0);
    EXPECT_EQ(second.GetCount(), 0);
}

// Set wakes every sleeper that can proceed, in turn: the first takes the one semaphore unit and the
// second, which needs it too, sleeps on until another unit comes.
TEST(aMultiLock, SetWakesOnlyTheSleepersThatCanStillProceed)
{
    aCondition condition;
    aSemaphore unit(1, 0);
    aSyncObj* objects[] = {&condition, &unit};
    std::atomic<int> woken{0};
    auto wait = [&] {
        aMultiLock lock(objects, 2, true);
        if (lock.Lock(-1) == 0)
            ++woken;
    };
    std::thread first(wait), second(wait);
    // With both sleepers registered, the one Set has to deal with two waiters that compete for a
    // single unit.
    ASSERT_TRUE(WaitUntil([&] { return condition.GetWaiterCount() == 2; }));
    condition.Set();
    ASSERT_TRUE(WaitUntil([&] { return woken.load() == 1; }));
    EXPECT_EQ(unit.GetCount(), 0);
    // The loser is still registered with the condition, so the unit signalled next can complete
    // its set.
    EXPECT_EQ(condition.GetWaiterCount(), 1);
    unit.Signal();
    first.join();
    second.join();
    EXPECT_EQ(woken.load(), 2);
    EXPECT_EQ(unit.GetCount(), 0);
    // Two successful waits have passed through the condition and neither used it up, unlike the
    // semaphore unit.
    EXPECT_TRUE(condition.IsSignaled());
}

TEST(aMultiLock, WaitAnyReturnsTheIndexOfTheObjectTaken)
{
    struct Case {
        int32_t firstCount;
        int32_t secondCount;
        int32_t expected;
        int32_t firstAfter;
        int32_t secondAfter;
    };
    const Case cases[] = {
        {0, 1, 1, 0, 0},
        {1, 0, 0, 0, 0},
        {1, 1, 0, 0, 1},  // the first signaled object in array order
        {0, 0, -1, 0, 0},
    };
    for (const Case& c : cases) {
        aSemaphore first(c.firstCount, 0);
        aSemaphore second(c.secondCount, 0);
        aSyncObj* objects[] = {&first, &second};
        aMultiLock lock(objects, 2, false);
        // With a time-out of 0 the Lock only tests the objects. For counts 1 and 1 it returns
        // index 0, the first count drops to 0 and the second keeps its 1; for 0 and 0 it returns
        // -1.
        EXPECT_EQ(lock.Lock(0), c.expected) << c.firstCount << "," << c.secondCount;
        EXPECT_EQ(first.GetCount(), c.firstAfter);
        EXPECT_EQ(second.GetCount(), c.secondAfter);
    }
}

TEST(aMultiLock, WaitAnyIsWokenByTheSecondObject)
{
    aSemaphore first(0, 0);
    aCondition second;
    aSyncObj* objects[] = {&first, &second};
    std::atomic<int32_t> result{-2};
    std::thread waiter([&] {
        aMultiLock lock(objects, 2, false);
        result = lock.Lock(-1);
    });
    ASSERT_TRUE(WaitUntil([&] { return second.GetWaiterCount() == 1; }));
    second.Set();
    waiter.join();
    EXPECT_EQ(result.load(), 1);
    // Being woken through the second object must also remove the registration with the first.
    EXPECT_EQ(first.GetWaiterCount(), 0);
    EXPECT_TRUE(second.IsSignaled());
}

TEST(aMultiLock, TimedLockGivesUpAndLeavesEveryObjectUntouched)
{
    for (bool waitAll : {true, false}) {
        // Neither mode can succeed: wait-all finds one unit of the two it needs, and wait-any
        // finds both semaphores empty.
        aSemaphore first(waitAll ? 1 : 0, 0);
        aSemaphore second(0, 0);
        aSyncObj* objects[] = {&first, &second};
        aMultiLock lock(objects, 2, waitAll);
        Clock::time_point start = Clock::now();
        EXPECT_EQ(lock.Lock(100), -1);
        EXPECT_GE(ElapsedMs(start), 95);
        // A wait-all that took objects one by one and then gave up would leave 0 here instead of
        // the original unit.
        EXPECT_EQ(first.GetCount(), waitAll ? 1 : 0);
        EXPECT_EQ(second.GetCount(), 0);
        EXPECT_EQ(first.GetWaiterCount(), 0);
        EXPECT_EQ(second.GetWaiterCount(), 0);
    }
}

// Wait-all and wait-any sleepers with short random time-outs race signallers of two semaphores:
// every unit signalled is either still counted or was taken by a Lock that reported taking it (a
// pair for wait-all, the object of the returned index for wait-any); a timed-out Lock takes nothing.
TEST(aMultiLock, MultiWaitsUnderTimeOutRacesTakeExactlyWhatTheyReport)
{
    aSemaphore first(0, 0);
    aSemaphore second(0, 0);
    aSyncObj* objects[] = {&first, &second};
    std::atomic<int> pairs{0};
    std::atomic<int> anyTaken[2] = {{0}, {0}};
    std::atomic<int> signalled[2] = {{0}, {0}};
    std::atomic<bool> stop{false};
    std::vector<std::thread> waiters;
    for (int w = 0; w < 6; ++w) {
        waiters.emplace_back([&, w] {
            // Even numbers wait for all and odd ones for any, which makes three threads of each
            // kind compete for the same units.
            bool waitAll = w % 2 == 0;
            aMultiLock lock(objects, 2, waitAll);
            std::mt19937 random(static_cast<unsigned>(w + 100));
            while (!stop.load()) {
                int32_t index = lock.Lock(static_cast<int32_t>(random() % 3));
                // A negative index is a time-out and is not counted as a take; if the Lock had
                // taken something after all, the sums at the end would not match.
                if (index < 0)
                    continue;
                if (waitAll)
                    ++pairs;
                else
                    ++anyTaken[index];
            }
        });
    }
    std::vector<std::thread> signallers;
    for (int s = 0; s < 4; ++s) {
        signallers.emplace_back([&, s] {
            // Signallers 0 and 2 feed the first semaphore, 1 and 3 the second, so each receives 2
            // * 2000 = 4000 units.
            aSemaphore& target = s % 2 == 0 ? first : second;
            for (int i = 0; i < 2000; ++i) {
                if (target.Signal())
                    ++signalled[s % 2];
                if (i % 64 == 0)
                    std::this_thread::yield();
            }
        });
    }
    for (std::thread& t : signallers)
        t.join();
    stop = true;
    for (std::thread& t : waiters)
        t.join();
    EXPECT_EQ(signalled[0].load(), 4000);
    EXPECT_EQ(signalled[1].load(), 4000);
    // A pair uses one unit of each semaphore, so the same number of pairs enters both sums, while
    // the wait-any takes are kept apart by index.
    EXPECT_EQ(first.GetCount() + pairs.load() + anyTaken[0].load(), signalled[0].load());
    EXPECT_EQ(second.GetCount() + pairs.load() + anyTaken[1].load(), signalled[1].load());
    EXPECT_EQ(first.GetWaiterCount(), 0);
    EXPECT_EQ(second.GetWaiterCount(), 0);
}

// Each sleeping Lock leaves no locker behind (the leak checker of the address build sees it too).
TEST(aMultiLock, RepeatedSleepingLocksLeaveNoWaiterBehind)
{
    aSemaphore items(0, 0);
    // A semaphore with a maximum of 1 that starts at 1 serves as a free lock, which the consumer
    // takes together with an item.
    aSemaphore mutex(1, 1);
    aSyncObj* objects[] = {&items, &mutex};
    std::thread consumer([&] {
        aMultiLock lock(objects, 2, true);
        for (int i = 0; i < 200; ++i) {
            EXPECT_EQ(lock.Lock(-1), 0);
            // Gives the lock unit back; otherwise the next wait-all could never complete, however
            // many items were signalled.
            mutex.Signal();
        }
    });
    for (int i = 0; i < 200; ++i) {
        // Signals only once the consumer is registered, so that its Lock goes through the sleep
        // instead of finding an item ready.
        ASSERT_TRUE(WaitUntil([&] { return items.GetWaiterCount() == 1; }));
        items.Signal();
    }
    consumer.join();
    EXPECT_EQ(items.GetCount(), 0);
    // The lock unit was taken and returned 200 times and must end up at its starting count.
    EXPECT_EQ(mutex.GetCount(), 1);
    EXPECT_EQ(items.GetWaiterCount(), 0);
    EXPECT_EQ(mutex.GetWaiterCount(), 0);
}

// ---- reference counting ----

class CountedRecord : public aSyncRefCounter {
public:
    explicit CountedRecord(std::atomic<int>& deletions) : deletions_(deletions) {}
    // Counting in the destructor lets a test see the deletion without touching the record, which
    // is gone by then.
    ~CountedRecord() override { ++deletions_; }

private:
    // Refers to a counter owned by the test, which must outlive the record.
    std::atomic<int>& deletions_;
};

TEST(aSyncRefCounter, TheReleaseThatReachesZeroDeletes)
{
    std::atomic<int> deletions{0};
    // The creator holds the first reference. The last Release deletes the record, so the test has
    // no delete of its own and must not use the pointer after that.
    CountedRecord* record = new CountedRecord(deletions);
    EXPECT_EQ(record->GetRefCount(), 1);
    record->AddRef();
    EXPECT_EQ(record->GetRefCount(), 2);
    record->Release();
    EXPECT_EQ(deletions.load(), 0);
    record->Release();
    EXPECT_EQ(deletions.load(), 1);
}

TEST(aSyncRefCounter, ConcurrentReleasesDeleteExactlyOnce)
{
    for (int round = 0; round < 50; ++round) {
        std::atomic<int> deletions{0};
        CountedRecord* record = new CountedRecord(deletions);
        // Seven more references on top of the creator's make eight, one for each thread below.
        for (int i = 0; i < 7; ++i)
            record->AddRef();
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i) {
            threads.emplace_back([&] {
                // Holds the threads back until all have been started, so that their releases
                // overlap as much as possible.
                while (!go.load())
                    std::this_thread::yield();
                record->Release();
            });
        }
        go = true;
        for (std::thread& t : threads)
            t.join();
        // A count of 0 would mean that no thread saw itself as the last, and 2 that two of them
        // did.
        ASSERT_EQ(deletions.load(), 1);
    }
}

}  // namespace
