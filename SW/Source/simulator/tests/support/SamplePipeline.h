// The detection path of a unit built from a product's sample files, run frame by frame on a clock
// the test owns: the scenario through the camera and the simulated engine, then the optical traffic
// lights and the detectors the unit makes from the sample's detectors file, as the frame processor
// runs them. Header only, so that only the tests that use it compile it.
#pragma once

#include <cstdint>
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
#include "CTrafficLightOptical.h"
#include "CUnit.h"
#include "DetectionFixtures.h"
#include "DSP.h"
#include "ICameraHost.h"
#include "IEngineHost.h"
#include "ProductType.h"
#include "SEngineConfig.h"
#include "platform/Clock.h"

class SamplePipeline : public ICameraHost, public IEngineHost {
public:
    // product: the product type word, which names the sample folder as well.
    SamplePipeline(ProductType product, const std::string& word)
        : product_(product), samples_(std::string(KIT_SOURCE_DIR) + "/Data/Simulator/Samples/" + word + "/")
    {
    }
    ~SamplePipeline() override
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
        SetProcessProductType(TenbrookeMR);
    }
    SamplePipeline(const SamplePipeline&) = delete;
    SamplePipeline& operator=(const SamplePipeline&) = delete;

    // The sample's scenario file, for a test that runs it as it is.
    std::string SampleScenario() const { return samples_ + "Simulation.ini"; }

    // Builds the unit's detectors from the sample's globals and detectors files and runs the
    // scenario text, written to folder.
    bool Start(const std::string& folder, const std::string& scenario)
    {
        platform::SetClockSource(&clock_);
        SetProcessProductType(product_);
        if (!unit_.ReadGlobalsFile((samples_ + "Globals.ini").c_str()))
            return false;
        SEngineConfig config;
        if (!unit_.CreateDetector((samples_ + "Detectors.ini").c_str(), config))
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

    // One frame: captured, through the engine, then the lights, then the detectors.
    bool RunFrame()
    {
        CFrame* frame = camera_->Capture();
        if (frame == nullptr)
            return false;
        frame->ProcessDsp(*engine_, &simu_);
        ForEach(unit_.GetTrafficLights(), [frame](ICollectionItem* item) {
            if (CTrafficLightOptical* light = dynamic_cast<CTrafficLightOptical*>(item))
                light->UpdateFromFrame(*frame);
        });
        ForEach(unit_.GetDetectors(), [frame](ICollectionItem* item) {
            if (CLogicalDetector* detector = dynamic_cast<CLogicalDetector*>(item))
                detector->HandleFrame(*frame);
        });
        frame->Release();
        return true;
    }

    // Frames for millis of scenario time (the camera paces itself on the clock); false when a frame
    // could not be captured.
    bool RunFor(int32_t millis)
    {
        const int64_t end = clock_.now + static_cast<int64_t>(millis) * 1000;
        for (int frames = 0; clock_.now < end && frames < 20000; ++frames)
            if (!RunFrame())
                return false;
        return true;
    }

    int64_t Now() const { return clock_.now; }

    // ICameraHost
    const CSimu* GetSimu() const override { return &simu_; }
    int32_t GetProductType() const override { return product_; }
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

    template <typename Visit>
    static void ForEach(CCollection* items, Visit visit)
    {
        const bool owned = items->GetAddRefOnGet();
        for (ICollectionItem* item = items->First(); item != nullptr;) {
            visit(item);
            ICollectionItem* next = items->Next(item);
            if (owned)
                item->Release();
            item = next;
        }
    }

    ProductType product_;
    std::string samples_;
    Clock clock_;
    CSimu simu_;
    CUnit unit_;
    std::unique_ptr<CCamera> camera_;
    std::unique_ptr<DSP> engine_;
};

// The speeds the measurement logged for its passages, in order of speed.
inline std::vector<int> LoggedSpeeds(const MemoryLog& log)
{
    std::vector<int> speeds;
    for (int speed = -1; speed < 400; ++speed) {
        const int count = log.Count("VehicleValues Speed:" + std::to_string(speed) + " ");
        for (int i = 0; i < count; ++i)
            speeds.push_back(speed);
    }
    return speeds;
}

// km/h of a vehicle whose top edge goes from one scenario position to another in millis: the 1920
// rows are 25000 positions and the samples' path detectors' 480 rows are their 6000 mm.
inline double ScenarioSpeed(int32_t from, int32_t to, int32_t millis)
{
    const double rows = (to - from) * 1920.0 / 25000.0;
    return rows * 6000.0 / 480.0 / millis * 3.6;
}
