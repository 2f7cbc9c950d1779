// CSpeedDetector: a detector of type 1 ("SPEED"): follows every vehicle over its two loops and,
// when a passage ends, reports it as real-time information with the vehicle's speed and length;
// its running summary counts the passages. It raises no incidences.
#pragma once

#include <cstddef>
#include <cstdint>

#include "CPathDetector.h"
#include "CSpeedDetectorData.h"

class CSpeedDetector : public CPathDetector {
public:
    // A wrong-way passage this soon after a right-way one is taken for the same vehicle.
    static constexpr int32_t kMinPrevCarDiffDirTimeMs = 1000;

    CSpeedDetector();

    // record: the version-3 wire record of a speed detector (71 bytes); reserved1: the perspective
    // values. False, with a log line, for a record that is not one or bad perspective values.
    bool Initialize(IDetectorHost* host, const uint8_t* record, size_t size, const char* reserved1);
    // Ends the current passage at time (µs): reports it and deletes it; false when a wrong-way
    // passage was dropped instead.
    bool CompleteEvent(int64_t time);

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
    void HandleL2Reverse(const CFrame& frame, int32_t input) override;
    void HandleL2L1Reverse(const CFrame& frame, int32_t input) override;
    void HandleL1Reverse(const CFrame& frame, int32_t input) override;
    void HandleOverlappedCarReverse(const CFrame& frame, int32_t input) override;
    void HandleWaitingEmptyRoadReverse(const CFrame& frame, int32_t input) override;
    void HandleIncDecision(CDetectorPathEvent* event) override;
    void ReserveFrame(int32_t imageIndex, const CFrame& frame, bool overlapped, bool replace) override;
    bool RequiresMetrics(int32_t kind) const override;

    const CSpeedDetectorData& GetData() const { return data_; }

protected:
    ~CSpeedDetector() override;
    CDetectorPathEvent* NewEvent(const CFrame& frame) override;
    bool CompleteCurrent(int64_t time) override { return CompleteEvent(time); }

private:
    void Run(int32_t state, const CFrame& frame, int32_t input);

    CSpeedDetectorData data_;
};
