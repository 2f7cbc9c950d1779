// The unit's frame pipeline assembled from its pieces for the benchmarks: a scenario of a number
// of cars on screen, the camera over the committed assets, the engine configured with the loops
// of a detectors file, the optical traffic lights and the detectors; one call runs one frame the
// way the frame processor does. Time runs on a clock of its own, so the camera never waits.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "CCamera.h"
#include "CSimu.h"
#include "CUnit.h"
#include "DSP.h"
#include "ICameraHost.h"
#include "IEngineHost.h"
#include "platform/Clock.h"

class FramePipeline : public ICameraHost, public IEngineHost {
public:
    // cars on screen at once (1..20); detectors from the sample file when it exists, else a file
    // of one detector of each kind and one optical light written here.
    explicit FramePipeline(int32_t cars);
    ~FramePipeline() override;

    // False, with the reason in Error(), when a piece would not start.
    bool IsReady() const { return ready_; }
    const std::string& Error() const { return error_; }
    // Which detectors file the pipeline read.
    const std::string& DetectorsFile() const { return detectorsFile_; }

    // Capture, engine, lights, detectors; false when no frame came.
    bool RunFrame();
    // A frame captured and kept by the caller (released by the caller).
    CFrame* Capture() { return camera_->Capture(); }
    DSP& Engine() { return *engine_; }

    // ICameraHost
    const CSimu* GetSimu() const override { return &simu_; }
    int32_t GetProductType() const override;
    aString GetDataFolder() const override;
    int32_t GetFirstDetectorType() const override { return firstDetectorType_; }
    // IEngineHost
    CSimu* GetSimu() override { return &simu_; }
    SCameraBuffer* GetCameraBuffer(int32_t index) override { return camera_->GetBuffer(index); }
    int32_t GetBackgroundWidth() const override { return camera_->GetBackgroundWidth(); }
    int32_t GetBackgroundHeight() const override { return camera_->GetBackgroundHeight(); }
    int32_t GetCarWidth(int32_t kind) const override { return camera_->GetCarWidth(kind); }
    int32_t GetCarHeight(int32_t kind) const override { return camera_->GetCarHeight(kind); }
    int32_t GetCompressionQuality() const override { return unit_.GetCompressionQuality(); }

private:
    class Clock : public platform::ClockSource {
    public:
        int64_t NowMicroseconds() override { return now_; }
        uint32_t TickCount() override { return static_cast<uint32_t>(now_ / 1000); }
        void SleepMs(int32_t ms) override { now_ += static_cast<int64_t>(ms > 0 ? ms : 0) * 1000; }

    private:
        int64_t now_ = 1767225600LL * 1000000;
    };

    bool Start(int32_t cars);
    bool Fail(const std::string& error);

    Clock clock_;
    std::string folder_;
    std::string detectorsFile_;
    CSimu simu_;
    CUnit unit_;
    int32_t firstDetectorType_;
    std::unique_ptr<CCamera> camera_;
    std::unique_ptr<DSP> engine_;
    bool ready_;
    std::string error_;
};
