// ctest-labels: threaded
// The simulated engine shared by threads: frames run through command 107 on one thread while
// others run live-image requests through the proxy, overlay blocks through command 116, enlarge
// frames and read the vehicle lengths and the frame JPEG. Every frame's result must equal the one a
// single thread computes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CDunmarEngineProxy.h"
#include "CSimu.h"
#include "DSP.h"
#include "DetectionFixtures.h"
#include "EngineFixtures.h"
#include "aScopedLock.h"

namespace {

const char kScenario[] =
    "0,CAR1,1,-3000\n"
    "3000,CAR1,1,28000\n"
    "0,TRUCK2,2,32000\n"
    "2000,TRAFFICLIGHT,RED\n"
    "4000,TRUCK2,2,-9000\n"
    "1000,TRAFFICLIGHT,GREEN\n";

// The reference engine and the shared engine both get this configuration, so any difference in
// their results comes from threading and not from the setup.
SEngineConfig TwoLoopsAndALight()
{
    SEngineConfig config = ConfigOf({RectangleLoop(450, 150, 580, 220), RectangleLoop(450, 300, 580, 360)});
    config.lightCount = 1;
    config.lights[0].lampCount = 1;
    config.lights[0].lamps[0] = SEngineLamp{1, 620, 38, 12};
    return config;
}

// The result words that belong to the frame: the flag, the loop results and the colours.
std::string ResultBytes(const SEngineResult& result)
{
    // The length is given explicitly because the raw bytes may hold zeros, which would otherwise
    // end the string early and hide differences behind them.
    const char* bytes = reinterpret_cast<const char*>(&result);
    return std::string(bytes + offsetof(SEngineResult, flag), sizeof(result) - offsetof(SEngineResult, flag));
}

// Plays the scenario rounds times on the calling thread and returns one entry per frame, in order.
// Entry i therefore means the same round and frame for two engines run with equal rounds, which
// lets the test compare them by position.
std::vector<std::string> RunFrames(DSP& engine, FakeEngineHost& host, int32_t rounds)
{
    std::vector<std::string> results;
    const int32_t count = host.Simu().GetFrameStatusCount();
    for (int32_t round = 0; round < rounds; ++round) {
        for (int32_t index = 0; index < count; ++index) {
            // Frames take the buffers in turn, starting again from buffer 0 at each round because
            // index restarts.
            const int32_t buffer = index % FakeEngineHost::kBuffers;
            host.Show(buffer, index);
            SEngineResult result;
            // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not
            // compile in a function that returns the vector.
            EXPECT_TRUE(engine.ProcessFrame(buffer, result));
            results.push_back(ResultBytes(result));
        }
    }
    return results;
}

TEST(EngineThreadsTest, FramesComputeTheSameWhileOtherThreadsRunCommands)
{
    TempFolder folder;
    MemoryLog log(aLog::LevelMessage);
    FakeEngineHost host;
    ASSERT_TRUE(host.LoadScenario(folder.Path(), kScenario));
    // Each buffer gets its own pattern: at x 10, y 5 buffer 0 holds 15 and buffer 1 holds 25, so
    // mixing up buffers changes the pixels read.
    for (int32_t buffer = 0; buffer < FakeEngineHost::kBuffers; ++buffer)
        host.Paint(buffer, [buffer](int32_t x, int32_t y) { return (x * (buffer + 1) + y) % 256; });

    DSP reference(&host);
    ASSERT_TRUE(reference.Initialize(0));
    CDunmarEngineProxy referenceProxy;
    ASSERT_TRUE(referenceProxy.Initialize(&reference, TwoLoopsAndALight()));
    const int32_t rounds = 3;
    // Computed before any thread starts. Both engines use the same host, so the two runs must
    // follow each other and not overlap.
    std::vector<std::string> expected = RunFrames(reference, host, rounds);

    DSP engine(&host);
    ASSERT_TRUE(engine.Initialize(0));
    CDunmarEngineProxy proxy;
    ASSERT_TRUE(proxy.Initialize(&engine, TwoLoopsAndALight()));

    std::atomic<bool> done(false);
    std::atomic<int32_t> liveImages(0);
    std::atomic<int32_t> overlays(0);
    std::atomic<int32_t> badLengths(0);
    std::thread snapshots([&] {
        char small[8];
        int32_t focus = 0;
        // Runs until the frames are finished, but at least 50 times, so the minimum counts checked
        // at the end do not depend on how fast the frames went.
        for (int32_t i = 0; !done.load() || i < 50; ++i) {
            // The second coordinates wrap at 641 and 481, so they can reach 640 and 480. After a
            // wrap they lie below the first: i = 16 gives x = 592 and 672 % 641 = 31.
            const int32_t x = (i * 37) % 640, y = (i * 23) % 480;
            if (proxy.LiveImage(i, x, (x + 80) % 641, y, (y + 60) % 481, i % 2 == 0, &focus, small))
                ++liveImages;
        }
    });
    std::thread overlay([&] {
        for (int32_t i = 0; !done.load() || i < 50; ++i) {
            // Held from filling the shared command buffer until the command has run, so that no
            // other holder of the lock can overwrite the block in between.
            aScopedLock lock(engine.GetLock());
            uint8_t* block = engine.GetCommandBuffer();
            std::memset(block, 0, 8292);
            for (int32_t line = 0; line < 16; ++line)
                std::snprintf(reinterpret_cast<char*>(block + 4 + 255 * line), 255, "Line %d of %d", line, i);
            if (engine.ExecCommand(DSP::kOverlayText, 8292, 4, 0))
                ++overlays;
        }
    });
    std::thread readers([&] {
        for (int32_t i = 0; !done.load() || i < 50; ++i) {
            // Read while frames are being processed, so the value depends on timing; only -1, 6000
            // and 12000 are accepted.
            int32_t length = engine.GetVehicleLength(i % 2);
            if (length != -1 && length != 6000 && length != 12000)
                ++badLengths;
            engine.UpscaleFrame(i % FakeEngineHost::kBuffers);
            // The picture is discarded: these calls are here to compete with the frame thread, and
            // their output is not checked.
            std::unique_ptr<uint8_t[]> jpeg;
            int32_t size = 0;
            engine.CopyJpeg(jpeg, size);
            engine.GetCurrentBuffer();
        }
    });

    std::vector<std::string> got = RunFrames(engine, host, rounds);
    done.store(true);
    // All three threads are joined before the first ASSERT below. A failed ASSERT leaves the
    // function, and destroying a std::thread that is still joinable ends the process; the lambdas
    // also use locals by reference.
    snapshots.join();
    overlay.join();
    readers.join();

    ASSERT_EQ(expected.size(), got.size());
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(expected[i], got[i]) << "frame " << i;
    EXPECT_GE(liveImages.load(), 50);
    EXPECT_GE(overlays.load(), 50);
    EXPECT_EQ(0, badLengths.load());
    EXPECT_EQ(12000, engine.GetVehicleLength(1));
}

}  // namespace
