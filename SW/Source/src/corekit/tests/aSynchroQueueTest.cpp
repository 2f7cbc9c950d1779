// ctest-labels: threaded
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "WaitUntil.h"

#include "aSynchroQueue.h"
#include "aSynchroQueue3.h"
#include "aThread.h"

namespace {

// The producer and its running number let a consumer check order per producer. The queues hold
// pointers, so an Item has to outlive its stay in one.
struct Item {
    int producer;
    int sequence;
};

TEST(aSynchroQueue, ItemsLeaveInTheOrderTheyWerePut)
{
    aSynchroQueue<Item*> queue;
    Item a{0, 1}, b{0, 2}, c{0, 3};
    EXPECT_TRUE(queue.Put(&a));
    EXPECT_TRUE(queue.Put(&b));
    EXPECT_TRUE(queue.Put(&c));
    Item* got = nullptr;
    // Three items are already queued, so none of these calls sleeps; a fourth Get would wait for
    // another Put.
    ASSERT_TRUE(queue.Get(got));
    EXPECT_EQ(got, &a);
    ASSERT_TRUE(queue.Get(got));
    EXPECT_EQ(got, &b);
    ASSERT_TRUE(queue.Get(got));
    EXPECT_EQ(got, &c);
}

TEST(aSynchroQueue, NullItemIsQueuedAndReturnedLikeAnyOther)
{
    aSynchroQueue<Item*> queue;
    Item a{0, 1};
    EXPECT_TRUE(queue.Put(nullptr));
    EXPECT_TRUE(queue.Put(&a));
    // Starting at &a shows that Get really writes the null. Success is told by the return value,
    // so a null item is not a failed Get.
    Item* got = &a;
    ASSERT_TRUE(queue.Get(got));
    EXPECT_EQ(got, nullptr);
    ASSERT_TRUE(queue.Get(got));
    EXPECT_EQ(got, &a);
}

// Shows how many consumers sleep in Get.
class ProbedQueue : public aSynchroQueue<Item*> {
public:
    // Reads the waiter count of the base's items_ member, which a derived class can reach.
    int32_t Sleepers() { return items_.GetWaiterCount(); }
};

TEST(aSynchroQueue, GetSleepsUntilAnotherThreadPuts)
{
    ProbedQueue queue;
    Item a{0, 7};
    std::atomic<Item*> got{nullptr};
    std::atomic<bool> returned{false};
    std::thread consumer([&] {
        Item* item = nullptr;
        EXPECT_TRUE(queue.Get(item));
        got = item;
        returned = true;
    });
    // Without this wait the Put could run first, and Get would find an item without ever sleeping.
    ASSERT_TRUE(WaitUntil([&] { return queue.Sleepers() == 1; }));
    EXPECT_FALSE(returned.load());
    EXPECT_TRUE(queue.Put(&a));
    consumer.join();
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(got.load(), &a);
}

TEST(aSynchroQueue3, CountsWhatItHolds)
{
    aSynchroQueue3<Item*> queue;
    Item a{0, 1}, b{0, 2}, c{0, 3};
    EXPECT_EQ(queue.GetCount(), 0);
    queue.Put(&a);
    queue.Put(&b);
    queue.Put(&c);
    Item* got = nullptr;
    queue.Get(got);
    EXPECT_EQ(queue.GetCount(), 2);
}

// Destroying a queue drops what it holds without deleting it (the address build would see a
// delete of these stack items) and without blocking.
TEST(aSynchroQueue, DestroyingAQueueLeavesItsItemsAlone)
{
    // The items are declared outside the inner block so that they outlive the queue and can be
    // read after it is gone.
    Item items[3] = {{0, 1}, {0, 2}, {0, 3}};
    {
        aSynchroQueue3<Item*> queue;
        for (Item& item : items)
            queue.Put(&item);
        EXPECT_EQ(queue.GetCount(), 3);
    }
    EXPECT_EQ(items[2].sequence, 3);
}

// Many producers: nothing is lost and each producer's items keep their order.
TEST(aSynchroQueue, ProducersKeepTheirOrderAndNothingIsLost)
{
    const int producers = 4;
    const int perProducer = 5000;
    aSynchroQueue<Item*> queue;
    // Sized up front because growing would move items whose addresses are already queued. Each
    // producer writes only its own slice, so item 3 of producer 2 sits at 2 * 5000 + 3 = 10003 and
    // no two threads touch one element.
    std::vector<Item> items(producers * perProducer);
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p) {
        threads.emplace_back([&, p] {
            for (int i = 0; i < perProducer; ++i) {
                Item& item = items[static_cast<size_t>(p * perProducer + i)];
                item = Item{p, i};
                ASSERT_TRUE(queue.Put(&item));
            }
        });
    }
    // Holds the sequence number expected next from each producer. Producers may interleave freely,
    // but a lost, repeated or overtaken item breaks the match at once.
    std::vector<int> next(producers, 0);
    for (int n = 0; n < producers * perProducer; ++n) {
        Item* got = nullptr;
        ASSERT_TRUE(queue.Get(got));
        ASSERT_NE(got, nullptr);
        ASSERT_EQ(got->sequence, next[static_cast<size_t>(got->producer)]) << "producer " << got->producer;
        ++next[static_cast<size_t>(got->producer)];
    }
    for (std::thread& t : threads)
        t.join();
    for (int p = 0; p < producers; ++p)
        EXPECT_EQ(next[static_cast<size_t>(p)], perProducer);
}

// Several consumers stopped by one null item each take every item exactly once.
TEST(aSynchroQueue, ConsumersStoppedByNullItemsTakeEachItemOnce)
{
    const int consumers = 4;
    const int count = 8000;
    aSynchroQueue<Item*> queue;
    std::vector<Item> items(count);
    // One list per consumer, so the threads need no lock; the lists are read only after the joins.
    std::vector<std::vector<int>> taken(consumers);
    std::vector<std::thread> threads;
    for (int c = 0; c < consumers; ++c) {
        threads.emplace_back([&, c] {
            for (;;) {
                Item* got = nullptr;
                if (!queue.Get(got) || got == nullptr)
                    return;
                taken[static_cast<size_t>(c)].push_back(got->sequence);
            }
        });
    }
    for (int i = 0; i < count; ++i) {
        items[static_cast<size_t>(i)] = Item{0, i};
        queue.Put(&items[static_cast<size_t>(i)]);
    }
    // A consumer returns after one null, so there must be one for each. They are queued behind the
    // real items and so cannot stop anyone while an item is still waiting.
    for (int c = 0; c < consumers; ++c)
        queue.Put(nullptr);
    for (std::thread& t : threads)
        t.join();
    std::vector<int> all;
    for (const std::vector<int>& part : taken)
        all.insert(all.end(), part.begin(), part.end());
    // Which consumer gets which item is open, so the lists are merged and sorted. A gap or a
    // duplicate then shows as a value that differs from its index.
    std::sort(all.begin(), all.end());
    ASSERT_EQ(all.size(), static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(all[static_cast<size_t>(i)], i);
}

// The tasks' pattern: the stop hook queues a null item and the body ends on it.
class ConsumerTask : public aThread {
public:
    aSynchroQueue<Item*> queue;
    std::atomic<int> handled{0};

protected:
    // A body asleep in Get cannot notice the terminating flag, so the hook gives it something to
    // wake up for.
    void Unblock() override { queue.Put(nullptr); }
    void Body() override
    {
        NotifyStarted(true);
        // Either exit will do: the flag ends the loop after a real item, the null item ends it out
        // of a sleeping Get.
        while (!IsTerminating()) {
            Item* item = nullptr;
            if (!queue.Get(item) || item == nullptr)
                break;
            ++handled;
        }
    }
};

TEST(aSynchroQueue, TaskStopsOnTheNullItemOfItsStopHook)
{
    ConsumerTask task;
    ASSERT_TRUE(task.Start(true, 0, false));
    Item a{0, 1};
    task.queue.Put(&a);
    task.queue.Put(&a);
    // Terminate may end the loop with items still queued, so both have to be handled before it is
    // called. The same pointer queued twice counts as two items.
    ASSERT_TRUE(WaitUntil([&] { return task.handled.load() == 2; }));
    task.Terminate();
    EXPECT_FALSE(task.IsRunning());
}

}  // namespace
