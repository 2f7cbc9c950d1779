// CStoppedCarDetectorData: the stopped-car detector's record (type 5).
// Version 3 (67 bytes): 30 MaxStopTime, 34 loop, 50 TrafficLightId, 54 RedInput, 58 IsVideoEnabled,
//   59 PreVideoTimeMs, 63 PostVideoTimeMs.
// Versions 0-2 (124 bytes): 87 MaxStopTime, 91 loop, 107 TrafficLightId, 111 RedInput,
//   115 IsVideoEnabled, 116 PreVideoTimeMs, 120 PostVideoTimeMs.
#pragma once

#include "CLogicalDetectorData.h"
#include "CLoopData.h"

// Record of a detector with a single loop, a stop time, a traffic light link and video settings.
// It counts as complete with or without a loop region, so IsComplete says nothing about whether an
// area was set. CopyFrom keeps the target's own loop, and callers that want the source's area must
// transfer it through GetLoop.
class CStoppedCarDetectorData : public CLogicalDetectorData {
public:
    // The 30-byte base plus 37 bytes: stop time 4, loop 16, two integers 8, flag 1, two times 8.
    static constexpr size_t kWireSizeV3 = 67;
    // The same 37 bytes behind an 87-byte base, so each field lies 57 bytes later: MaxStopTime
    // moves from 30 to 87.
    static constexpr size_t kWireSizeLegacy = 124;

    CStoppedCarDetectorData();
    ~CStoppedCarDetectorData() override;

    // Always complete.
    bool IsComplete() const override;
    bool FromWire(const uint8_t* record, size_t size, int32_t unitId) override;
    size_t ToWire(uint8_t* record, size_t size) const override;
    size_t GetWireSize(int version) const override;

    // The base fields and the six scalar fields; the loop keeps what it had.
    void CopyFrom(const CStoppedCarDetectorData& source);
    using CLogicalDetectorData::CopyFrom;

    int32_t GetMaxStopTime() const { return m_maxStopTime; }
    void SetMaxStopTime(int32_t value) { m_maxStopTime = value; }
    // -1 when not used.
    int32_t GetTrafficLightId() const { return m_trafficLightId; }
    void SetTrafficLightId(int32_t value) { m_trafficLightId = value; }
    int32_t GetRedInput() const { return m_redInput; }
    void SetRedInput(int32_t value) { m_redInput = value; }
    bool GetIsVideoEnabled() const { return m_isVideoEnabled; }
    void SetIsVideoEnabled(bool value) { m_isVideoEnabled = value; }
    int32_t GetPreVideoTimeMs() const { return m_preVideoTimeMs; }
    void SetPreVideoTimeMs(int32_t value) { m_preVideoTimeMs = value; }
    int32_t GetPostVideoTimeMs() const { return m_postVideoTimeMs; }
    void SetPostVideoTimeMs(int32_t value) { m_postVideoTimeMs = value; }
    // A reference to the member, valid as long as this record lives.
    CLoopData& GetLoop() { return m_loop; }
    const CLoopData& GetLoop() const { return m_loop; }

    bool operator==(const CStoppedCarDetectorData& other) const;
    // Follows ==, which includes the loop, so two records with equal scalars can still differ.
    bool operator!=(const CStoppedCarDetectorData& other) const { return !(*this == other); }

private:
    int32_t m_maxStopTime;
    int32_t m_trafficLightId;
    int32_t m_redInput;
    bool m_isVideoEnabled;
    int32_t m_preVideoTimeMs;
    int32_t m_postVideoTimeMs;
    CLoopData m_loop;
};

// Three wire forms, 0, 1 or 2, and 3, give six directions. The forms before version 3 are equally
// long at 124 bytes, so the version must be known from elsewhere to choose the right function.
bool StoppedCarWireV0ToV3(const uint8_t* source, size_t sourceSize, uint8_t* destination, size_t destinationSize);
bool StoppedCarWireV12ToV3(const uint8_t* source, size_t sourceSize, uint8_t* destination, size_t destinationSize);
bool StoppedCarWireV3ToV12(const uint8_t* source, size_t sourceSize, uint8_t* destination, size_t destinationSize);
// The destination needs 124 bytes here although the source has 67, because the older base is
// longer.
bool StoppedCarWireV3ToV0(const uint8_t* source, size_t sourceSize, uint8_t* destination, size_t destinationSize);
bool StoppedCarWireV12ToV0(const uint8_t* source, size_t sourceSize, uint8_t* destination, size_t destinationSize);
bool StoppedCarWireV0ToV12(const uint8_t* source, size_t sourceSize, uint8_t* destination, size_t destinationSize);
