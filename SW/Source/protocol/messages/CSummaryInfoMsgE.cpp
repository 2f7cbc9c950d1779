/*
 * Carries one detector summary as a wire record at offset 17. For sending, CSummaryData writes
 * itself straight into the frame; on receipt the getters read single fields in place, or
 * ReadSummary decodes the whole record. The getters' offsets and the record's own layout must
 * therefore stay in step.
 */
#include "CSummaryInfoMsgE.h"

#include <cstdio>

#include "MsgFields.h"
#include "aGuard.h"

IMPLEMENT_MSG_CREATOR(CSummaryInfoMsgE)

CSummaryInfoMsgE::CSummaryInfoMsgE(const CSummaryData& summary, uint32_t unitId)
    : CMsg(kType, MsgLengthFor(kType, GetMsgCurrentVersion(kType)))
{
    // The record is written only if the frame has room for all of it; the header is written either
    // way.
    A_GUARD_BEGIN
    if (uint8_t* place = MutableBytes(kRecordOffset, CSummaryData::kWireSize))
        summary.ToWire(place, CSummaryData::kWireSize);
    WriteHeader(unitId, kType, static_cast<uint16_t>(GetMsgCurrentVersion(kType)), NextMsgId());
    A_GUARD_END
}

CSummaryInfoMsgE::CSummaryInfoMsgE(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}

int32_t CSummaryInfoMsgE::GetListEntry(int32_t listOffset, int32_t i) const
{
    // The index is checked but the list offset is not, so callers pass one of the six list
    // constants. Entry 6 of the last list is at 186 + 24 = 210.
    if (i < 0 || i >= kListPlaces) return 0;
    return GetI32(listOffset + 4 * i);
}

bool CSummaryInfoMsgE::ReadSummary(CSummaryData& summary) const
{
    const uint8_t* place = GetBytes(kRecordOffset, CSummaryData::kWireSize);
    // A missing record ends the test first, leaving the summary untouched.
    return place && summary.FromWire(place, CSummaryData::kWireSize, static_cast<int32_t>(GetUnitId()));
}

void CSummaryInfoMsgE::DumpList(const char* label, int32_t listOffset) const
{
    std::printf("%s", label);
    for (int32_t i = 0; i < kListPlaces; ++i) {
        const int32_t value = GetListEntry(listOffset, i);
        if (value == 0) break;
        std::printf(i ? ",%d" : "%d", static_cast<int>(value));
    }
    std::printf("\n");
}

void CSummaryInfoMsgE::Dump() const
{
    DumpBegin("CSummaryInfoMsgE");
    std::printf("UnitId   = %u\n", static_cast<unsigned>(GetUnitId()));
    std::printf("DetectorId            = %d\n", static_cast<int>(GetDetectorId()));
    std::printf("DetectorType          = %c\n", static_cast<char>(GetDetectorType()));
    std::printf("Begin                 = %d\n", static_cast<int>(GetBegin()));
    std::printf("End                   = %d\n", static_cast<int>(GetEnd()));
    std::printf("Volume                = %d\n", static_cast<int>(GetVolume()));
    std::printf("AvgSpeed              = %d\n", static_cast<int>(GetAvgSpeed()));
    std::printf("AvgLength             = %d\n", static_cast<int>(GetAvgLength()));
    std::printf("AvgHeadway            = %d\n", static_cast<int>(GetAvgHeadway()));
    // Prints the three distributions and then the three limits, while the frame alternates them.
    DumpList("SpeedsDistribution    = ", kSpeedsDistribution);
    DumpList("LengthsDistribution      = ", kLengthsDistribution);
    DumpList("OccupationsDistribution      = ", kOccupationsDistribution);
    DumpList("SpeedsUpperLimit      = ", kSpeedsUpperLimit);
    DumpList("LengthsUpperLimit      = ", kLengthsUpperLimit);
    DumpList("OccupationsUpperLimit      = ", kOccupationsUpperLimit);
    DumpEnd("CSummaryInfoMsgE");
}
