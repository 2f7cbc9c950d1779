// ctest-labels: threaded
// The scenario read from several threads at once, the way the camera, frame processor, message
// sender and input threads read it, while other threads set the pause flag and the zoom request.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "CSimu.h"
#include "DetectionFixtures.h"

namespace {

TEST(ScenarioThreadsTest, FrameStatusesAndFlagsAreReadWhileTheFlagsChange)
{
    MemoryLog log(aLog::LevelError);
    TempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    const std::string path = folder.Path() + "/Simulation.ini";
    {
        // The inner block closes the stream, so the file is complete before Initialize reads it.
        std::ofstream out(path, std::ios::binary);
        // Only the third line has a delay, so frames 0 to 25 have communication off and car 1
        // going down by 26000 / 26 = 1000 per frame.
        out << "0,CAR1,1,26000\n0,STATUS,0\n2000,CAR1,1,0\n0,STATUS,1\n0,INPUT,0,1\n";
    }
    CSimu::SetSimulationFile(path.c_str());
    CSimu simu;
    ASSERT_TRUE(simu.Initialize());
    const int32_t count = simu.GetFrameStatusCount();
    ASSERT_EQ(count, 39);

    constexpr int kRounds = 2000;
    std::atomic<int> offSeen(0);
    std::atomic<int> movingSeen(0);
    std::vector<std::thread> readers;
    for (int reader = 0; reader < 3; ++reader) {
        readers.emplace_back([&, reader] {
            for (int round = 0; round < kRounds; ++round) {
                // 7 and 39 have no common factor, so each reader visits all frames within 39
                // rounds, whatever the timing of the threads.
                const int32_t index = (round * 7 + reader) % count;
                const CFrameStatus* status = simu.GetFrameStatus(index);
                if (status == nullptr)
                    continue;
                if (!simu.IsCommunicationOn(index))
                    ++offSeen;
                const SCarStatus* car = status->FindCar(1);
                if (car != nullptr && status->IsCarMoving(*car))
                    ++movingSeen;
                (void)simu.IsPaused();
                (void)simu.GetZoomRequest();
                (void)simu.GetSpeedFactor();
                // This check can itself clear an expired request, so readers may write the flag
                // while the switcher sets it.
                simu.CheckZoomRequest();
            }
        });
    }
    std::thread switcher([&] {
        for (int round = 0; round < kRounds; ++round) {
            simu.SetPause(round % 2 == 0);
            simu.SetZoomRequest(round % 3 == 0);
        }
        // Leaves the flag off for the final check, even if kRounds is changed to an odd number.
        simu.SetPause(false);
    });
    // The threads use simu and the counters by reference, so all must end before the totals are
    // read and Terminate deletes the frame statuses.
    for (std::thread& reader : readers)
        reader.join();
    switcher.join();

    EXPECT_GT(offSeen.load(), 0);
    EXPECT_GT(movingSeen.load(), 0);
    EXPECT_FALSE(simu.IsPaused());
    simu.Terminate();
    CSimu::SetSimulationFile("");
}

}  // namespace
