/*
 * Takes red-light settings from a configuration section or a version-3 binary record and passes
 * them on to a CRedLightDetectorData. Load and SetFromData are the two ways in; both assign
 * m_fields only after success, so refused input leaves the earlier values in place. For a record,
 * CheckOwn has to accept the bytes before ReadOwn decodes them. FillData is the way out and reads
 * through the getters.
 */
#include "CCRedDetector.h"

#include <cstdio>

#include "CRedLightDetectorData.h"

namespace {

// Version-3 red-light record offsets of the fields kept here.
constexpr size_t kOffsetCalculateMetrics = 30;
// The flag at 30 is a single byte, so the integers that follow start at unaligned offsets (31, 35,
// 39); the flag at 87 does the same to 88 and 92.
constexpr size_t kOffsetDistance = 31;
constexpr size_t kOffsetLength = 35;
constexpr size_t kOffsetDelayTime = 39;
constexpr size_t kOffsetTrafficLightId = 75;
constexpr size_t kOffsetRedInput = 79;
constexpr size_t kOffsetAmberInput = 83;
constexpr size_t kOffsetIsVideoEnabled = 87;
constexpr size_t kOffsetPreVideoTimeMs = 88;
constexpr size_t kOffsetPostVideoTimeMs = 92;

}  // namespace

CCRedDetector::CCRedDetector() : CConfigDetector(CLogicalDetectorData::kTypeRedLight) {}

CCRedDetector::~CCRedDetector() {}

bool CCRedDetector::Load(int32_t section, const Config& file)
{
    Fields fields;
    // The key table stores through int32_t pointers, so the two flags are read as integers and
    // converted afterwards.
    int32_t calculateMetrics = 0, isVideoEnabled = 0;
    const KeyTarget keys[] = {{"CalculateMetrics", &calculateMetrics}, {"Distance", &fields.distance},
                              {"Length", &fields.length},                {"DelayTime", &fields.delayTime},
                              {"TrafficLightId", &fields.trafficLightId}, {"RedInput", &fields.redInput},
                              {"AmberInput", &fields.amberInput},        {"IsVideoEnabled", &isVideoEnabled},
                              {"PreVideoTimeMs", &fields.preVideoTimeMs}, {"PostVideoTimeMs", &fields.postVideoTimeMs}};
    if (!LoadWithKeys(section, file, "CCRedDetector", keys, sizeof keys / sizeof keys[0]))
        return false;
    // Only 1 turns a flag on: a configured 2 loads as false, while the same value in a binary
    // record is refused by CheckOwn.
    fields.calculateMetrics = calculateMetrics == 1;
    fields.isVideoEnabled = isVideoEnabled == 1;
    m_fields = fields;
    return true;
}

int32_t CCRedDetector::CheckOwn(const uint8_t* record)
{
    const uint8_t calculateMetrics = record[kOffsetCalculateMetrics];
    if (calculateMetrics != 0 && calculateMetrics != 1)
        return kDetailBadCalculateMetrics;
    const uint8_t isVideoEnabled = record[kOffsetIsVideoEnabled];
    if (isVideoEnabled != 0 && isVideoEnabled != 1)
        return kDetailBadIsVideoEnabled;
    // Distance and Length matter only when metrics are calculated; with the flag at 0, zeros in
    // both are accepted.
    if (calculateMetrics == 1) {
        if (RecordInt(record, kOffsetDistance) == 0)
            return kDetailZeroDistance;
        if (RecordInt(record, kOffsetLength) == 0)
            return kDetailZeroLength;
    }
    return CheckLight(record);
}

// A light of its own (0 or more) needs nothing else; -1 takes the state from two different inputs.
int32_t CCRedDetector::CheckLight(const uint8_t* record)
{
    const int32_t trafficLightId = RecordInt(record, kOffsetTrafficLightId);
    if (trafficLightId >= 0)
        return kDetailValid;
    if (trafficLightId < -1)
        return kDetailBadTrafficLightId;
    const int32_t redInput = RecordInt(record, kOffsetRedInput);
    const int32_t amberInput = RecordInt(record, kOffsetAmberInput);
    if (redInput != 0 && redInput != 1)
        return kDetailBadInputs;
    if (amberInput < -1 || amberInput > 1)
        return kDetailBadInputs;
    // redInput is 0 or 1 by now, so an amberInput of -1 can never clash. With trafficLightId -1,
    // inputs 1 and -1 are valid, but 1 and 1 give kDetailSameInputs.
    if (redInput == amberInput)
        return kDetailSameInputs;
    return kDetailValid;
}

// Does no checking itself; it relies on CheckOwn having limited both flag bytes to 0 or 1.
CCRedDetector::Fields CCRedDetector::ReadOwn(const uint8_t* record)
{
    Fields fields;
    fields.calculateMetrics = record[kOffsetCalculateMetrics] != 0;
    fields.isVideoEnabled = record[kOffsetIsVideoEnabled] != 0;
    fields.distance = RecordInt(record, kOffsetDistance);
    fields.length = RecordInt(record, kOffsetLength);
    fields.delayTime = RecordInt(record, kOffsetDelayTime);
    fields.preVideoTimeMs = RecordInt(record, kOffsetPreVideoTimeMs);
    fields.postVideoTimeMs = RecordInt(record, kOffsetPostVideoTimeMs);
    fields.trafficLightId = RecordInt(record, kOffsetTrafficLightId);
    fields.redInput = RecordInt(record, kOffsetRedInput);
    fields.amberInput = RecordInt(record, kOffsetAmberInput);
    return fields;
}

int32_t CCRedDetector::SetFromData(const uint8_t* record, size_t size)
{
    // CheckOwn is passed along so that the detail returned covers the common fields and the
    // red-light ones together; m_fields changes only on kDetailValid.
    const int32_t detail = CheckAndCopyCommon(record, size, &CheckOwn);
    if (detail == kDetailValid)
        m_fields = ReadOwn(record);
    return detail;
}

void CCRedDetector::FillData(CLogicalDetectorData& data) const
{
    CConfigDetector::FillData(data);
    // The common fields are already written at this point; an object of another type keeps just
    // those, and no error is reported.
    CRedLightDetectorData* red = dynamic_cast<CRedLightDetectorData*>(&data);
    if (red == nullptr)
        return;
    red->SetCalculateMetrics(GetCalculateMetrics());
    red->SetDistance(GetDistance());
    red->SetLength(GetLength());
    red->SetDelayTime(GetDelayTime());
    red->SetTrafficLightId(GetTrafficLightId());
    red->SetRedInput(GetRedInput());
    red->SetAmberInput(GetAmberInput());
    red->SetIsVideoEnabled(GetIsVideoEnabled());
    red->SetPreVideoTimeMs(GetPreVideoTimeMs());
    red->SetPostVideoTimeMs(GetPostVideoTimeMs());
}

void CCRedDetector::Dump() const
{
    std::printf("CCRedDetector::Dump() BEGIN ...\n");
    CConfigDetector::Dump();
    std::printf("CCRedDetector::Dump() END\n\n");
}
