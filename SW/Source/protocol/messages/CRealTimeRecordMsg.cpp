/*
 * Writes, reads and prints one real-time record for the classes derived from it, which supply the
 * message type and id when building and the labels when dumping. The record has no unit id of its
 * own, so ReadRecord hands over the one from the header.
 */
#include "CRealTimeRecordMsg.h"

#include <cstdio>

#include "MsgFields.h"
#include "aGuard.h"

CRealTimeRecordMsg::CRealTimeRecordMsg(uint16_t type, uint32_t unitId, uint32_t msgId, const CRealTimeInfoData& record)
    : CMsg(type, MsgLengthFor(type, GetMsgCurrentVersion(type)))
{
    A_GUARD_BEGIN
    if (uint8_t* place = MutableBytes(kRecordOffset, CRealTimeInfoData::kWireSize))
        record.ToWire(place, CRealTimeInfoData::kWireSize);
    WriteHeader(unitId, type, static_cast<uint16_t>(GetMsgCurrentVersion(type)), msgId);
    A_GUARD_END
}

bool CRealTimeRecordMsg::ReadRecord(CRealTimeInfoData& record) const
{
    const uint8_t* place = GetBytes(kRecordOffset, CRealTimeInfoData::kWireSize);
    // A null place, when the frame does not hold the whole record, gives false before FromWire is
    // called.
    return place && record.FromWire(place, CRealTimeInfoData::kWireSize, static_cast<int32_t>(GetUnitId()));
}

void CRealTimeRecordMsg::DumpFields(const char* className, const SDumpLabels& labels, bool typeBeforeTimestamp) const
{
    DumpBegin(className);
    std::printf("UnitId   = %u\n", static_cast<unsigned>(GetUnitId()));
    std::printf("%s%d\n", labels.detectorId, static_cast<int>(GetDetectorId()));
    // The type is printed once in either case: here, or after both timestamps when the argument is
    // false.
    if (typeBeforeTimestamp) std::printf("%s%c\n", labels.detectorType, static_cast<char>(GetDetectorType()));
    std::printf("%s%u\n", labels.timestamp, static_cast<unsigned>(GetTimestamp()));
    std::printf("%s%u\n", labels.timestampUSec, static_cast<unsigned>(GetTimestampUSec()));
    if (!typeBeforeTimestamp) std::printf("%s%c\n", labels.detectorType, static_cast<char>(GetDetectorType()));
    // The raw byte is printed as a character instead of going through GetWrongWay; offset 43 below
    // is treated the same way.
    std::printf("%s%c\n", labels.wrongWay, static_cast<char>(GetU8(38)));
    std::printf("%s%d\n", labels.speed, static_cast<int>(GetSpeed()));
    std::printf("%s%d\n", labels.length, static_cast<int>(GetVehicleLength()));
    std::printf("%s%d\n", labels.occupation, static_cast<int>(GetOccupation()));
    std::printf("%s%c\n", labels.isOccupied, static_cast<char>(GetU8(43)));
    DumpEnd(className);
}
