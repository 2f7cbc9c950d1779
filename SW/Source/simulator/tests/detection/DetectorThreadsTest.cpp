// ctest-labels: threaded
// A detector shared by the frame processor's thread (frames), the receiver's thread (real-time
// queries, loop states, task flags) and the unit's timer (concluding summaries).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "CQueueDetector.h"
#include "CRealTimeInfo.h"
#include "CSummary.h"
#include "CSummaryData.h"
#include "DetectionFixtures.h"

TEST(DetectorThreads, FramesQueriesFlagsAndSummariesRunTogether)
{
    TestClock clock(UtcSeconds(2026, 12, 18, 10, 0, 0) * 1000000);
    MemoryLog log(aLog::LevelError);
    FakeDetectorHost host;
    CQueueDetector* detector = new CQueueDetector();
    const std::vector<uint8_t> record = QueueRecord(CRegion(100, 400, 500, 400, 500, 100, 100, 100));
    ASSERT_TRUE(detector->Initialize(&host, record.data(), record.size()));
    for (int i = 0; i < 5; ++i)
        detector->GetBand(i).SetEnginePosition(i);
    std::atomic<bool> stop(false);

    std::thread frames([&] {
        int64_t time = UtcSeconds(2026, 12, 18, 10, 0, 1) * 1000000;
        // At least 3000 frames, and on until some real-time information went out: on a loaded machine the
        // receiver's thread, which switches sending on, may not run at all during the first ones.
        for (int n = 0; n < 3000 || (host.RealTimeRecords().empty() && n < 2000000); ++n) {
            CFrame* frame = MakeFrame(time);
            const int phase = (n / 40) % 4;
            for (int band = 0; band < 5; ++band) {
                if (band <= phase)
                    SetLoop(frame, band, 100, 0, 1);
            }
            detector->HandleFrame(*frame);
            frame->Release();
            time += 76000;
        }
        stop.store(true);
    });
    std::thread receiver([&] {
        bool on = false;
        while (!stop.load()) {
            CRealTimeInfo* info = detector->GetCurrentRTInfo();
            if (info != nullptr)
                info->Release();
            (void)detector->GetLoopsState();
            detector->SetTaskFlags(true, false, true, false, on);
            on = !on;
        }
    });
    std::thread timer([&] {
        while (!stop.load()) {
            CSummary* summary = detector->ConcludeSummary();
            ASSERT_NE(summary, nullptr);
            CSummaryData data;
            summary->FillData(data);
            summary->Release();
        }
    });
    frames.join();
    receiver.join();
    timer.join();
    EXPECT_GT(host.RealTimeRecords().size(), 0u);
    detector->Release();
}
