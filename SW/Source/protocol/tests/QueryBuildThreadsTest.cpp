// ctest-labels: threaded
// Queries built on several application threads at once: every one takes its own message id, and a
// builder whose layout depends on the version writes the layout of the version it puts in the
// header while another thread keeps changing the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CConfigLoginMsgQ.h"
#include "CConfigSetTrafficLightMsgQ.h"
#include "CImageMsgQ.h"
#include "CStatusMsgQ.h"
#include "DetectorRecords.h"
#include "TestFrame.h"

using namespace testframe;

TEST(QueryBuildThreadsTest, QueriesBuiltOnManyThreadsTakeDistinctIds)
{
    ResetMsgVersionsForTesting(1);
    constexpr int kThreads = 4;
    constexpr int kBuilds = 3000;
    std::vector<std::vector<uint32_t>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &ids] {
            for (int i = 0; i < kBuilds; ++i) {
                std::unique_ptr<CMsg> m;
                switch (i % 3) {
                case 0: m.reset(new CStatusMsgQ(7)); break;
                case 1: m.reset(new CImageMsgQ(7, 1, 0, 0, 75000)); break;
                default: m.reset(new CConfigLoginMsgQ(7, "pw", 6000)); break;
                }
                ids[t].push_back(m->GetId());
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    std::vector<uint32_t> all;
    for (const auto& list : ids) all.insert(all.end(), list.begin(), list.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    ASSERT_EQ(all.size(), static_cast<size_t>(kThreads * kBuilds));
    EXPECT_EQ(all.back() - all.front(), 2u * (all.size() - 1));  // no id skipped or repeated
    for (const auto& list : ids) EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
}

TEST(QueryBuildThreadsTest, SetTrafficLightLayoutMatchesItsVersionWhileTheTableChanges)
{
    ResetMsgVersionsForTesting(1);
    std::atomic<bool> stop{false};
    std::thread lowering([&] {
        while (!stop.load()) {
            ResetMsgVersionsForTesting(1);
            LowerMsgVersion(170, 1);
        }
    });
    CTrafficLightData light;
    testrecords::TwoLamps(light, 21);
    std::vector<std::string> faults;
    int seen[2] = {0, 0};
    for (int i = 0; i < 20000 && faults.size() < 5; ++i) {
        CConfigSetTrafficLightMsgQ m(7, 1, 3, light, 19);
        const std::vector<uint8_t> f = Bytes(m);
        const uint16_t version = m.GetVersion();
        // First lamp's X at 23 + 5 + 1: 400 at full scale, 100 at a quarter.
        const uint16_t x = f.size() > 31 ? U16At(f, 29) : 0;
        const bool right = f.size() == 69 && FrameIntact(f) && version <= 1 && x == (version == 1 ? 400 : 100);
        if (!right) faults.push_back("v" + std::to_string(version) + " x " + std::to_string(x));
        if (version <= 1) ++seen[version];
    }
    stop.store(true);
    lowering.join();
    ResetMsgVersionsForTesting(1);
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults, the first: " << faults.front();
    EXPECT_GT(seen[0] + seen[1], 0);
}
