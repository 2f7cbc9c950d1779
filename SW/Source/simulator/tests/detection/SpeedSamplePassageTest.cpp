// A car driven by the scenario through the speed detector of the TenbrookeMRPlus sample, through
// the camera, the simulated engine and the detectors the unit builds from the sample file: each
// passage yields the car's speed.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "CCamera.h"
#include "CDunmarEngineProxy.h"
#include "CFrame.h"
#include "CLogicalDetector.h"
#include "CRedLightDetector.h"
#include "CSimu.h"
#include "CStoppedCarDetector.h"
#include "CUnit.h"
#include "DSP.h"
#include "DetectionFixtures.h"
#include "ICameraHost.h"
#include "IEngineHost.h"
#include "ProductType.h"
#include "SEngineConfig.h"
#include "platform/Clock.h"

namespace {

const std::string kSamples = std::string(KIT_SOURCE_DIR) + "/Data/Simulator/Samples/TenbrookeMRPlus/";

class Pipeline : public ICameraHost, public IEngineHost {
public:
    ~Pipeline() override
    {
        engine_.reset();
        if (camera_)
            camera_->Terminate();
        unit_.ReleaseDetectors();
        CRedLightDetector::ResetRunning();
        CStoppedCarDetector::ResetRunning();
        camera_.reset();
        simu_.Terminate();
        platform::SetClockSource(nullptr);
    }

    bool Start(const std::string& folder, const std::string& scenario)
    {
        platform::SetClockSource(&clock_);
        SetProcessProductType(TenbrookeMRPlus);
        if (!unit_.ReadGlobalsFile((kSamples + "Globals.ini").c_str()))
            return false;
        SEngineConfig config;
        if (!unit_.CreateDetector((kSamples + "Detectors.ini").c_str(), config))
            return false;
        const std::string path = folder + "/Simulation.ini";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << scenario;
        CSimu::SetSimulationFile(path.c_str());
        const bool loaded = simu_.Initialize();
        CSimu::SetSimulationFile("");
        if (!loaded)
            return false;
        camera_.reset(new CCamera(this));
        if (!camera_->Initialize())
            return false;
        engine_.reset(new DSP(this));
        if (!engine_->Initialize(0))
            return false;
        CDunmarEngineProxy proxy;
        return proxy.Initialize(engine_.get(), config);
    }

    bool RunFrame()
    {
        CFrame* frame = camera_->Capture();
        if (frame == nullptr)
            return false;
        frame->ProcessDsp(*engine_, &simu_);
        CCollection& detectors = *unit_.GetDetectors();
        const bool owned = detectors.GetAddRefOnGet();
        for (ICollectionItem* item = detectors.First(); item != nullptr;) {
            if (CLogicalDetector* detector = dynamic_cast<CLogicalDetector*>(item))
                detector->HandleFrame(*frame);
            ICollectionItem* next = detectors.Next(item);
            if (owned)
                item->Release();
            item = next;
        }
        frame->Release();
        return true;
    }

    int64_t Now() const { return clock_.now; }

    // ICameraHost
    const CSimu* GetSimu() const override { return &simu_; }
    int32_t GetProductType() const override { return TenbrookeMRPlus; }
    aString GetDataFolder() const override { return aString(KIT_SOURCE_DIR "/Data/Simulator"); }
    int32_t GetFirstDetectorType() const override { return 0; }
    // IEngineHost
    CSimu* GetSimu() override { return &simu_; }
    SCameraBuffer* GetCameraBuffer(int32_t index) override { return camera_->GetBuffer(index); }
    int32_t GetBackgroundWidth() const override { return camera_->GetBackgroundWidth(); }
    int32_t GetBackgroundHeight() const override { return camera_->GetBackgroundHeight(); }
    int32_t GetCarWidth(int32_t kind) const override { return camera_->GetCarWidth(kind); }
    int32_t GetCarHeight(int32_t kind) const override { return camera_->GetCarHeight(kind); }
    int32_t GetCompressionQuality() const override { return unit_.GetCompressionQuality(); }

private:
    struct Clock : platform::ClockSource {
        int64_t NowMicroseconds() override { return now; }
        uint32_t TickCount() override { return static_cast<uint32_t>(now / 1000); }
        void SleepMs(int32_t ms) override { now += static_cast<int64_t>(ms > 0 ? ms : 0) * 1000; }
        int64_t now = 1767225600LL * 1000000;
    };

    Clock clock_;
    CSimu simu_;
    CUnit unit_;
    std::unique_ptr<CCamera> camera_;
    std::unique_ptr<DSP> engine_;
};

// The speeds the speed detector logged for its passages, in order of speed.
std::vector<int> LoggedSpeeds(const MemoryLog& log)
{
    std::vector<int> speeds;
    for (int speed = -1; speed < 400; ++speed) {
        const int count = log.Count("VehicleValues Speed:" + std::to_string(speed) + " ");
        for (int i = 0; i < count; ++i)
            speeds.push_back(speed);
    }
    return speeds;
}

// km/h of a car whose top edge goes from one scenario position to another in millis: the 1920
// rows are 25000 positions and the detector's 480 rows are its 6000 mm.
double ScenarioSpeed(int32_t from, int32_t to, int32_t millis)
{
    const double rows = (to - from) * 1920.0 / 25000.0;
    return rows * 6000.0 / 480.0 / millis * 3.6;
}

// The passage went over L1, both, then L2, never the reverse way.
void ExpectTheExpectedWay(const MemoryLog& log)
{
    EXPECT_TRUE(log.Contains("State(Prev:ST_WAITING_CAR Curr:ST_L1)"));
    EXPECT_TRUE(log.Contains("State(Prev:ST_L1 Curr:ST_L1_L2)"));
    EXPECT_TRUE(log.Contains("State(Prev:ST_L1_L2 Curr:ST_L2)"));
    EXPECT_FALSE(log.Contains("REVERSE"));
    EXPECT_TRUE(log.Contains("WrngWay:NO"));
}

void RunFor(Pipeline& pipeline, int32_t millis)
{
    const int64_t end = pipeline.Now() + static_cast<int64_t>(millis) * 1000;
    for (int frames = 0; pipeline.Now() < end && frames < 5000; ++frames)
        ASSERT_TRUE(pipeline.RunFrame());
}

struct PassageCase {
    const char* kind;
    int32_t from;    // scenario positions of the car's top edge, up the image
    int32_t to;
    int32_t millis;  // between them
};

TEST(SpeedSamplePassage, OneCarsPassageYieldsItsScenarioSpeed)
{
    const PassageCase cases[] = {
        {"CAR1", -8000, 40000, 4000},
        {"CAR2", -8000, 40000, 6000},
        {"VAN1", -8000, 40000, 5000},
        {"TRUCK1", -9000, 40000, 7000},
    };
    for (const PassageCase& c : cases) {
        SCOPED_TRACE(c.kind);
        TempFolder folder;
        MemoryLog log;
        const std::string scenario = "0,TRAFFICLIGHT,GREEN\n0,STATUS,1\n0," + std::string(c.kind) + ",1," +
                                     std::to_string(c.from) + "\n" + std::to_string(c.millis) + "," + c.kind +
                                     ",1," + std::to_string(c.to) + "\n4000,STATUS,1\n";
        Pipeline pipeline;
        ASSERT_TRUE(pipeline.Start(folder.Path(), scenario));
        RunFor(pipeline, c.millis + 2000);
        const std::vector<int> speeds = LoggedSpeeds(log);
        ASSERT_EQ(speeds.size(), 1u);
        ExpectTheExpectedWay(log);
        const double expected = ScenarioSpeed(c.from, c.to, c.millis);
        EXPECT_GT(speeds[0], 0);
        // L1 maps its rows onto the whole Length, so pairs across the loops read somewhat slower.
        EXPECT_GE(speeds[0], expected * 0.5) << "expected about " << expected;
        EXPECT_LE(speeds[0], expected * 1.1) << "expected about " << expected;
    }
}

TEST(SpeedSamplePassage, TheSampleScenariosFirstCarIsMeasured)
{
    TempFolder folder;
    MemoryLog log;
    Pipeline pipeline;
    ASSERT_TRUE(pipeline.Start(folder.Path(), TempFolder::Read(kSamples + "Simulation.ini")));
    RunFor(pipeline, 6000);
    const std::vector<int> speeds = LoggedSpeeds(log);
    ASSERT_EQ(speeds.size(), 1u);
    EXPECT_GT(speeds[0], 0);
    ExpectTheExpectedWay(log);
}

}  // namespace
