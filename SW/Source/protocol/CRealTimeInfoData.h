// CRealTimeInfoData: one detector's real-time information as the wire carries it.
// Wire record (27 bytes, at frame offset 17 of the real-time event and response): 0 DetectorId (4),
// 4 DetectorType (1), 5 time stamp seconds (4), 9 microseconds (4), 13 Speed (4), 17 Length (4),
// 21 WrongWay (1), 22 Occupation (4), 26 IsOccupied (1).
#pragma once

#include <cstddef>
#include <cstdint>

class CRealTimeInfoMsgE;

class CRealTimeInfoData {
public:
    static constexpr size_t kWireSize = 27;
    static constexpr size_t kOffsetDetectorId = 0;
    static constexpr size_t kOffsetDetectorType = 4;
    static constexpr size_t kOffsetTimestamp = 5;
    static constexpr size_t kOffsetTimestampUSec = 9;
    static constexpr size_t kOffsetSpeed = 13;
    static constexpr size_t kOffsetLength = 17;
    static constexpr size_t kOffsetWrongWay = 21;
    static constexpr size_t kOffsetOccupation = 22;
    static constexpr size_t kOffsetIsOccupied = 26;

    CRealTimeInfoData();
    virtual ~CRealTimeInfoData();

    // Prints the framing lines to standard output (no fields).
    virtual void Dump() const;

    // Fills the record from a received real-time event: the unit id (bytes 1-4) and the nine fields;
    // the flags are true when their byte is not 0. False, nothing changed, for a datagram too short.
    bool Load(const CRealTimeInfoMsgE& event);
    // Stores the ten values unchanged.
    void Set(int32_t unitId, int32_t detectorId, int32_t detectorType, uint32_t timestamp, uint32_t timestampUSec,
             bool wrongWay, int32_t speed, int32_t length, int32_t occupation, bool isOccupied);

    // Reads the record; the two flags are true when their byte is not 0. False, nothing changed, for
    // a short buffer.
    bool FromWire(const uint8_t* record, size_t size, int32_t unitId);
    // Writes the record (flags as 1 or 0); returns 27, or 0 when the buffer is too small.
    size_t ToWire(uint8_t* record, size_t size) const;

    int32_t GetUnitId() const { return m_unitId; }
    void SetUnitId(int32_t value) { m_unitId = value; }
    int32_t GetDetectorId() const { return m_detectorId; }
    void SetDetectorId(int32_t value) { m_detectorId = value; }
    int32_t GetDetectorType() const { return m_detectorType; }
    void SetDetectorType(int32_t value) { m_detectorType = value; }
    uint32_t GetTimestamp() const { return m_timestamp; }
    void SetTimestamp(uint32_t seconds) { m_timestamp = seconds; }
    uint32_t GetTimestampUSec() const { return m_timestampUSec; }
    void SetTimestampUSec(uint32_t microseconds) { m_timestampUSec = microseconds; }
    bool GetWrongWay() const { return m_wrongWay; }
    void SetWrongWay(bool value) { m_wrongWay = value; }
    int32_t GetSpeed() const { return m_speed; }
    void SetSpeed(int32_t value) { m_speed = value; }
    int32_t GetLength() const { return m_length; }
    void SetLength(int32_t value) { m_length = value; }
    int32_t GetOccupation() const { return m_occupation; }
    void SetOccupation(int32_t value) { m_occupation = value; }
    bool GetIsOccupied() const { return m_isOccupied; }
    void SetIsOccupied(bool value) { m_isOccupied = value; }

    bool operator==(const CRealTimeInfoData& other) const;
    bool operator!=(const CRealTimeInfoData& other) const { return !(*this == other); }

private:
    int32_t m_unitId;
    int32_t m_detectorId;
    int32_t m_detectorType;
    uint32_t m_timestamp;
    uint32_t m_timestampUSec;
    bool m_wrongWay;
    int32_t m_speed;
    int32_t m_length;
    int32_t m_occupation;
    bool m_isOccupied;
};
