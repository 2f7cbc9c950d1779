/*
 * Keeps a stopped-car detector's time limit, light source and video settings. They arrive through
 * Load (configuration keys) or SetFromData (a version-3 record checked by CheckOwn, then decoded
 * by ReadOwn) and leave through FillData. A refused source does not disturb the values already
 * held.
 */
#include "CCStoppedCarDetector.h"

#include <cstdio>

#include "CStoppedCarDetectorData.h"

namespace {

// Version-3 stopped-car record offsets of the fields kept here.
constexpr size_t kOffsetMaxStopTime = 30;
// The integers at 50 and 54 are followed by a one-byte flag at 58, which puts the two video times
// at the odd offsets 59 and 63.
constexpr size_t kOffsetTrafficLightId = 50;
constexpr size_t kOffsetRedInput = 54;
constexpr size_t kOffsetIsVideoEnabled = 58;
constexpr size_t kOffsetPreVideoTimeMs = 59;
constexpr size_t kOffsetPostVideoTimeMs = 63;

}  // namespace

CCStoppedCarDetector::CCStoppedCarDetector() : CConfigDetector(CLogicalDetectorData::kTypeStoppedCar) {}

CCStoppedCarDetector::~CCStoppedCarDetector() {}

bool CCStoppedCarDetector::Load(int32_t section, const Config& file)
{
    Fields fields;
    // Read as an integer because the key table takes int32_t targets; only 1 then becomes true.
    int32_t isVideoEnabled = 0;
    const KeyTarget keys[] = {{"MaxStopTime", &fields.maxStopTime},       {"TrafficLightId", &fields.trafficLightId},
                              {"RedInput", &fields.redInput},             {"IsVideoEnabled", &isVideoEnabled},
                              {"PreVideoTimeMs", &fields.preVideoTimeMs}, {"PostVideoTimeMs", &fields.postVideoTimeMs}};
    if (!LoadWithKeys(section, file, "CCStoppedCarDetector", keys, sizeof keys / sizeof keys[0]))
        return false;
    fields.isVideoEnabled = isVideoEnabled == 1;
    m_fields = fields;
    return true;
}

int32_t CCStoppedCarDetector::CheckOwn(const uint8_t* record)
{
    const uint8_t isVideoEnabled = record[kOffsetIsVideoEnabled];
    if (isVideoEnabled != 0 && isVideoEnabled != 1)
        return kDetailBadIsVideoEnabled;
    const int32_t trafficLightId = RecordInt(record, kOffsetTrafficLightId);
    // A light id of 0 or more settles the matter and RedInput is ignored: id 3 with RedInput 7 is
    // valid, while id -1 with RedInput 7 gives kDetailBadInputs.
    if (trafficLightId >= 0)
        return kDetailValid;
    if (trafficLightId < -1)
        return kDetailBadTrafficLightId;
    const int32_t redInput = RecordInt(record, kOffsetRedInput);
    if (redInput != 0 && redInput != 1)
        return kDetailBadInputs;
    return kDetailValid;
}

CCStoppedCarDetector::Fields CCStoppedCarDetector::ReadOwn(const uint8_t* record)
{
    Fields fields;
    fields.maxStopTime = RecordInt(record, kOffsetMaxStopTime);
    fields.isVideoEnabled = record[kOffsetIsVideoEnabled] != 0;
    fields.preVideoTimeMs = RecordInt(record, kOffsetPreVideoTimeMs);
    fields.postVideoTimeMs = RecordInt(record, kOffsetPostVideoTimeMs);
    fields.trafficLightId = RecordInt(record, kOffsetTrafficLightId);
    fields.redInput = RecordInt(record, kOffsetRedInput);
    return fields;
}

int32_t CCStoppedCarDetector::SetFromData(const uint8_t* record, size_t size)
{
    // The result is the first problem reported for the record, common or stopped-car; the caller
    // gets it unchanged, and the own fields are replaced only when it is kDetailValid.
    const int32_t detail = CheckAndCopyCommon(record, size, &CheckOwn);
    if (detail == kDetailValid)
        m_fields = ReadOwn(record);
    return detail;
}

void CCStoppedCarDetector::FillData(CLogicalDetectorData& data) const
{
    CConfigDetector::FillData(data);
    // The base call has already filled the common part, so a data object of another type simply
    // goes without the stopped-car fields.
    CStoppedCarDetectorData* stopped = dynamic_cast<CStoppedCarDetectorData*>(&data);
    if (stopped == nullptr)
        return;
    stopped->SetMaxStopTime(GetMaxStopTime());
    stopped->SetTrafficLightId(GetTrafficLightId());
    stopped->SetRedInput(GetRedInput());
    stopped->SetIsVideoEnabled(GetIsVideoEnabled());
    stopped->SetPreVideoTimeMs(GetPreVideoTimeMs());
    stopped->SetPostVideoTimeMs(GetPostVideoTimeMs());
}

void CCStoppedCarDetector::Dump() const
{
    std::printf("CCStoppedCarDetector::Dump() BEGIN ...\n");
    CConfigDetector::Dump();
    std::printf("CCStoppedCarDetector::Dump() END\n\n");
}
