/*
 * Writes, reads and converts a traffic light record at an offset the caller gives. The header's
 * version tells how the record is encoded, so each conversion changes both, record first.
 */
#include "CTrafficLightRecordMsg.h"

#include "MsgFields.h"
#include "aGuard.h"

namespace {

uint16_t VersionAtMostCurrent(uint16_t type, uint16_t version)
{
    const int32_t current = GetMsgCurrentVersion(type);
    return static_cast<uint16_t>(version < current ? version : current);
}

}  // namespace

CTrafficLightRecordMsg::CTrafficLightRecordMsg(uint16_t type, int32_t offset, uint32_t unitId, uint32_t queryId,
                                               uint16_t version, const CTrafficLightData& light)
    : CMsg(type, MsgLengthFor(type, VersionAtMostCurrent(type, version)))
{
    A_GUARD_BEGIN
    const uint16_t written = VersionAtMostCurrent(type, version);
    WriteRecord(offset, light, written);
    WriteHeader(unitId, type, written, queryId);
    A_GUARD_END
}

bool CTrafficLightRecordMsg::WriteRecord(int32_t offset, const CTrafficLightData& light, int32_t version)
{
    uint8_t* place = MutableBytes(offset, kRecordSize);
    // Fails when the frame has no room or the record did not fill exactly kRecordSize bytes.
    return place && light.ToWireVersion(place, kRecordSize, version) == static_cast<size_t>(kRecordSize);
}

bool CTrafficLightRecordMsg::ReadRecordAt(int32_t offset, CTrafficLightData& light) const
{
    const uint8_t* place = RecordAt(offset);
    return place && light.FromWireVersion(place, kRecordSize, GetVersion(), static_cast<int32_t>(GetUnitId()));
}

bool CTrafficLightRecordMsg::UpgradeAt(int32_t offset)
{
    if (GetVersion() == 1) return true;
    uint8_t* place = MutableBytes(offset, kRecordSize);
    // Converting into a separate buffer leaves the frame unchanged on failure. Both versions use
    // kRecordSize bytes, so the frame keeps its length.
    uint8_t record[kRecordSize];
    if (GetVersion() != 0 || !place || !CTrafficLightData::LoadLights(place, kRecordSize, record, kRecordSize))
        return false;
    PutBytes(offset, record, kRecordSize);
    WriteHeader(GetUnitId(), GetType(), 1, GetId());
    return true;
}

bool CTrafficLightRecordMsg::DowngradeAt(int32_t offset)
{
    uint8_t* place = MutableBytes(offset, kRecordSize);
    uint8_t record[kRecordSize];
    // Unlike UpgradeAt, which accepts a message already at its target, this returns false for
    // version 0.
    if (GetVersion() != 1 || !place || !TrafficLightWireToV0(place, kRecordSize, record, kRecordSize)) return false;
    PutBytes(offset, record, kRecordSize);
    // Keeps the unit, type and message id; only the version passed differs.
    WriteHeader(GetUnitId(), GetType(), 0, GetId());
    return true;
}
