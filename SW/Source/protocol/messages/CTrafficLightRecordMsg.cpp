#include "CTrafficLightRecordMsg.h"

bool CTrafficLightRecordMsg::WriteRecord(int32_t offset, const CTrafficLightData& light, int32_t version)
{
    uint8_t* place = MutableBytes(offset, kRecordSize);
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
    if (GetVersion() != 1 || !place || !TrafficLightWireToV0(place, kRecordSize, record, kRecordSize)) return false;
    PutBytes(offset, record, kRecordSize);
    WriteHeader(GetUnitId(), GetType(), 0, GetId());
    return true;
}
