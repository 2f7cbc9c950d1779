// CSummaryData: one detector's periodic summary as the wire carries it.
// Wire record (197 bytes, frame offsets 17 to 213 of the summary event): 0 Begin, 4 End,
// 8 DetectorId, 12 DetectorType (1), 13 Volume, 17 AvgSpeed, 21 AvgLength, 25 AvgHeadway, then six
// lists of 7 numbers: 29 SpeedsDistribution, 57 SpeedsUpperLimit, 85 LengthsDistribution,
// 113 LengthsUpperLimit, 141 OccupationsDistribution, 169 OccupationsUpperLimit. A list is written as
// its first 7 values; places past a shorter list hold -1.
#pragma once

#include <cstddef>
#include <cstdint>

#include "aList.h"

class CSummaryInfoMsgE;

class CSummaryData {
public:
    static constexpr size_t kWireSize = 197;
    static constexpr int32_t kListPlaces = 7;
    static constexpr size_t kOffsetBegin = 0;
    static constexpr size_t kOffsetEnd = 4;
    static constexpr size_t kOffsetDetectorId = 8;
    static constexpr size_t kOffsetDetectorType = 12;
    static constexpr size_t kOffsetVolume = 13;
    static constexpr size_t kOffsetAvgSpeed = 17;
    static constexpr size_t kOffsetAvgLength = 21;
    static constexpr size_t kOffsetAvgHeadway = 25;
    static constexpr size_t kOffsetSpeedsDistribution = 29;
    static constexpr size_t kOffsetSpeedsUpperLimit = 57;
    static constexpr size_t kOffsetLengthsDistribution = 85;
    static constexpr size_t kOffsetLengthsUpperLimit = 113;
    static constexpr size_t kOffsetOccupationsDistribution = 141;
    static constexpr size_t kOffsetOccupationsUpperLimit = 169;

    // Volume 0, AvgSpeed -1, AvgLength -1, AvgHeadway 0, empty lists.
    CSummaryData();
    virtual ~CSummaryData();

    // Prints the fields and lists to standard output.
    virtual void Dump() const;

    // Writes the record; returns 197, or 0 when the buffer is too small.
    size_t ToWire(uint8_t* record, size_t size) const;
    // Reads the record: the numbers, then for speeds, lengths and occupations the upper limits and
    // the distribution, each list ending at its first negative value or after 7. A pair is kept only
    // when both lists are empty or the distribution has at least two entries and one more than the
    // limits; otherwise both are emptied with a Warning line. False, nothing changed, for a short buffer.
    bool FromWire(const uint8_t* record, size_t size, int32_t unitId);

    // Fills the summary from a received summary event (FromWire with the unit id of bytes 1-4). False,
    // nothing changed, for a datagram too short.
    bool Load(const CSummaryInfoMsgE& event);

    int32_t GetUnitId() const { return m_unitId; }
    void SetUnitId(int32_t value) { m_unitId = value; }
    int32_t GetDetectorId() const { return m_detectorId; }
    void SetDetectorId(int32_t value) { m_detectorId = value; }
    int32_t GetDetectorType() const { return m_detectorType; }
    void SetDetectorType(int32_t value) { m_detectorType = value; }
    int32_t GetBegin() const { return m_begin; }
    void SetBegin(int32_t value) { m_begin = value; }
    int32_t GetEnd() const { return m_end; }
    void SetEnd(int32_t value) { m_end = value; }
    int32_t GetVolume() const { return m_volume; }
    void SetVolume(int32_t value) { m_volume = value; }
    int32_t GetAvgSpeed() const { return m_avgSpeed; }
    void SetAvgSpeed(int32_t value) { m_avgSpeed = value; }
    int32_t GetAvgLength() const { return m_avgLength; }
    void SetAvgLength(int32_t value) { m_avgLength = value; }
    int32_t GetAvgHeadway() const { return m_avgHeadway; }
    void SetAvgHeadway(int32_t value) { m_avgHeadway = value; }

    aList<int32_t>& GetSpeedsDistribution() { return m_speedsDistribution; }
    aList<int32_t>& GetSpeedsUpperLimit() { return m_speedsUpperLimit; }
    aList<int32_t>& GetLengthsDistribution() { return m_lengthsDistribution; }
    aList<int32_t>& GetLengthsUpperLimit() { return m_lengthsUpperLimit; }
    aList<int32_t>& GetOccupationsDistribution() { return m_occupationsDistribution; }
    aList<int32_t>& GetOccupationsUpperLimit() { return m_occupationsUpperLimit; }
    const aList<int32_t>& GetSpeedsDistribution() const { return m_speedsDistribution; }
    const aList<int32_t>& GetSpeedsUpperLimit() const { return m_speedsUpperLimit; }
    const aList<int32_t>& GetLengthsDistribution() const { return m_lengthsDistribution; }
    const aList<int32_t>& GetLengthsUpperLimit() const { return m_lengthsUpperLimit; }
    const aList<int32_t>& GetOccupationsDistribution() const { return m_occupationsDistribution; }
    const aList<int32_t>& GetOccupationsUpperLimit() const { return m_occupationsUpperLimit; }

    bool operator==(const CSummaryData& other) const;
    bool operator!=(const CSummaryData& other) const { return !(*this == other); }

private:
    int32_t m_unitId;
    int32_t m_detectorId;
    int32_t m_detectorType;
    int32_t m_begin;
    int32_t m_end;
    int32_t m_volume;
    int32_t m_avgSpeed;
    int32_t m_avgLength;
    int32_t m_avgHeadway;
    aList<int32_t> m_speedsDistribution;
    aList<int32_t> m_speedsUpperLimit;
    aList<int32_t> m_lengthsDistribution;
    aList<int32_t> m_lengthsUpperLimit;
    aList<int32_t> m_occupationsDistribution;
    aList<int32_t> m_occupationsUpperLimit;
};
