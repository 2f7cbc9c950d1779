// CRedLightDetector: a detector of type 4 ("RED_LIGHT"): watches a stop line with the path machine
// and a bound traffic light. While the light is red it keeps three pictures of each vehicle that
// crosses its loops (reaching L1, leaving L1, leaving L2) within the process-wide frame budget, and
// at the end of the passage decides whether the vehicle ran the red light; a violation goes to the
// unit's incidence task. At most 3 run in one unit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "CPathDetector.h"
#include "CRedLightDetectorData.h"

class CDetectorRedLightEvent;
class CTrafficLight;

class CRedLightDetector : public CPathDetector {
public:
    static constexpr int32_t kMaxRunning = 3;
    static constexpr int32_t kPicturesPerIncidence = 3;

    CRedLightDetector();

    // Binds the detector to the light (borrowed, outlives the detector) and appends it to the
    // light's bound detectors; called before Initialize.
    static void SetTrafficLight(CTrafficLight* light, CRedLightDetector* detector);
    // record: the version-3 wire record of a red-light detector (100 bytes). A runtime detector
    // (not a configuration copy) beyond the third is refused before anything is set.
    bool Initialize(IDetectorHost* host, const uint8_t* record, size_t size, const char* reserved1,
                    bool configurationCopy);
    // The bound light changed colour; takes the detector lock.
    virtual void OnTrafficLightChange(CTrafficLight* light);

    void InitializeSummary(CSummary* summary) override;
    CRealTimeInfo* CreateRTInfo(CDetectorEvent* event, int64_t time) override;
    int32_t GetDistance() const override { return data_.GetDistance(); }
    void HandleSpecificFrameInfo(const CFrame& frame) override;
    void HandleWaitingCar(const CFrame& frame, int32_t input) override;
    void HandleL1(const CFrame& frame, int32_t input) override;
    void HandleL1L2(const CFrame& frame, int32_t input) override;
    void HandleL2(const CFrame& frame, int32_t input) override;
    void HandleOverlappedCar(const CFrame& frame, int32_t input) override;
    void HandleWaitingEmptyRoad(const CFrame& frame, int32_t input) override;
    // The red-light detector never enters the reverse states.
    void HandleL2Reverse(const CFrame&, int32_t) override {}
    void HandleL2L1Reverse(const CFrame&, int32_t) override {}
    void HandleL1Reverse(const CFrame&, int32_t) override {}
    void HandleOverlappedCarReverse(const CFrame&, int32_t) override {}
    void HandleWaitingEmptyRoadReverse(const CFrame&, int32_t) override {}
    void HandleIncDecision(CDetectorPathEvent* event) override;
    void ReserveFrame(int32_t imageIndex, const CFrame& frame, bool overlapped, bool replace) override;
    virtual int32_t GetTrafficLightId() const { return data_.GetTrafficLightId(); }
    bool RequiresMetrics(int32_t kind) const override;

    const CRedLightDetectorData& GetData() const { return data_; }
    CTrafficLight* GetTrafficLight() const { return light_; }
    // Index among the running red-light detectors, -1 for a configuration copy or before start.
    int32_t GetIndex() const { return index_; }

    // Process-wide: running red-light detectors and the picture count of each one's incidence.
    static int32_t GetRunningCount();
    static int32_t GetPictureCount(int32_t index);
    // Forgets the running detectors (tests; the unit never does).
    static void ResetRunning();

protected:
    ~CRedLightDetector() override;
    CDetectorPathEvent* NewEvent(const CFrame& frame) override;
    bool CompleteCurrent(int64_t /*time*/) override { return true; }

private:
    void Run(int32_t state, const CFrame& frame, int32_t input);
    // The light changed: the events learn the new colour; at red their pictures go.
    void ApplyLightChange();
    // Frames the detectors ahead of this one may still reserve.
    int32_t FramesAhead() const;
    bool ReadInput(int32_t index) const;
    bool IsLightRed() const;

    CRedLightDetectorData data_;
    CTrafficLight* light_;
    int32_t index_;
};
