// CSpeedDetectorData: the speed detector's record (type 1): the base, CalculateMetrics, Distance,
// Length and two loops. The wire carries loop 2 before loop 1.
// Version 3 (71 bytes): 30 CalculateMetrics, 31 Distance, 35 Length, 39 loop 2, 55 loop 1.
// Versions 0-2 (128 bytes): 87 CalculateMetrics, 88 Distance, 92 Length, 96 loop 2, 112 loop 1.
#pragma once

#include "CLogicalDetectorData.h"
#include "CLoopData.h"

// Speed record with two loops, both of which need a region before it counts as complete. The
// offsets are public and come in two sets, one for version 3 and one for the older versions.
// CopyFrom replaces the loops' regions instead of copying them, so loop areas have to be set again
// afterwards.
class CSpeedDetectorData : public CLogicalDetectorData {
public:
    // The 30-byte base plus 41 bytes: flag 1, two integers 8, two loops 32.
    static constexpr size_t kWireSizeV3 = 71;
    // The same 41 bytes after an 87-byte base: 87 + 41 = 128.
    static constexpr size_t kWireSizeLegacy = 128;
    static constexpr size_t kOffsetCalculateMetricsV3 = 30;
    static constexpr size_t kOffsetDistanceV3 = 31;
    static constexpr size_t kOffsetLengthV3 = 35;
    // Loop 2 fills bytes 39 to 54 and loop 1 bytes 55 to 70. Putting them in numeric order would
    // silently swap the two areas.
    static constexpr size_t kOffsetSecondLoopV3 = 39;
    static constexpr size_t kOffsetFirstLoopV3 = 55;
    // Each older offset is its version 3 counterpart plus 57, for example 30 + 57 = 87 here and 55
    // + 57 = 112 for loop 1.
    static constexpr size_t kOffsetCalculateMetricsLegacy = 87;
    static constexpr size_t kOffsetDistanceLegacy = 88;
    static constexpr size_t kOffsetLengthLegacy = 92;
    static constexpr size_t kOffsetSecondLoopLegacy = 96;
    static constexpr size_t kOffsetFirstLoopLegacy = 112;

    CSpeedDetectorData();
    ~CSpeedDetectorData() override;

    // Complete when both loops have regions.
    bool IsComplete() const override;
    bool FromWire(const uint8_t* record, size_t size, int32_t unitId) override;
    size_t ToWire(uint8_t* record, size_t size) const override;
    size_t GetWireSize(int version) const override;

    // The base fields and CalculateMetrics, Distance, Length; both loops get new empty regions.
    void CopyFrom(const CSpeedDetectorData& source);
    using CLogicalDetectorData::CopyFrom;

    bool GetCalculateMetrics() const { return m_calculateMetrics; }
    void SetCalculateMetrics(bool value) { m_calculateMetrics = value; }
    int32_t GetDistance() const { return m_distance; }
    void SetDistance(int32_t value) { m_distance = value; }
    int32_t GetLength() const { return m_length; }
    void SetLength(int32_t value) { m_length = value; }
    // Refers to the loop inside this record, so changes through it take effect at once.
    CLoopData& GetFirstLoop() { return m_loop1; }
    const CLoopData& GetFirstLoop() const { return m_loop1; }
    CLoopData& GetSecondLoop() { return m_loop2; }
    const CLoopData& GetSecondLoop() const { return m_loop2; }

    bool operator==(const CSpeedDetectorData& other) const;
    bool operator!=(const CSpeedDetectorData& other) const { return !(*this == other); }

private:
    bool m_calculateMetrics;
    int32_t m_distance;
    int32_t m_length;
    CLoopData m_loop1;
    CLoopData m_loop2;
};

// Versions 1 and 2 share their converters, which leaves three forms and six directions. Version 0
// and version 1 or 2 records are both 128 bytes long, so the size cannot tell them apart and the
// caller must choose the function by version number.
bool SpeedWireV0ToV3(const uint8_t* source, size_t sourceSize, uint8_t* destination, size_t destinationSize);
bool SpeedWireV12ToV3(const uint8_t* source, size_t sourceSize, uint8_t* destination, size_t destinationSize);
bool SpeedWireV3ToV12(const uint8_t* source, size_t sourceSize, uint8_t* destination, size_t destinationSize);
bool SpeedWireV3ToV0(const uint8_t* source, size_t sourceSize, uint8_t* destination, size_t destinationSize);
bool SpeedWireV12ToV0(const uint8_t* source, size_t sourceSize, uint8_t* destination, size_t destinationSize);
bool SpeedWireV0ToV12(const uint8_t* source, size_t sourceSize, uint8_t* destination, size_t destinationSize);
