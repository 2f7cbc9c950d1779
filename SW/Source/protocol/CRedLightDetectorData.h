// CRedLightDetectorData: the red-light detector's record (type 4). Four layouts:
// version 3 (100 bytes): 30 CalculateMetrics, 31 Distance, 35 Length, 39 DelayTime, 43 loop 1,
//   59 loop 2, 75 TrafficLightId, 79 RedInput, 83 AmberInput, 87 IsVideoEnabled, 88 PreVideoTimeMs,
//   92 PostVideoTimeMs, 96 LastPictureDelayTimeMs;
// version 0 (140 bytes): 87 CalculateMetrics, 88 Distance, 92 Length, 96 DelayTime, 100 loop 1,
//   116 loop 2, 132 TrafficLightId, 136 RedInput (regions at quarter scale);
// version 1 (153 bytes): as version 0 at full scale, then 140 AmberInput, 144 IsVideoEnabled,
//   145 PreVideoTimeMs, 149 PostVideoTimeMs;
// version 2 (157 bytes): as version 1, then 153 LastPictureDelayTimeMs.
#pragma once

#include "CLogicalDetectorData.h"
#include "CLoopData.h"

// In-memory form of a red-light record, with the same members whichever wire version the bytes
// came from. The free functions after the class turn one version's bytes into another's without
// needing an object. The loops stand apart from the scalar fields: CopyFrom leaves them alone, so
// a full copy also has to deal with them through GetFirstLoop and GetSecondLoop.
class CRedLightDetectorData : public CLogicalDetectorData {
public:
    // The 30-byte base plus 70 bytes for this kind: a flag (1), three integers (12), two 16-byte
    // loops (32), three integers (12), a flag (1) and three integers (12).
    static constexpr size_t kWireSizeV3 = 100;
    // The older base takes 87 bytes instead of 30. The kind's part is 53 bytes here, because the
    // record ends after RedInput: 87 + 53 = 140.
    static constexpr size_t kWireSizeV0 = 140;
    // Adds 13 bytes to version 0: AmberInput (4), the video flag (1) and two times (8).
    static constexpr size_t kWireSizeV1 = 153;
    // Carries the same 70 bytes of fields as version 3, each 57 bytes further on, so 100 + 57 =
    // 157.
    static constexpr size_t kWireSizeV2 = 157;

    CRedLightDetectorData();
    ~CRedLightDetectorData() override;

    // Always complete.
    bool IsComplete() const override;
    bool FromWire(const uint8_t* record, size_t size, int32_t unitId) override;
    size_t ToWire(uint8_t* record, size_t size) const override;
    // The four versions all differ in size, so a buffer has to be sized for the version it will
    // hold.
    size_t GetWireSize(int version) const override;

    // The base fields and the eleven scalar fields; the loops keep what they had.
    void CopyFrom(const CRedLightDetectorData& source);
    using CLogicalDetectorData::CopyFrom;

    bool GetCalculateMetrics() const { return m_calculateMetrics; }
    void SetCalculateMetrics(bool value) { m_calculateMetrics = value; }
    int32_t GetDistance() const { return m_distance; }
    void SetDistance(int32_t value) { m_distance = value; }
    int32_t GetLength() const { return m_length; }
    void SetLength(int32_t value) { m_length = value; }
    int32_t GetDelayTime() const { return m_delayTime; }
    void SetDelayTime(int32_t value) { m_delayTime = value; }
    // -1 when not used.
    int32_t GetTrafficLightId() const { return m_trafficLightId; }
    void SetTrafficLightId(int32_t value) { m_trafficLightId = value; }
    int32_t GetRedInput() const { return m_redInput; }
    void SetRedInput(int32_t value) { m_redInput = value; }
    int32_t GetAmberInput() const { return m_amberInput; }
    void SetAmberInput(int32_t value) { m_amberInput = value; }
    bool GetIsVideoEnabled() const { return m_isVideoEnabled; }
    void SetIsVideoEnabled(bool value) { m_isVideoEnabled = value; }
    int32_t GetPreVideoTimeMs() const { return m_preVideoTimeMs; }
    void SetPreVideoTimeMs(int32_t value) { m_preVideoTimeMs = value; }
    int32_t GetPostVideoTimeMs() const { return m_postVideoTimeMs; }
    void SetPostVideoTimeMs(int32_t value) { m_postVideoTimeMs = value; }
    int32_t GetLastPictureDelayTimeMs() const { return m_lastPictureDelayTimeMs; }
    void SetLastPictureDelayTimeMs(int32_t value) { m_lastPictureDelayTimeMs = value; }
    // Gives access to the member itself, so a change made through the reference changes this
    // record, and the reference must not outlive it.
    CLoopData& GetFirstLoop() { return m_loop1; }
    const CLoopData& GetFirstLoop() const { return m_loop1; }
    CLoopData& GetSecondLoop() { return m_loop2; }
    const CLoopData& GetSecondLoop() const { return m_loop2; }

    bool operator==(const CRedLightDetectorData& other) const;
    // Defined as the negation of ==, so a field added to the comparison counts for both operators.
    bool operator!=(const CRedLightDetectorData& other) const { return !(*this == other); }

private:
    bool m_calculateMetrics;
    int32_t m_distance;
    int32_t m_length;
    int32_t m_delayTime;
    int32_t m_trafficLightId;
    int32_t m_redInput;
    // Has no place in a version 0 record, nor have the video fields and the last-picture delay.
    int32_t m_amberInput;
    bool m_isVideoEnabled;
    int32_t m_preVideoTimeMs;
    int32_t m_postVideoTimeMs;
    // Present in versions 2 and 3 only.
    int32_t m_lastPictureDelayTimeMs;
    CLoopData m_loop1;
    CLoopData m_loop2;
};

// Four distinct layouts make twelve directed pairs, hence twelve converters. Version 0 has no
// bytes for AmberInput, the three video fields or LastPictureDelayTimeMs, so their version 3
// values cannot come from the source.
bool RedLightWireV0ToV3(const uint8_t* source, size_t sourceSize, uint8_t* destination, size_t destinationSize);
bool RedLightWireV1ToV3(const uint8_t* source, size_t sourceSize, uint8_t* destination, size_t destinationSize);
bool RedLightWireV2ToV3(const uint8_t* source, size_t sourceSize, uint8_t* destination, size_t destinationSize);
bool RedLightWireV3ToV2(const uint8_t* source, size_t sourceSize, uint8_t* destination, size_t destinationSize);
bool RedLightWireV3ToV1(const uint8_t* source, size_t sourceSize, uint8_t* destination, size_t destinationSize);
// Going down to version 0 loses those five fields and the two low bits of each region coordinate:
// 2559 is kept as 639, which stands for 2556 at full scale.
bool RedLightWireV3ToV0(const uint8_t* source, size_t sourceSize, uint8_t* destination, size_t destinationSize);
bool RedLightWireV2ToV1(const uint8_t* source, size_t sourceSize, uint8_t* destination, size_t destinationSize);
bool RedLightWireV2ToV0(const uint8_t* source, size_t sourceSize, uint8_t* destination, size_t destinationSize);
bool RedLightWireV1ToV0(const uint8_t* source, size_t sourceSize, uint8_t* destination, size_t destinationSize);
bool RedLightWireV0ToV1(const uint8_t* source, size_t sourceSize, uint8_t* destination, size_t destinationSize);
bool RedLightWireV0ToV2(const uint8_t* source, size_t sourceSize, uint8_t* destination, size_t destinationSize);
bool RedLightWireV1ToV2(const uint8_t* source, size_t sourceSize, uint8_t* destination, size_t destinationSize);
