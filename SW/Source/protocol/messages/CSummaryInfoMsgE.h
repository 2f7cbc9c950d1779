// CSummaryInfoMsgE: the summary event (type 2, 216 bytes): one detector's summary of a period with
// six lists of seven numbers (-1 past a list's end).
#pragma once
#include <cstdint>

#include "CMsg.h"
#include "CSummaryData.h"

class CSummaryInfoMsgE : public CMsg {
public:
    static constexpr uint16_t kType = MT_SUMMARY_INFORMATION;
    static constexpr int32_t kRecordOffset = 17;
    static constexpr int32_t kListPlaces = 7;
    // Frame offsets of the six lists.
    static constexpr int32_t kSpeedsDistribution = 46;
    static constexpr int32_t kSpeedsUpperLimit = 74;
    static constexpr int32_t kLengthsDistribution = 102;
    static constexpr int32_t kLengthsUpperLimit = 130;
    static constexpr int32_t kOccupationsDistribution = 158;
    static constexpr int32_t kOccupationsUpperLimit = 186;

    // Built for sending: a new message id, version current[2].
    CSummaryInfoMsgE(const CSummaryData& summary, uint32_t unitId);
    // From a received datagram.
    CSummaryInfoMsgE(const uint8_t* bytes, int32_t length);

    int32_t GetBegin() const { return GetI32(17); }
    int32_t GetEnd() const { return GetI32(21); }
    int32_t GetDetectorId() const { return GetI32(25); }
    uint8_t GetDetectorType() const { return GetU8(29); }
    int32_t GetVolume() const { return GetI32(30); }
    int32_t GetAvgSpeed() const { return GetI32(34); }
    int32_t GetAvgLength() const { return GetI32(38); }
    int32_t GetAvgHeadway() const { return GetI32(42); }
    // Entry i (0..6) of the list at a frame offset above; 0 for i outside the list.
    int32_t GetListEntry(int32_t listOffset, int32_t i) const;

    // Fills the summary from the message (the unit id from the header); false when it is too short.
    bool ReadSummary(CSummaryData& summary) const;

    void Dump() const override;

private:
    void DumpList(const char* label, int32_t listOffset) const;
};
