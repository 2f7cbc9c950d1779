// ctest-labels: threaded
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "WaitUntil.h"

#include "aCriticalSection.h"
#include "aScopedLock.h"

namespace {

TEST(aCriticalSection, NestedLockByOwnerDoesNotBlock)
{
    aCriticalSection section;
    EXPECT_EQ(section.GetOwner(), -1);
    section.Lock();
    section.Lock();
    section.Lock();
    EXPECT_TRUE(section.IsOwnedByCaller());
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
    section.Unlock();
    // Still held once: the other thread must not get in while we hold it.
    for (int i = 0; i < 50; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_FALSE(acquired.load());
    }
    section.Unlock();
    EXPECT_TRUE(WaitUntil([&] { return acquired.load(); }));
    other.join();
}

TEST(aCriticalSection, UnlockByNonOwnerIsIgnored)
{
    aCriticalSection section;
    section.Lock();
    std::thread intruder([&] {
        section.Unlock();
        section.Unlock();
        EXPECT_FALSE(section.IsOwnedByCaller());
    });
    intruder.join();
    EXPECT_TRUE(section.IsOwnedByCaller());
    EXPECT_EQ(section.GetDepth(), 1);
    // Another thread still cannot take it.
    std::atomic<bool> acquired{false};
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
    section.Unlock();
    section.Lock();
    EXPECT_EQ(section.GetDepth(), 1);
    section.Unlock();
    EXPECT_EQ(section.GetOwner(), -1);
}

TEST(aCriticalSection, ArrivalOrderLockProtectsACounterAndNests)
{
    aCriticalSection section(aCriticalSection::Handover::kArrival);
    int counter = 0;
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            aScopedLock lock(section);
            aScopedLock nested(&section);
            EXPECT_EQ(section.GetDepth(), 2);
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

TEST(aCriticalSection, ArrivalOrderLockReachesAWaiterWhileAnotherThreadRelocksAtOnce)
{
    aCriticalSection section(aCriticalSection::Handover::kArrival);
    std::atomic<bool> stop{false};
    std::atomic<int> greedyHolds{0};
    // Relocks at once and holds the lock for a while each time.
    std::thread greedy([&] {
        while (!stop.load()) {
            aScopedLock lock(section);
            ++greedyHolds;
            volatile int spin = 0;
            for (int i = 0; i < 20000; ++i)
                spin = spin + i;
        }
    });
    EXPECT_TRUE(WaitUntil([&] { return greedyHolds.load() > 0; }));
    // Each turn of the waiter costs it at most a few of the other thread's holds, never a long run.
    int most = 0;
    int last = greedyHolds.load();
    for (int turn = 0; turn < 200; ++turn) {
        aScopedLock lock(section);
        const int now = greedyHolds.load();
        most = std::max(most, now - last);
        last = now;
    }
    stop.store(true);
    greedy.join();
    EXPECT_LE(most, 50);
}

TEST(aScopedLock, HoldsForItsScopeAndProtectsACounter)
{
    aCriticalSection section;
    int counter = 0;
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
