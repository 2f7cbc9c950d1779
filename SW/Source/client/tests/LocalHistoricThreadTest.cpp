// ctest-labels: threaded
// The local historic shared by the event thread, which stores items, and application threads, which move
// the one cursor, change the filter and take the current item.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "CFilter.h"
#include "CHistoric.h"
#include "HistoricFakes.h"
#include "aLog.h"

using namespace historictest;

namespace {

// Runs two stress tests on real folders and checks the outcome only after the threads have joined,
// so the final checks see a historic at rest. In the first, one thread adds items while two
// walkers share the cursor and filter, counting mismatches in atomics. In the second, two
// historics write into the same folder at once. Items are counted by reference: whoever creates
// one or gets it from GetCurrent releases it, and after Terminate no fake item may be left alive.
class QuietLog : public aLog {
public:
    QuietLog() : aLog("", 0, false, false) {}
    void Write(int32_t, const char*) override {}
};

constexpr int32_t kItems = 200;
constexpr int32_t kCapacity = 50;

TEST(LocalHistoricThreads, StoresWhileApplicationThreadsWalkAndTakeItems)
{
    QuietLog log;
    TempFolder folder;
    FakeHistoric historic;
    historic.Initialize(folder.Slashed().c_str(), kCapacity, 1);

    std::atomic<bool> done(false);
    std::atomic<int> badItems(0);
    std::atomic<int> taken(0);
    auto walker = [&](int32_t type) {
        while (!done) {
            historic.MoveFirst();
            for (int step = 0; step < 20; ++step) {
                CItem* item = historic.GetCurrent();
                // Null is a normal result here: nothing may be stored yet, or the other walker may
                // just have changed the shared filter.
                if (item != nullptr) {
                    FakeItem* fake = static_cast<FakeItem*>(item);
                    // Each item's file holds its own number as the id.
                    if (item->GetNumber() < 1 || item->GetNumber() > kItems || fake->id != item->GetNumber())
                        ++badItems;
                    ++taken;
                    item->Release();
                }
                // Even steps go forward and odd ones back, so a lone walker swings between two
                // neighbours. A move that fails ends the round, and the outer loop starts again
                // from MoveFirst.
                if (!(step % 2 == 0 ? historic.MoveNext() : historic.MovePrevious())) break;
            }
            historic.MoveLast();
            historic.SetFilter(type, -1);
        }
    };
    std::thread first(walker, 1);
    std::thread second(walker, 2);
    std::thread events([&] {
        for (int32_t number = 1; number <= kItems; ++number) {
            // The first argument alternates: number 1 gives 2, number 2 gives 1. Each walker's
            // filter therefore matches half of the items.
            FakeItem* item = new FakeItem(1 + number % 2, number);
            EXPECT_TRUE(historic.Add(item));
            item->Release();
        }
        // Set only after the last Add, so the walkers keep running during the whole of the
        // storing.
        done = true;
    });
    events.join();
    first.join();
    second.join();

    EXPECT_EQ(badItems.load(), 0);
    // With 200 items and room for 50, the oldest one kept is 200 - 50 + 1 = 151.
    EXPECT_EQ(historic.GetFirst(), kItems - kCapacity + 1);
    EXPECT_EQ(historic.GetLast(), kItems);
    EXPECT_EQ(ReadBytes(folder.Slashed() + "cache.dat"),
              std::to_string(kItems - kCapacity + 1) + "\n" + std::to_string(kItems) + "\n");
    // 50 item files and cache.dat make 51.
    EXPECT_EQ(List(folder.Path()).size(), static_cast<size_t>(kCapacity + 1));
    // The walkers leave a filter of 1 or 2 behind. Item 151 was created with type 2, so under a
    // filter of 1 the first item would be 152.
    historic.SetFilter(-1, -1);
    historic.MoveFirst();
    CItem* oldest = historic.GetCurrent();
    ASSERT_NE(oldest, nullptr);
    EXPECT_EQ(oldest->GetNumber(), kItems - kCapacity + 1);
    oldest->Release();
    historic.Terminate();
    EXPECT_EQ(FakeItem::live.load(), 0);
}

// Two historics of two units in one folder each, written at once: their temporary cache files never meet.
TEST(LocalHistoricThreads, HistoricsOfOneFolderNeverShareATemporaryFile)
{
    QuietLog log;
    TempFolder folder;
    FakeHistoric one;
    FakeHistoric other;
    // Room for 1000 against 100 additions, so no old item has to make way during this test.
    one.Initialize(folder.Slashed().c_str(), 1000, 1);
    other.Initialize(folder.Slashed().c_str(), 1000, 2);
    std::atomic<int> failures(0);
    auto store = [&](CHistoric& historic) {
        for (int i = 0; i < 100; ++i) {
            FakeItem* item = new FakeItem(1, i);
            if (!historic.Add(item)) ++failures;
            item->Release();
        }
    };
    // std::thread copies its arguments; std::ref makes both threads work on the historics declared
    // here.
    std::thread a(store, std::ref(one));
    std::thread b(store, std::ref(other));
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
    for (const std::string& name : List(folder.Path()))
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    one.Terminate();
    other.Terminate();
}

}  // namespace
