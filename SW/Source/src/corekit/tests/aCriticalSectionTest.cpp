// ctest-labels: threaded
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "WaitUntil.h"

#include "aCriticalSection.h"
#include "aScopedLock.h"

namespace {

TEST(aCriticalSection, NestedLockByOwnerDoesNotBlock)
{
    aCriticalSection section;
    // An owner of -1 stands for a free lock.
    EXPECT_EQ(section.GetOwner(), -1);
    section.Lock();
    section.Lock();
    section.Lock();
    EXPECT_TRUE(section.IsOwnedByCaller());
    // Each Lock by the owner adds one to the depth, and as many calls of Unlock are needed before
    // the lock is free.
    EXPECT_EQ(section.GetDepth(), 3);
    section.Unlock();
    section.Unlock();
    EXPECT_TRUE(section.IsOwnedByCaller());
    section.Unlock();
    EXPECT_FALSE(section.IsOwnedByCaller());
    EXPECT_EQ(section.GetOwner(), -1);
}

TEST(aCriticalSection, OtherThreadWaitsForTheMatchingNumberOfUnlocks)
{
    aCriticalSection section;
    std::atomic<bool> acquired{false};
    section.Lock();
    section.Lock();
    std::thread other([&] {
        section.Lock();
        acquired = true;
        section.Unlock();
    });
    // The first Unlock only lowers the depth from 2 to 1, so the lock stays with this thread.
    section.Unlock();
    // Still held once: the other thread must not get in while we hold it.
    for (int i = 0; i < 50; ++i) {
        // Looks 50 times over at least 50 ms, which gives the other thread ample time to enter
        // wrongly.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_FALSE(acquired.load());
    }
    section.Unlock();
    // Waits for the flag before joining, so a lock that was never passed on is reported before the
    // join can block.
    EXPECT_TRUE(WaitUntil([&] { return acquired.load(); }));
    other.join();
}

TEST(aCriticalSection, UnlockByNonOwnerIsIgnored)
{
    aCriticalSection section;
    section.Lock();
    std::thread intruder([&] {
        // Two calls, though the depth is only 1: neither may lower it, as this thread is not the
        // owner.
        section.Unlock();
        section.Unlock();
        EXPECT_FALSE(section.IsOwnedByCaller());
    });
    intruder.join();
    EXPECT_TRUE(section.IsOwnedByCaller());
    EXPECT_EQ(section.GetDepth(), 1);
    // Another thread still cannot take it.
    std::atomic<bool> acquired{false};
    // The depth alone could mislead, so a real attempt from a third thread shows that the lock is
    // still held.
    std::thread other([&] {
        section.Lock();
        acquired = true;
        section.Unlock();
    });
    for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_FALSE(acquired.load());
    }
    section.Unlock();
    other.join();
    EXPECT_TRUE(acquired.load());
}

TEST(aCriticalSection, UnlockOfFreeLockIsIgnored)
{
    aCriticalSection section;
    // If this call lowered the depth below zero, the Lock after it would not arrive at 1.
    section.Unlock();
    section.Lock();
    EXPECT_EQ(section.GetDepth(), 1);
    section.Unlock();
    EXPECT_EQ(section.GetOwner(), -1);
}

TEST(aCriticalSection, ArrivalOrderLockProtectsACounterAndNests)
{
    // In this mode the lock goes to waiting threads in the order in which they came. Nesting has
    // to work here too: an owner that queued behind others would wait for itself.
    aCriticalSection section(aCriticalSection::Handover::kArrival);
    int counter = 0;
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            aScopedLock lock(section);
            // Covers both constructors, by reference and by pointer. The two locks are released in
            // reverse order at the end of each pass.
            aScopedLock nested(&section);
            EXPECT_EQ(section.GetDepth(), 2);
            ++counter;
        }
    };
    // Four threads add 20000 each. The counter is not atomic, so the sum of 80000 relies on the
    // lock alone.
    std::thread a(work), b(work), c(work), d(work);
    a.join();
    b.join();
    c.join();
    d.join();
    EXPECT_EQ(counter, 80000);
    EXPECT_EQ(section.GetOwner(), -1);
}

TEST(aCriticalSection, ArrivalOrderLockPassesToItsWaitersInTurnBeforeTheHolderRelocks)
{
    aCriticalSection section(aCriticalSection::Handover::kArrival);
    EXPECT_EQ(section.GetQueued(), 0);
    // Guards the list separately, so recording the order does not depend on the lock under test.
    std::mutex orderLock;
    std::vector<int> order;
    auto take = [&](int who) {
        aScopedLock lock(section);
        std::lock_guard<std::mutex> guard(orderLock);
        order.push_back(who);
    };
    section.Lock();
    std::thread first([&] { take(1); });
    // The second thread starts only once the first is queued, which fixes the order of arrival.
    // Without this step the scheduler would decide it.
    ASSERT_TRUE(WaitUntil([&] { return section.GetQueued() == 1; }));
    std::thread second([&] { take(2); });
    ASSERT_TRUE(WaitUntil([&] { return section.GetQueued() == 2; }));
    // Unlocked and locked again at once: the holder queues behind both.
    section.Unlock();
    // Without the handover this thread could take the lock again before the woken waiter runs, and
    // the list would start with 0.
    take(0);
    first.join();
    second.join();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(section.GetQueued(), 0);
    EXPECT_EQ(section.GetOwner(), -1);
}

TEST(aScopedLock, HoldsForItsScopeAndProtectsACounter)
{
    aCriticalSection section;
    int counter = 0;
    // The same load as for the arrival-order lock, here with the default handover.
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            aScopedLock lock(section);
            aScopedLock nested(&section);
            ++counter;
        }
    };
    std::thread a(work), b(work), c(work), d(work);
    a.join();
    b.join();
    c.join();
    d.join();
    EXPECT_EQ(counter, 80000);
    EXPECT_EQ(section.GetOwner(), -1);
}

}  // namespace
