// ctest-labels: threaded
// Large pictures made on one thread while another runs frames through the engine and a third asks
// for frame JPEGs and hands overlay blocks: every result is whole and decodes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "CFrame.h"
#include "CImageVersion.h"
#include "CImagingToolsProxy.h"
#include "CIncidenceRedLight.h"
#include "CDib.h"
#include "DSP.h"
#include "DetectionFixtures.h"
#include "EngineFixtures.h"
#include "IFrameBufferOwner.h"
#include "IImagingHost.h"
#include "SFrameBuffer.h"

namespace {

// A buffer handed back through this owner is deleted, which fits because the test makes each one
// with new and does not touch it again once the frame has it.
class DeletingOwner : public IFrameBufferOwner {
public:
    void ReleaseBuffer(SFrameBuffer* buffer) override { delete buffer; }
};

class Host : public IImagingHost {
public:
    explicit Host(DSP* engine) : engine_(engine) {}
    DSP* GetEngine() override { return engine_; }
    COSD* GetOsd() override { return nullptr; }
    int32_t GetCompressionQuality() const override { return 60; }

private:
    DSP* engine_;
};

// Counts a JPEG as good when it decodes with the expected width and colour depth; the height is
// read back but not compared.
bool Decodes(const uint8_t* bytes, int32_t length, int32_t width, int32_t bits)
{
    CDib dib;
    std::unique_ptr<uint8_t[]> rows;
    int32_t w = 0, h = 0, b = 0, stride = 0;
    return dib.DecodeJpeg(bytes, length, rows, w, h, b, stride) && w == width && b == bits;
}

TEST(LargeImageThreadsTest, PicturesFramesAndSnapshotsRunTogether)
{
    FakeEngineHost engineHost;
    engineHost.SetHasSimu(false);
    // The same diagonal ramp is shifted by 40 per buffer: at x 0, y 0 buffer i holds i * 40 modulo
    // 256, so buffer 1 starts at 40.
    for (int32_t i = 0; i < FakeEngineHost::kBuffers; ++i)
        engineHost.Paint(i, [i](int32_t x, int32_t y) { return (x + y + i * 40) % 256; });
    DSP engine(&engineHost);
    ASSERT_TRUE(engine.Initialize(0));
    Host host(&engine);
    DeletingOwner owner;
    FakeDetectorHost detectorHost;
    CIncidenceRedLight* incidence = new CIncidenceRedLight();
    incidence->SetDetector(&detectorHost, 12, 7, 4);
    incidence->SetValues(50, 1, 2, 3);

    std::atomic<bool> stop(false);
    // The worker threads only count failures; the main thread checks the counts once both workers
    // have been joined.
    std::atomic<int> badFrames(0), badSnapshots(0), snapshots(0);
    std::thread frames([&] {
        int32_t index = 0;
        while (!stop.load()) {
            SEngineResult result;
            if (!engine.ProcessFrame(index, result))
                ++badFrames;
            index = (index + 1) % FakeEngineHost::kBuffers;
        }
    });
    std::thread queries([&] {
        CImagingToolsProxy tools(engine);
        aString texts[2] = {"Unit 12", "1/3"};
        aString sets[2] = {"ISO8859-1", "ISO8859-1"};
        int32_t x[2] = {20, 20};
        int32_t y[2] = {20, 61};
        while (!stop.load()) {
            std::unique_ptr<uint8_t[]> jpeg;
            // snapshots is raised only at the end of this loop, so both parity tests in one pass
            // agree: even passes ask with 75 and expect 8 bits, odd passes ask with 1000 and
            // expect 24. A length of 0 or less is not counted as bad.
            int32_t length = tools.GetJpegImage(snapshots.load() % 2 == 0 ? 75 : 1000, jpeg);
            if (length > 0 && !Decodes(jpeg.get(), length, 640, snapshots.load() % 2 == 0 ? 8 : 24))
                ++badSnapshots;
            if (!tools.AddOsdInfo(texts, sets, x, y, 2))
                ++badSnapshots;
            ++snapshots;
        }
    });
    int made = 0;
    for (int32_t round = 0; round < 6; ++round) {
        SFrameBuffer* buffer = new SFrameBuffer();
        buffer->index = round % FakeEngineHost::kBuffers;
        CFrame* frame = new CFrame(1000000LL * round, &owner, buffer);
        std::unique_ptr<CImageVersion> picture(frame->CreateLargeImage(incidence, 0, 1, host));
        // The frame is let go before the picture is examined, so the picture's bytes have to
        // outlast the frame and its buffer.
        frame->Release();
        ASSERT_TRUE(picture);
        EXPECT_TRUE(Decodes(picture->GetBytes(), picture->GetLength(), 2560, 24));
        ++made;
    }
    // The query thread may not have run yet on a loaded machine: give it up to ten seconds.
    for (int wait = 0; wait < 10000 && snapshots.load() == 0; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop.store(true);
    // Both threads hold references to the engine, the stop flag and the counters, so they must end
    // before these locals go out of scope and before the counts are compared.
    frames.join();
    queries.join();
    incidence->Release();
    EXPECT_EQ(made, 6);
    EXPECT_EQ(badFrames.load(), 0);
    EXPECT_EQ(badSnapshots.load(), 0);
    EXPECT_GT(snapshots.load(), 0);
}

}  // namespace
