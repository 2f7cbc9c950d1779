// CStoppedCarDetector: a detector of type 5 ("STOPPED_CAR"): watches a stretch of road (a box
// junction) with two overlapping loops and a traffic light. A vehicle that stands on both loops
// while the light is red for longer than MaxStopTime is a violation: a picture when the stop on red
// begins, two more once MaxStopTime is exceeded (the third refreshed while it keeps standing), the
// total stopped time fixed when it moves on, and the incidence handed to the unit's incidence task
// when it has left. No real-time information, no summaries; at most 3 run in one unit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "CLogicalDetector.h"
#include "CLoop.h"
#include "CStoppedCarDetectorData.h"

class CDetectorStoppedCarEvent;
class CFrame;
class CRegion;
class CTrafficLight;

class CStoppedCarDetector : public CLogicalDetector {
public:
    enum State : int32_t {
        ST_SC_WAITING_CAR = 0,
        ST_SC_L1 = 1,
        ST_SC_L1_L2 = 2,
        ST_SC_STOPPED = 3,
        ST_SC_STOPPED_RED = 4,
        ST_SC_STOP_EXCEEDED = 5,
        ST_SC_LEAVING = 6,
        ST_SC_LEAVING_L2 = 7,
        ST_SC_WAITING_EMPTY_ROAD = 8,
    };
    static constexpr int32_t kStateCount = 9;
    static constexpr int32_t kMaxRunning = 3;

    CStoppedCarDetector();

    static const char* GetStateName(int32_t state);

    // The light (borrowed, outlives the detector), set by the unit before initialisation; none
    // for a detector without one.
    void SetTrafficLight(CTrafficLight* light) { light_ = light; }
    // record: the version-3 wire record of a stopped-car detector (67 bytes). A runtime detector
    // (not a configuration copy) beyond the third is refused before anything is set.
    bool Initialize(IDetectorHost* host, const uint8_t* record, size_t size, bool configurationCopy);

    void InitializeSummary(CSummary* summary) override;
    void HandleFrame(const CFrame& frame) override;
    CRealTimeInfo* CreateRTInfo(CDetectorEvent* event, int64_t time) override;
    // The engine loops are L1 then L2 (the combined loop is not one).
    void GetEngineLoops(aList<CLoop*>& loops) const override;
    virtual void HandleSpecificFrameInfo(const CFrame& frame);

    void CalculateLoopsRegion(const CRegion& region);
    // Deletes the event; the state becomes ST_SC_WAITING_EMPTY_ROAD, or ST_SC_WAITING_CAR for DT_NONE.
    void ResetTracking(const CFrame& frame, int32_t input);
    void CreateEvent(const CFrame& frame);
    // Appends (i = count) or replaces (i < count) picture i of the event's incidence.
    bool TakeImage(bool replace, int32_t index, const CFrame& frame);
    bool HandleIncDecision();

    int32_t GetState() const { return state_; }
    const CStoppedCarDetectorData& GetData() const { return data_; }
    CDetectorStoppedCarEvent* GetEvent() const;
    CLoop& GetL1() { return l1_; }
    CLoop& GetL2() { return l2_; }
    CLoop& GetCombinedLoop() { return combined_; }

    static int32_t GetRunningCount();
    // Forgets the running detectors (tests; the unit never does).
    static void ResetRunning();

protected:
    ~CStoppedCarDetector() override;

private:
    // The loop over the whole region: no samples, only the occupied flag of either loop.
    class CCombinedLoop : public CLoop {
    public:
        void SetOccupied(bool occupied) { occupied_ = occupied; }
    };
    // The state's handler with this frame's input.
    void Dispatch(const CFrame& frame, int32_t input);
    void HandleWaitingCar(const CFrame& frame, int32_t input);
    void HandleL1(const CFrame& frame, int32_t input);
    void HandleL1L2(const CFrame& frame, int32_t input);
    void HandleStopped(const CFrame& frame, int32_t input);
    void HandleStoppedRed(const CFrame& frame, int32_t input);
    void HandleStopExceeded(const CFrame& frame, int32_t input);
    void HandleLeaving(const CFrame& frame, int32_t input);
    void HandleLeavingL2(const CFrame& frame, int32_t input);
    void HandleWaitingEmptyRoad(const CFrame& frame, int32_t input);
    void CheckEvent() const;

    bool IsRed() const;
    bool IsStanding() const { return l2_.GetStationary() != 0; }
    bool IsStill() const { return l2_.GetStationary() == 1; }
    bool ReadInput(int32_t index) const;

    CStoppedCarDetectorData data_;
    CLoop l1_;
    CLoop l2_;
    CCombinedLoop combined_;
    CTrafficLight* light_;
    int32_t state_;
    bool initialized_;
};
