/*
 * Holds a speed detector's metric settings, filled from a configuration section by Load or from a
 * version-3 record by SetFromData, and copied out by FillData. Either source replaces m_fields as
 * a whole, and only once it has been accepted.
 */
#include "CCSpeedDetector.h"

#include <cstdio>

#include "CSpeedDetectorData.h"

CCSpeedDetector::CCSpeedDetector() : CConfigDetector(CLogicalDetectorData::kTypeSpeed) {}

CCSpeedDetector::~CCSpeedDetector() {}

bool CCSpeedDetector::Load(int32_t section, const Config& file)
{
    // Filled locally first, so a failed load leaves m_fields as it was.
    Fields fields;
    int32_t calculateMetrics = 0;
    const KeyTarget keys[] = {{"CalculateMetrics", &calculateMetrics},
                              {"Distance", &fields.distance},
                              {"Length", &fields.length}};
    if (!LoadWithKeys(section, file, "CCSpeedDetector", keys, sizeof keys / sizeof keys[0]))
        return false;
    // Any value other than 1 counts as off.
    fields.calculateMetrics = calculateMetrics == 1;
    m_fields = fields;
    return true;
}

int32_t CCSpeedDetector::CheckOwn(const uint8_t* record)
{
    // With the flag at 0, Distance and Length are not looked at. With 1, a Distance of 50 and a
    // Length of 0 gives kDetailZeroLength; a flag of 2 is refused outright.
    switch (record[CSpeedDetectorData::kOffsetCalculateMetricsV3]) {
    case 0:
        return kDetailValid;
    case 1:
        if (RecordInt(record, CSpeedDetectorData::kOffsetDistanceV3) == 0)
            return kDetailZeroDistance;
        if (RecordInt(record, CSpeedDetectorData::kOffsetLengthV3) == 0)
            return kDetailZeroLength;
        return kDetailValid;
    default:
        return kDetailBadCalculateMetrics;
    }
}

CCSpeedDetector::Fields CCSpeedDetector::ReadOwn(const uint8_t* record)
{
    Fields fields;
    fields.calculateMetrics = record[CSpeedDetectorData::kOffsetCalculateMetricsV3] != 0;
    fields.distance = RecordInt(record, CSpeedDetectorData::kOffsetDistanceV3);
    fields.length = RecordInt(record, CSpeedDetectorData::kOffsetLengthV3);
    return fields;
}

int32_t CCSpeedDetector::SetFromData(const uint8_t* record, size_t size)
{
    const int32_t detail = CheckAndCopyCommon(record, size, &CheckOwn);
    // ReadOwn treats any nonzero flag as true, so it runs only after CheckOwn has ruled out values
    // above 1.
    if (detail == kDetailValid)
        m_fields = ReadOwn(record);
    return detail;
}

void CCSpeedDetector::FillData(CLogicalDetectorData& data) const
{
    CConfigDetector::FillData(data);
    // Data of another type receives the common fields only.
    CSpeedDetectorData* speed = dynamic_cast<CSpeedDetectorData*>(&data);
    if (speed == nullptr)
        return;
    speed->SetCalculateMetrics(GetCalculateMetrics());
    speed->SetDistance(GetDistance());
    speed->SetLength(GetLength());
}

void CCSpeedDetector::Dump() const
{
    std::printf("CCSpeedDetector::Dump() BEGIN ...\n");
    std::printf("CalculateMetrics = %s\n", GetCalculateMetrics() ? "true" : "false");
    std::printf("Distance         = %d\n", GetDistance());
    std::printf("Length           = %d\n", GetLength());
    CConfigDetector::Dump();
    std::printf("CCSpeedDetector::Dump() END\n\n");
}
